// The LZEXPAND services on a temporary prefix: expanding and plain copies, the stamp,
// handles, and failures that must leave the destination as it was.
#include "lzexpand/lzexpand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lztestdata.h"
#include "lzexpand/lzcodec.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/files/testprefix.h"

using namespace LzTest;

namespace {
// Expands to "abcabcabcab    !": three literals, an overlapping match of eight from
// window position 4080, four spaces from the unwritten window at 0, and a '!'.
const TBytes HandMade = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, 0x41, 'T',
                         16,   0,    0,    0,    0x27, 'a',  'b',  'c',  0xF0, 0xF5,
                         0x00, 0x01, '!'};
// The odd nanoseconds matter: a stamp passed on through a time of whole seconds would lose them
// and fail the comparisons.
const timespec SourceTime = {812345678, 987654321};

// Built from a range, so zero bytes inside the data are kept.
std::string AsText(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Sources are written and results read directly on the host, so the checks do not depend on the
// services under test.
class LzexpandTest : public TPrefixTest {
 protected:
  void SetUp() override { MakeHostDir(HostFile('C', "OUT")); }
  // Goes through the whole handle range, open or not, so that a test ended early by an ASSERT does
  // not leave slots taken for the next one.
  void TearDown() override {
    for (int handle = LzFirstHandle; handle < LzFirstHandle + LzMaxHandles; ++handle)
      LZClose(handle);
  }

  // Replaces the file and sets its time again on each call, which lets table tests reuse the one
  // source name.
  void Source(const TBytes& content) {
    WriteHostFile(HostFile('C', "IN.DAT"), AsText(content), 0644, SourceTime);
  }

  // The whole sequence the programs run: open both, copy, close both.
  int64_t Copy(const char* source = "C:\\IN.DAT", const char* dest = "C:\\OUT\\OUT.TXT") {
    OFSTRUCT of;
    int in = LZOpenFile(source, &of, OF_READ);
    if (in < 0) return in;
    int out = LZOpenFile(dest, &of, OF_CREATE);
    if (out < 0) {
      // The source is already open here and has to be given back, or each failed create would use
      // up a handle.
      LZClose(in);
      return out;
    }
    // Holds the byte count or a negative error. It is taken before the closes, and a failure while
    // closing does not show in it.
    int64_t result = CopyLZFile(in, out);
    // This close is what puts the new file in place, so Output() is meaningful only after it.
    LZClose(out);
    LZClose(in);
    return result;
  }

  // The optional keeps a missing file apart from an empty one.
  std::optional<std::string> Output() { return ReadHostFile(HostFile('C', "OUT/OUT.TXT")); }
  std::vector<std::string> OutNames() { return HostNames(HostFile('C', "OUT")); }

  timespec OutputTime() {
    // Zeroed so that a failed stat gives time 0, which does not equal SourceTime, and the test
    // fails instead of reading garbage.
    struct stat status = {};
    ::stat(HostFile('C', "OUT/OUT.TXT").c_str(), &status);
    return status.st_mtim;
  }
};
}  // namespace

TEST_F(LzexpandTest, CompressedSourceIsWrittenExpandedWithTheSourcesExactTime) {
  ASSERT_EQ(LZStart(), 1);
  Source(HandMade);
  // The count is that of the bytes written, 3 + 8 + 4 + 1 = 16, not the 23 bytes of the source.
  EXPECT_EQ(Copy(), 16);
  LZDone();
  EXPECT_EQ(Output(), "abcabcabcab    !");
  EXPECT_EQ(OutputTime().tv_sec, SourceTime.tv_sec);
  EXPECT_EQ(OutputTime().tv_nsec, SourceTime.tv_nsec);
}

TEST_F(LzexpandTest, LargeCompressedFilesExpandWithoutLZStart) {
  TBytes data = BinaryLike(3 << 20, 9), file;
  ASSERT_TRUE(LzCompressBuffer(data.data(), data.size(), 0, file));
  Source(file);
  EXPECT_EQ(Copy(), int64_t(data.size()));
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of three megabytes on a
  // mismatch.
  EXPECT_TRUE(Output() == AsText(data));
}

