// lzcompress and lzexpand as programs: round trips, names, and every way they can fail.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lztestdata.h"
#include "lzexpand/lzcodec.h"

// Runs the two command-line programs as child processes on files in a temporary folder and judges
// them by exit code, standard error and what the folder holds afterwards. Compress and Expand pick
// the program, and Run spawns it, waits for it and returns a TRun. A test writes its inputs with
// WriteBytes under paths from Path, runs a tool, then reads the results back and compares the
// listing from Names, which would show a stray temporary file. Some tests also call the codec
// directly, to build an input or to check a packed file.
extern char** environ;

using namespace LzTest;
namespace fs = std::filesystem;

namespace {
struct TRun {
  // Stays -1 when the program could not be started or was ended by a signal, so such a run matches
  // neither the 0 nor the 1 that the tests expect.
  int ExitCode = -1;
  std::string Stderr;
};

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lztools-XXXXXX").string();
    // mkdtemp writes the folder's real name over the X's, so it needs the string's own writable
    // buffer.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string Path(const std::string& name) const { return (Dir / name).string(); }

  TRun Run(const char* program, std::vector<std::string> args) {
    // The error file lies beside Dir and not in it; inside, it could turn up in the listings that
    // Names returns.
    std::string errPath = (Dir.parent_path() / (Dir.filename().string() + ".stderr")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // argv only points into args, which Run holds by value, so the strings live until the child
    // has been spawned. The list must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    TRun run;
    int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of a child to wait for; run then goes back with
    // its exit code of -1.
    if (spawned != 0) return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after waitpid, when the child has written all its messages.
    run.Stderr = ReadFile(errPath);
    fs::remove(errPath);
    return run;
  }
  TRun Compress(std::vector<std::string> args) { return Run(LZCOMPRESS_PATH, std::move(args)); }
  TRun Expand(std::vector<std::string> args) { return Run(LZEXPAND_PATH, std::move(args)); }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static TBytes ReadBytes(const std::string& path) {
    std::string text = ReadFile(path);
    return TBytes(text.begin(), text.end());
  }
  static void WriteBytes(const std::string& path, const TBytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir)) names.push_back(entry.path().filename());
    // directory_iterator gives entries in no fixed order; sorted, they can be compared with a
    // literal list, in which capitals come before small letters.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path Dir;
};

// Sets access and modification time alike. A failed ASSERT here ends only this helper, not the
// test that called it.
void SetMtime(const std::string& path, time_t seconds, long nanoseconds) {
  struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct timespec Mtime(const std::string& path) {
  struct stat st = {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}
}  // namespace

TEST_F(ToolsTest, RoundTripIsByteIdenticalAndKeepsTimeAndMode) {
  struct TRow {
    const char* What;
    TBytes Data;
  } rows[] = {
      {"0 bytes", {}},
      {"1 byte", {'x'}},
      {"4096 bytes", BinaryLike(4096, 5)},
      {"1 MB of text", Text(1 << 20, 6)},
      {"1 MB of random bytes", RandomBytes(1 << 20, 7)},
  };
  for (const TRow& row : rows) {
    // Each row uses the same three names, so from the second row on both tools also have to
    // replace an output that already exists.
    WriteBytes(Path("README.TXT"), row.Data);
    ::chmod(Path("README.TXT").c_str(), 0640);
    // A time long past with a fraction of a second: an output left with its time of writing, or
    // one keeping whole seconds only, fails the checks below.
    SetMtime(Path("README.TXT"), 800000000, 123456789);
    TRun compress = Compress({Path("README.TXT"), Path("packed")});
    ASSERT_EQ(compress.ExitCode, 0) << row.What << ": " << compress.Stderr;
    TBytes packed = ReadBytes(Path("packed"));
    TLzHeader header;
    ASSERT_EQ(ParseLzHeader(packed.data(), packed.size(), header), TLzFileKind::Compressed)
        << row.What;
    // The output is called "packed", so the 'T' can only come from the input's name, README.TXT.
    EXPECT_EQ(header.LostChar, 'T') << row.What;
    TRun expand = Expand({Path("packed"), Path("back")});
    ASSERT_EQ(expand.ExitCode, 0) << row.What << ": " << expand.Stderr;
    EXPECT_TRUE(ReadBytes(Path("back")) == row.Data) << row.What;
    EXPECT_EQ(Mtime(Path("back")).tv_sec, 800000000) << row.What;
    EXPECT_EQ(Mtime(Path("back")).tv_nsec, 123456789) << row.What;
    EXPECT_EQ(fs::status(Path("back")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << row.What;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"README.TXT", "back", "packed"}));
}

TEST_F(ToolsTest, CompressBesideUsesTheCompressedNames) {
  for (const char* name : {"README.TXT", "A.C", "NOTES"}) WriteBytes(Path(name), Text(300));
  TRun run = Compress({"-r", Path("README.TXT"), Path("A.C"), Path("NOTES")});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.C", "A.C_", "NOTES", "NOTES._", "README.TXT",
                                               "README.TX_"}));
  struct TRow {
    const char* Name;
    uint8_t Lost;
  } rows[] = {{"README.TX_", 'T'}, {"A.C_", 0}, {"NOTES._", 0}};
  for (const TRow& row : rows) {
    TBytes packed = ReadBytes(Path(row.Name)), expanded;
    // Byte 9 of the header holds the lost character. A file too short to have one gives -1, which
    // equals no uint8_t, instead of a read past the end.
    EXPECT_EQ(packed.size() > 9 ? packed[9] : -1, row.Lost) << row.Name;
    EXPECT_TRUE(LzExpandBuffer(packed.data(), packed.size(), expanded)) << row.Name;
    EXPECT_TRUE(expanded == Text(300)) << row.Name;
  }
}