// Anything without the full header and its magic is copied as it is.
TEST_F(LzexpandTest, FilesThatAreNotCompressedAreCopiedUnchanged) {
  TBytes header = Header(5);
  struct TRow {
    const char* What;
    TBytes Content;
  } rows[] = {
      {"empty", {}},
      {"short text", {'h', 'e', 'l', 'l', 'o'}},
      {"13 bytes of a header", TBytes(header.begin(), header.begin() + 13)},
      {"another magic", [&] {
         TBytes content = header;
         // Changes the last magic byte. What follows would be a valid stream for "abcde", so
         // taking the file for a compressed one would give 5 bytes instead of the 20 copied.
         content[7] ^= 1;
         content.insert(content.end(), {0xFF, 'a', 'b', 'c', 'd', 'e'});
         return content;
       }()},
      {"1 MB of random bytes", RandomBytes(1 << 20)},
  };
  for (const TRow& row : rows) {
    Source(row.Content);
    EXPECT_EQ(Copy(), int64_t(row.Content.size())) << row.What;
    EXPECT_EQ(Output(), AsText(row.Content)) << row.What;
    EXPECT_EQ(OutputTime().tv_nsec, SourceTime.tv_nsec) << row.What;
  }
}

// Two surplus literals under the same flag byte are tolerated. A long tail after the stated length
// is not; the table of bad sources has that case.
TEST_F(LzexpandTest, StatedLengthShorterThanTheDataStopsThere) {
  TBytes file = Header(3);
  file.insert(file.end(), {0xFF, 'a', 'b', 'c', 'd', 'e'});
  Source(file);
  EXPECT_EQ(Copy(), 3);
  EXPECT_EQ(Output(), "abc");
}

// The size a reading handle expands to is what a copy from it writes, read before any copy.
TEST_F(LzexpandTest, LZExpandedSizeIsWhatTheCopyWrites) {
  TBytes data = Text(70000), compressed;
  ASSERT_TRUE(LzCompressBuffer(data.data(), data.size(), 0, compressed));
  TBytes unknown = compressed;
  // Offset 8 is the mode byte, right behind the eight bytes of magic.
  unknown[8] = 'B';
  struct TRow {
    const char* What;
    TBytes Content;
    int64_t Size;
  } rows[] = {
      {"compressed", compressed, 70000},
      {"hand made", HandMade, 16},
      {"plain", data, 70000},
      {"shorter than a header", TBytes{'a', 'b'}, 2},
      {"unknown mode", unknown, LZERROR_UNKNOWNALG},
  };
  for (const TRow& row : rows) {
    Source(row.Content);
    OFSTRUCT of;
    int in = LZOpenFile("C:\\IN.DAT", &of, OF_READ);
    ASSERT_GE(in, 0) << row.What;
    EXPECT_EQ(LZExpandedSize(in), row.Size) << row.What;
    // Closed before the copy, which opens handles of its own; the size is thus asked for without
    // anything having been expanded.
    LZClose(in);
    // A negative size is an error code, so there is no copied length to compare it with.
    if (row.Size >= 0) {
      EXPECT_EQ(Copy(), row.Size) << row.What;
    }
  }
  OFSTRUCT of;
  int out = LZOpenFile("C:\\OUT\\NEW.TXT", &of, OF_CREATE);
  ASSERT_GE(out, 0);
  // A handle made with OF_CREATE has no source to measure and counts as a bad input handle.
  EXPECT_EQ(LZExpandedSize(out), LZERROR_BADINHANDLE);
  LZClose(out);
  // The first number past the table; valid handles end one below it.
  EXPECT_EQ(LZExpandedSize(LzFirstHandle + LzMaxHandles), LZERROR_BADINHANDLE);
}

// A copy that fails must not put anything in place: the old file stays, and no
// temporary file is left beside it.
TEST_F(LzexpandTest, BadCompressedSourcesFailAndLeaveTheOldDestination) {
  TBytes good;
  TBytes data = Text(50000);
  ASSERT_TRUE(LzCompressBuffer(data.data(), data.size(), 0, good));
  struct TRow {
    const char* What;
    TBytes Content;
    int64_t Result;
  } rows[] = {
      {"truncated", TBytes(good.begin(), good.end() - 100), LZERROR_READ},
      {"header only", Header(10), LZERROR_READ},
      {"stated length longer than the data", [&] {
         TBytes content = good;
         // Offset 12 is the third length byte, so adding 1 raises the stated length by 65536, from
         // 50000 to 115536, while the data stays the same.
         content[12] = uint8_t(content[12] + 1);
         return content;
       }(), LZERROR_READ},
      {"unknown mode", [&] {
         TBytes content = good;
         content[8] = 'B';
         return content;
       }(), LZERROR_UNKNOWNALG},
      // The command-line lzexpand refuses the same file.
      {"data going on past the block in which the stated length ends", [] {
         TBytes content = Header(3);
         // The stated three bytes are reached at once, but 70000 more bytes follow. The copy has
         // to fail even though it could already have produced "abc".
         content.insert(content.end(), {0xFF, 'a', 'b', 'c'});
         content.insert(content.end(), 70000, 'x');
         return content;
       }(), LZERROR_READ},
  };
  for (const TRow& row : rows) {
    Source(row.Content);
    WriteHostFile(HostFile('C', "OUT/OUT.TXT"), "old");
    EXPECT_EQ(Copy(), row.Result) << row.What;
    EXPECT_EQ(Output(), "old") << row.What;
    // Exactly one name in the directory shows both that the old file is there and that no
    // temporary one was left.
    EXPECT_EQ(OutNames(), std::vector<std::string>{"OUT.TXT"}) << row.What;
  }
}

// Each row fails one service on the way; the copy gives its error and the destination
// keeps its old content.
TEST_F(LzexpandTest, FailingServicesGiveTheirErrorAndAbandonTheCopy) {
  TBytes data = Text(200000), compressed;
  ASSERT_TRUE(LzCompressBuffer(data.data(), data.size(), 0, compressed));
  struct TRow {
    const char* What;
    TBytes Content;
    TFileOp Op;
    const char* Path;
    int64_t Result;
  } rows[] = {
      {"read of a compressed source", compressed, TFileOp::Read, "C:\\IN.DAT", LZERROR_READ},
      {"write of the expanded data", compressed, TFileOp::Write, "C:\\OUT\\OUT.TXT",
       LZERROR_WRITE},
      {"plain copy", data, TFileOp::CopyData, "C:\\OUT\\OUT.TXT", LZERROR_WRITE},
      {"time stamp, compressed", compressed, TFileOp::CopyFTime, "C:\\OUT\\OUT.TXT",
       LZERROR_WRITE},
      {"time stamp, plain", data, TFileOp::CopyFTime, "C:\\OUT\\OUT.TXT", LZERROR_WRITE},
      {"source changed while read, compressed", compressed, TFileOp::ReadWhole, "C:\\IN.DAT",
       LZERROR_READ},
      {"source changed while read, plain", data, TFileOp::ReadWhole, "C:\\IN.DAT",
       LZERROR_READ},
  };
  for (const TRow& row : rows) {
    Source(row.Content);
    WriteHostFile(HostFile('C', "OUT/OUT.TXT"), "old");
    // Wraps the services in use, so calls other than the chosen one still do their real work on
    // the prefix.
    TFaultyFileServices faulty(Services());
    // The second read is the first of the data: the header's read goes through.
    bool read = row.Op == TFileOp::Read;
    // The result depends on the step that failed, not on the injected code: the ReadWhole rows
    // inject WriteFault as well, yet the copy has to answer LZERROR_READ.
    faulty.Fail(row.Op, read ? DosError::ReadFault : DosError::WriteFault,
                TFaultTarget::Path(row.Path), read ? 2 : 0);
    std::optional<TKernel> previous = SetKernel(faulty);
    EXPECT_EQ(Copy(), row.Result) << row.What;
    // Put back before the checks, so that neither the next row nor TearDown runs with this row's
    // fault.
    SetKernel(previous);
    // Shows that the fault was really met; without this an error from some other cause could pass
    // for the expected one.
    EXPECT_GT(faulty.FaultsInjected(), 0) << row.What;
    EXPECT_EQ(Output(), "old") << row.What;
    EXPECT_EQ(OutNames(), std::vector<std::string>{"OUT.TXT"}) << row.What;
  }
}