TEST_F(ToolsTest, CompressBesideRefusesANameThatIsAlreadyCompressed) {
  WriteBytes(Path("SETUP.EX_"), Text(100));
  WriteBytes(Path("GOOD.TXT"), Text(100));
  // SETUP.EX_ would have its final '_' replaced by '_', which leaves the name unchanged, and that
  // is how the tool recognises it. It comes first so that GOOD.TX_ shows the run going on after a
  // failure.
  TRun run = Compress({"-r", Path("SETUP.EX_"), Path("GOOD.TXT")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Stderr.find("SETUP.EX_"), std::string::npos) << run.Stderr;
  EXPECT_TRUE(ReadBytes(Path("SETUP.EX_")) == Text(100));
  EXPECT_EQ(Names(), (std::vector<std::string>{"GOOD.TXT", "GOOD.TX_", "SETUP.EX_"}));
}

TEST_F(ToolsTest, ExpandCopiesAFileThatIsNotCompressed) {
  // Empty, two bytes that end before a whole header could be read, and a text much longer than the
  // header, whose remainder has to be copied after the part already read.
  for (const TBytes& data : {TBytes{}, TBytes{'S', 'Z'}, Text(70000)}) {
    WriteBytes(Path("plain"), data);
    TRun run = Expand({Path("plain"), Path("out")});
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_TRUE(ReadBytes(Path("out")) == data);
  }
}

// Each row is an input for lzexpand that must fail; OUT exists beforehand and must keep
// its content, and no temporary file may stay behind.
TEST_F(ToolsTest, ExpandFailuresLeaveNoOutput) {
  TBytes good;
  ASSERT_TRUE(LzCompressBuffer(Text(5000).data(), 5000, 0, good));
  struct TRow {
    const char* What;
    TBytes File;
  } rows[] = {
      {"truncated", TBytes(good.begin(), good.begin() + good.size() / 2)},
      {"stated length longer than the data", [&] {
         TBytes file = good;
         // Byte 10 is the lowest byte of the length: 5000 is 0x1388, so 0x88 becomes 0x89 and the
         // header states 5001, one byte more than the data yields.
         file[10] = uint8_t(file[10] + 1);
         return file;
       }()},
      {"unknown mode", [&] {
         TBytes file = good;
         file[8] = 'B';
         return file;
       }()},
      {"data going on past the block in which the stated length ends", [] {
         // The length of 3 is reached in the first block of 65536 bytes, but 70004 bytes follow
         // the header, so 4468 are still unread when the decoder is done.
         TBytes file = Header(3);
         file.insert(file.end(), {0xFF, 'a', 'b', 'c'});
         file.insert(file.end(), 70000, 'x');
         return file;
       }()},
      {"4 GiB stated with little data", [] {
         TBytes file = Header(0xFFFFFFFFu);
         file.insert(file.end(), 4000, 0);
         return file;
       }()},
  };
  for (const TRow& row : rows) {
    WriteBytes(Path("in"), row.File);
    // An output with known content beforehand shows whether a failed run touched it.
    WriteBytes(Path("out"), {'o', 'l', 'd'});
    TRun run = Expand({Path("in"), Path("out")});
    EXPECT_EQ(run.ExitCode, 1) << row.What;
    EXPECT_NE(run.Stderr.find("lzexpand: "), std::string::npos) << row.What;
    EXPECT_TRUE(ReadBytes(Path("out")) == (TBytes{'o', 'l', 'd'})) << row.What;
    EXPECT_EQ(Names(), (std::vector<std::string>{"in", "out"})) << row.What;
  }
}

// Three literals, an overlapping match of eight from window position 0xFF0 (where the
// output starts), four spaces from the unwritten window at 0, and a '!'.
TEST_F(ToolsTest, ExpandsAHandMadeFileToItsKnownContent) {
  WriteBytes(Path("README.TX_"), {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, 0x41, 'T', 16,
                                  0, 0, 0, 0x27, 'a', 'b', 'c', 0xF0, 0xF5, 0x00, 0x01, '!'});
  TRun run = Expand({Path("README.TX_"), Path("README.TXT")});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  // 3 + 8 + 4 + 1 make up the stated 16. The match of eight starts where only three bytes have
  // been written, so from its fourth byte on it copies its own output: "abc" grows by "abcabcab".
  EXPECT_EQ(ReadFile(Path("README.TXT")), "abcabcabcab    !");
}

TEST_F(ToolsTest, StatedLengthShorterThanTheDataStopsThere) {
  TBytes file = Header(3);
  // Here 'd' and 'e' lie in the same input block as the end of the stated length, so they are
  // ignored, not refused as in the 70000-byte row above.
  file.insert(file.end(), {0xFF, 'a', 'b', 'c', 'd', 'e'});
  WriteBytes(Path("in"), file);
  TRun run = Expand({Path("in"), Path("out")});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(ReadFile(Path("out")), "abc");
}

// A sparse file of 4 GiB takes no room on the disk and is refused before it is read.
TEST_F(ToolsTest, CompressRefusesFilesOf4GiBOrMore) {
  int fd = ::open(Path("huge").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Exactly 4 GiB is the smallest size that must be refused. The cast makes the shift happen in
  // off_t, since 1 << 32 does not fit an int.
  ASSERT_EQ(::ftruncate(fd, off_t(1) << 32), 0);
  ::close(fd);
  TRun run = Compress({Path("huge"), Path("out")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Stderr.find("too large"), std::string::npos) << run.Stderr;
  EXPECT_EQ(Names(), (std::vector<std::string>{"huge"}));
}

TEST_F(ToolsTest, MissingFilesBadFoldersAndUsageFailCleanly) {
  WriteBytes(Path("in"), Text(100));
  struct TRow {
    const char* What;
    bool Compressor;
    std::vector<std::string> Args;
  } rows[] = {
      {"compress missing input", true, {Path("none"), Path("out")}},
      {"compress into a missing folder", true, {Path("in"), Path("no/out")}},
      {"compress a folder", true, {Dir.string(), Path("out")}},
      {"compress without arguments", true, {}},
      {"compress -r without files", true, {"-r"}},
      {"expand missing input", false, {Path("none"), Path("out")}},
      {"expand into a missing folder", false, {Path("in"), Path("no/out")}},
      {"expand with one argument", false, {Path("in")}},
  };
  for (const TRow& row : rows) {
    TRun run = row.Compressor ? Compress(row.Args) : Expand(row.Args);
    EXPECT_EQ(run.ExitCode, 1) << row.What;
    EXPECT_FALSE(run.Stderr.empty()) << row.What;
    // Only the input may remain: neither an output nor a temporary file, even where the tool got
    // as far as trying to open one.
    EXPECT_EQ(Names(), (std::vector<std::string>{"in"})) << row.What;
  }
}