TEST_F(LzexpandTest, FullDiskIsAWriteError) {
  TBytes data = Text(300000), compressed;
  ASSERT_TRUE(LzCompressBuffer(data.data(), data.size(), 0, compressed));
  for (const TBytes& content : {compressed, data}) {
    Source(content);
    TFaultyFileServices faulty(Services());
    // The limit is below the 300000 bytes of output in both cases. For the compressed source it is
    // the expanded size that has to fit, however small the source is.
    faulty.FillDiskAfter('C', 100000);
    std::optional<TKernel> previous = SetKernel(faulty);
    EXPECT_EQ(Copy(), LZERROR_WRITE);
    SetKernel(previous);
    // No old file was written in this test, so the directory has to be empty: neither a partial
    // output nor a temporary file.
    EXPECT_EQ(OutNames(), std::vector<std::string>{});
  }
}

// Created output is not visible until the close after the copy; created and closed
// without a copy, the file is put in place empty.
TEST_F(LzexpandTest, CreatedFileAppearsAtTheClose) {
  Source(HandMade);
  WriteHostFile(HostFile('C', "OUT/OUT.TXT"), "old");
  OFSTRUCT of;
  int in = LZOpenFile("C:\\IN.DAT", &of, OF_READ);
  int out = LZOpenFile("C:\\OUT\\OUT.TXT", &of, OF_CREATE);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  // Both opens share one OFSTRUCT, so it now describes the second.
  EXPECT_EQ(std::string(of.szPathName), "C:\\OUT\\OUT.TXT");
  EXPECT_EQ(CopyLZFile(in, out), 16);
  EXPECT_EQ(Output(), "old");
  LZClose(out);
  LZClose(in);
  EXPECT_EQ(Output(), "abcabcabcab    !");

  // Creating the same name again and closing without a copy replaces the expanded text by an empty
  // file. An unused create handle is therefore not a cancelled one.
  out = LZOpenFile("C:\\OUT\\OUT.TXT", &of, OF_CREATE);
  ASSERT_GE(out, 0);
  LZClose(out);
  EXPECT_EQ(Output(), "");
}

TEST_F(LzexpandTest, LZCloseFileSaysWhetherTheCreatedFileWasPutInPlace) {
  struct TRow {
    const char* What;
    TFileOp Op;
    const char* Path;  // nullptr: no fault
    // A failed write in the copy shows up again at the close, so a caller that ignores the result
    // of CopyLZFile still learns that the file was not put in place.
    int OutClose;
    const char* Output;
  } rows[] = {
      {"no fault", TFileOp::Close, nullptr, 0, "abcabcabcab    !"},
      {"the created file's close", TFileOp::Close, "C:\\OUT\\OUT.TXT", LZERROR_WRITE, "old"},
      {"a write of the copy", TFileOp::Write, "C:\\OUT\\OUT.TXT", LZERROR_WRITE, "old"},
      {"the source's close", TFileOp::Close, "C:\\IN.DAT", 0, "abcabcabcab    !"},
  };
  for (const TRow& row : rows) {
    Source(HandMade);
    WriteHostFile(HostFile('C', "OUT/OUT.TXT"), "old");
    TFaultyFileServices faulty(Services());
    if (row.Path != nullptr) {
      faulty.Fail(row.Op, DosError::WriteFault, TFaultTarget::Path(row.Path));
    }
    std::optional<TKernel> previous = SetKernel(faulty);
    OFSTRUCT of;
    int in = LZOpenFile("C:\\IN.DAT", &of, OF_READ);
    int out = LZOpenFile("C:\\OUT\\OUT.TXT", &of, OF_CREATE);
    ASSERT_GE(in, 0) << row.What;
    ASSERT_GE(out, 0) << row.What;
    // The result is left unread on purpose: the row with a write fault checks that the close alone
    // reports it.
    CopyLZFile(in, out);
    EXPECT_EQ(LZCloseFile(out), row.OutClose) << row.What;
    // Stays 0 even when closing the source fails, since the expanded file does not depend on it.
    EXPECT_EQ(LZCloseFile(in), 0) << row.What;
    // The first close gives up the handle even if it returned an error, so it cannot be retried.
    EXPECT_EQ(LZCloseFile(out), LZERROR_BADINHANDLE) << row.What;
    SetKernel(previous);
    EXPECT_EQ(faulty.FaultsInjected(), row.Path != nullptr ? 1 : 0) << row.What;
    EXPECT_EQ(Output(), row.Output) << row.What;
    EXPECT_EQ(OutNames(), std::vector<std::string>{"OUT.TXT"}) << row.What;
  }
}

TEST_F(LzexpandTest, OpenFailuresGiveNegativeHandlesAndTheDosError) {
  OFSTRUCT of;
  // Filled to the last character with no terminator, so reading the name back as a string works
  // only if the failed open wrote the path and its ending zero.
  std::fill(std::begin(of.szPathName), std::end(of.szPathName), 'x');
  EXPECT_EQ(LZOpenFile("C:\\MISSING.TXT", &of, OF_READ), LZERROR_BADINHANDLE);
  EXPECT_EQ(of.nErrCode, DosError::FileNotFound);
  EXPECT_EQ(std::string(of.szPathName), "C:\\MISSING.TXT");
  EXPECT_EQ(LZOpenFile("C:\\NODIR\\OUT.TXT", &of, OF_CREATE), LZERROR_BADINHANDLE);
  EXPECT_NE(of.nErrCode, DosError::None);
  // The source exists from here on, so the refusals below are due to the arguments and not to a
  // missing file.
  Source(HandMade);
  EXPECT_EQ(LZOpenFile("C:\\IN.DAT", &of, 0x0002), LZERROR_BADVALUE);
  EXPECT_EQ(LZOpenFile(nullptr, &of, OF_READ), LZERROR_BADVALUE);
  EXPECT_EQ(LZOpenFile("C:\\IN.DAT", nullptr, OF_READ), LZERROR_BADVALUE);
}

TEST_F(LzexpandTest, HandlesAreOurOwnAndWrongOnesAreRefused) {
  Source(HandMade);
  OFSTRUCT of;
  std::vector<int> handles;
  for (int i = 0; i < LzMaxHandles; ++i) {
    int handle = LZOpenFile("C:\\IN.DAT", &of, OF_READ);
    ASSERT_GE(handle, LzFirstHandle) << i;
    ASSERT_LT(handle, LzFirstHandle + LzMaxHandles) << i;
    handles.push_back(handle);
  }
  // Each open takes a slot of its own, even for the same file, and one more than the table holds
  // is refused.
  EXPECT_EQ(LZOpenFile("C:\\IN.DAT", &of, OF_READ), LZERROR_GLOBALLOC);
  LZClose(handles.back());
  int out = LZOpenFile("C:\\OUT\\OUT.TXT", &of, OF_CREATE);
  // The slot just closed is the single free one, so the new handle must have its number. Handles
  // for reading and for creating share one table.
  ASSERT_EQ(out, handles.back());

  int in = handles.front();
  EXPECT_EQ(CopyLZFile(12345, out), LZERROR_BADINHANDLE);
  EXPECT_EQ(CopyLZFile(handles.back() + 100, out), LZERROR_BADINHANDLE);
  // Both arguments are of the wrong kind here; the error names the input, so that is the one
  // tested first.
  EXPECT_EQ(CopyLZFile(out, in), LZERROR_BADINHANDLE);
  EXPECT_EQ(CopyLZFile(in, handles[1]), LZERROR_BADOUTHANDLE);
  EXPECT_EQ(CopyLZFile(in, 0), LZERROR_BADOUTHANDLE);
  // The refused calls before this did not spoil the output handle, which still takes a copy.
  EXPECT_EQ(CopyLZFile(in, out), 16);
  LZClose(in);
  EXPECT_EQ(CopyLZFile(in, out), LZERROR_BADINHANDLE);
}

TEST_F(LzexpandTest, AFailedCopyTakesNoFurtherCopies) {
  TBytes bad = Header(10);
  Source(bad);
  WriteHostFile(HostFile('C', "GOOD.DAT"), AsText(HandMade));
  OFSTRUCT of;
  int badIn = LZOpenFile("C:\\IN.DAT", &of, OF_READ);
  int goodIn = LZOpenFile("C:\\GOOD.DAT", &of, OF_READ);
  int out = LZOpenFile("C:\\OUT\\OUT.TXT", &of, OF_CREATE);
  EXPECT_EQ(CopyLZFile(badIn, out), LZERROR_READ);
  // The source is good, but the output handle has had a failed copy and is refused. Otherwise the
  // new data could end up behind the remains of the first attempt.
  EXPECT_EQ(CopyLZFile(goodIn, out), LZERROR_BADOUTHANDLE);
  LZClose(out);
  // Closing such a handle puts nothing in place, unlike closing one that was created and not used.
  // The two source handles are left to TearDown.
  EXPECT_EQ(OutNames(), std::vector<std::string>{});
}
