// The file operations: info lines, both copy paths and their failures, backups and
// deletions.
#include "sync/engine/fileops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lzexpand/lzcodec.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/sync/engine/enginetest.h"

namespace {

// Both seconds, 0 and 12, are even, since a packed DOS stamp counts seconds in steps of two: an
// odd one could not come back equal. Old and New lie years apart, so a file that kept its earlier
// stamp can't pass for a fresh copy.
const timespec Old = LocalTime(2019, 1, 1, 8, 0, 0);
const timespec New = LocalTime(2021, 7, 9, 10, 11, 12);

// Packs plain in memory. The check is EXPECT_TRUE because gtest's ASSERT macros return nothing and
// so can't stand in a function that returns a value; when packing fails, the test is marked failed
// but goes on.
std::string Compressed(const std::string& plain) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(LzCompressBuffer(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), 'E',
                               out));
  return std::string(out.begin(), out.end());
}

// st starts zeroed and the result of stat is not looked at, so a path that isn't there gives time
// zero. The tests that compare times also check the copy's content, which shows that the file
// exists.
timespec HostMtime(const std::string& path) {
  struct stat st = {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

// Nanoseconds count as well: times that agree only to the second are different.
bool SameTime(timespec a, timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Fills in a box's text: "Cannot Open %S For Reading." with C:\WORK\GONE.TXT becomes "Cannot Open
// C:\WORK\GONE.TXT For Reading." Each search starts again at the front, so source must not contain
// %S nor destination %D, or the loop would never end.
std::string Expand(std::string text, const std::string& source, const std::string& destination) {
  for (size_t at; (at = text.find("%S")) != std::string::npos;) text.replace(at, 2, source);
  for (size_t at; (at = text.find("%D")) != std::string::npos;) text.replace(at, 2, destination);
  return text;
}

// The tail of each failed copy's message. The two leading spaces belong to it: box rules match the
// whole text exactly unless told otherwise, so one space fewer would leave the box unanswered and
// fail the test.
const char* const GoOn =
    "  Press OK To Continue With The Rest Of The Files In This Directory Or Press Cancel To "
    "Terminate This Kopl.";

// A copy that fails: whether CopyOneFile said it copied, the box it was to show and the
// boxes it showed.
struct TFailedCopy {
  bool Copied = false;
  std::string Message;
  // Taken out of the transcript as copies, because the user that recorded them is gone once
  // CopyWithOneBox returns.
  std::vector<TShownWindow> Boxes;
};

class EngineFileOpsTest : public TEngineTest {
 protected:
  // Copies the file of that name from Dir1 to Dir2 with faulty in force, from a fresh
  // program state, the user answering the one error box the copy is to show (message, %S
  // the source and %D the destination, followed by GoOn) with answer.
  TFailedCopy CopyWithOneBox(TFaultyFileServices& faulty, const char* name, const char* message,
                             int answer) {
    // Without this, the AbortPair that a cancelled copy sets would still stand in the next round,
    // where OK must leave it at 0.
    Program = {};
    // A user of its own for each copy starts with an empty transcript, so the box count covers
    // this copy alone. When it goes, it fails the test if its rule was never used, and the
    // fixture's User takes over again.
    TScriptedUser user;
    const std::string source = Dos(1, name), destination = Dos(2, name);
    TFailedCopy copy;
    copy.Message = Expand(message, source, destination) + GoOn;
    user.OnMessageBox("Error", copy.Message.c_str()).Press(answer);
    // The faults are in force for the one call of CopyOneFile. The previous kernel must be back
    // before the caller's faulty goes out of scope, or later file calls would reach a dead object.
    std::optional<TKernel> previous = SetKernel(faulty);
    copy.Copied = CopyOneFile(source.c_str(), destination.c_str(), Window);
    SetKernel(previous);
    copy.Boxes = BoxesShown(user);
    return copy;
  }
  // The DOS path that the engine is given, where HostOf gives the host's path of the same file.
  // Any side but 1 means Dir2.
  std::string Dos(int side, const std::string& name) {
    return std::string(side == 1 ? "C:\\WORK\\" : "D:\\WORK\\") + name;
  }
  std::string Line(const std::string& path) {
    char line[InfoLineLength + 1];
    // The buffer is filled with '#' first, so the result is right only if FormatFileInfo writes
    // its own terminator. For a missing file it must store an empty string: a buffer left alone
    // would come back as a run of '#'.
    memset(line, '#', sizeof line);
    FormatFileInfo(path.c_str(), line);
    return line;
  }
};

// One format and the line it must give. In the rows, iDate 0 puts the month first, 1 the day and 2
// the year; iTime 0 gives a 12-hour clock with AM or PM, and 1 a 24-hour clock. So 5 March 2001,
// 9:05, with {2, 1, "-"} reads 01-03-05 and 09:05:00.
struct TInfoRow {
  int16_t iDate, iTime;
  const char* sDate;
  timespec Time;
  int64_t Size;
  const char* Expected;
};

// The rows take in the turns of the 12-hour clock, where 0:30 is 12:30 AM and 12:00 is 12:00 PM,
// two-digit years on both sides of 2000, an empty file and a nine-digit size that must be printed
// whole.
TEST_F(EngineFileOpsTest, FormatFileInfoFollowsTheDateAndTimeFormat) {
  const TInfoRow rows[] = {
      {0, 0, "/", LocalTime(1995, 3, 5, 14, 7, 4), 1234,
       "03/05/95   02:07:04 PM       1234 Bytes"},
      {2, 1, "-", LocalTime(2001, 3, 5, 9, 5, 0), 10, "01-03-05   09:05:00          10 Bytes"},
      {1, 0, "/", LocalTime(1995, 3, 5, 14, 7, 4), 0, "05/03/95   02:07:04 PM          0 Bytes"},
      {0, 0, "/", LocalTime(2005, 11, 20, 0, 30, 0), 7, "11/20/05   12:30:00 AM          7 Bytes"},
      {0, 0, "/", LocalTime(2005, 11, 20, 12, 0, 0), 7, "11/20/05   12:00:00 PM          7 Bytes"},
      {0, 0, "/", LocalTime(2005, 11, 20, 23, 59, 58), 7,
       "11/20/05   11:59:58 PM          7 Bytes"},
      {0, 0, "/", LocalTime(1999, 1, 2, 3, 4, 6), 123456789,
       "01/02/99   03:04:06 AM   123456789 Bytes"},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    // Clears the whole record, so that no format field of the row before carries over.
    Settings.IntlSettings = {};
    Settings.IntlSettings.iDate = rows[row].iDate;
    Settings.IntlSettings.iTime = rows[row].iTime;
    CopyText(Settings.IntlSettings.sDate, rows[row].sDate);
    Put(1, "INFO.DAT", "", rows[row].Time);
    // Stretches the empty file to the wanted size without writing 123456789 bytes. This changes
    // the file's modification time, so the stamp has to be set again afterwards.
    ASSERT_EQ(truncate(HostOf(1, "INFO.DAT").c_str(), rows[row].Size), 0);
    SetHostTime(HostOf(1, "INFO.DAT"), rows[row].Time);
    EXPECT_EQ(Line(Dos(1, "INFO.DAT")), rows[row].Expected) << "row " << row;
  }
}

// Being read-only doesn't hide a file from its info line, although FileOpens counts it as absent.
// A file that really is missing gives an empty line and not an error.
TEST_F(EngineFileOpsTest, FormatFileInfoDescribesAReadOnlyFileFromItsEntry) {
  Put(1, "RO.TXT", "abc", LocalTime(1995, 3, 5, 14, 7, 4), 0444);
  EXPECT_EQ(Line(Dos(1, "RO.TXT")), "03/05/95   02:07:04 PM          3 Bytes");
  EXPECT_EQ(Line(Dos(1, "GONE.TXT")), "");
}

TEST_F(EngineFileOpsTest, FileOpensCountsAReadOnlyFileAsAbsent) {
  Put(1, "RW.TXT", "a", Old);
  Put(1, "RO.TXT", "a", Old, 0444);
  EXPECT_TRUE(FileOpens(Dos(1, "RW.TXT").c_str()));
  EXPECT_FALSE(FileOpens(Dos(1, "RO.TXT").c_str()));
  EXPECT_FALSE(FileOpens(Dos(1, "NONE.TXT").c_str()));
}

// The target exists beforehand with other content and an older stamp, so both must have been
// replaced. The copy is silent: the transcript stays empty and the pair goes on.
TEST_F(EngineFileOpsTest, ExpandingCopyKeepsThePlainBytesAndTheExactTime) {
  Put(1, "PLAIN.TXT", "plain content", New);
  Put(2, "PLAIN.TXT", "old", Old);
  CopyOneFile(Dos(1, "PLAIN.TXT").c_str(), Dos(2, "PLAIN.TXT").c_str(), Window);
  EXPECT_EQ(Content(2, "PLAIN.TXT"), "plain content");
  EXPECT_TRUE(SameTime(HostMtime(HostOf(2, "PLAIN.TXT")), HostMtime(HostOf(1, "PLAIN.TXT"))));
  EXPECT_TRUE(User.Transcript().empty());
  EXPECT_EQ(Program.AbortPair, 0);
}

// The last character of the name chooses the path. SETUP.EXE goes through the expanding copy, so
// the target gets the 5000 plain bytes while still taking the packed source's time.
TEST_F(EngineFileOpsTest, ACompressedSourceUnderItsOwnNameIsWrittenExpanded) {
  const std::string plain(5000, 'k');
  Put(1, "SETUP.EXE", Compressed(plain), New);
  CopyOneFile(Dos(1, "SETUP.EXE").c_str(), Dos(2, "SETUP.EXE").c_str(), Window);
  EXPECT_EQ(Content(2, "SETUP.EXE"), plain);
  EXPECT_TRUE(SameTime(HostMtime(HostOf(2, "SETUP.EXE")), HostMtime(HostOf(1, "SETUP.EXE"))));
}

// The source is really compressed, so an expanding copy would show at once as different content.
// It is also read-only, which must not stop it from being read and must pass to the copy.
TEST_F(EngineFileOpsTest, ASourceEndingInUnderscoreIsCopiedByteForByte) {
  const std::string packed = Compressed(std::string(9000, 'z') + "tail");
  Put(1, "SETUP.EX_", packed, New, 0444);
  CopyOneFile(Dos(1, "SETUP.EX_").c_str(), Dos(2, "SETUP.EX_").c_str(), Window);
  EXPECT_EQ(Content(2, "SETUP.EX_"), packed);
  EXPECT_TRUE(SameTime(HostMtime(HostOf(2, "SETUP.EX_")), HostMtime(HostOf(1, "SETUP.EX_"))));
  uint16_t attr = 0;
  ASSERT_EQ(GetFAttr(Dos(2, "SETUP.EX_").c_str(), attr), DosError::None);
  EXPECT_TRUE(attr & faReadOnly);
  EXPECT_TRUE(User.Transcript().empty());
}

TEST_F(EngineFileOpsTest, AByteForByteCopyOfManyBlocksIsWhole) {
  std::string data;
  // 2048 * 3 + 17 is 6161 bytes: three full blocks and a tail of 17, so a copy that drops the
  // short last block is caught. As 7 is odd, i * 7 runs through all 256 byte values, zero among
  // them, so a copy that stops at a zero byte is caught too.
  for (int i = 0; i < 2048 * 3 + 17; ++i) data += static_cast<char>(i * 7);
  Put(1, "DATA.BI_", data, New);
  CopyOneFile(Dos(1, "DATA.BI_").c_str(), Dos(2, "DATA.BI_").c_str(), Window);
  EXPECT_EQ(Content(2, "DATA.BI_"), data);
}

// One failure of a copy, on one of the two paths, with the answer the user gives.
struct TCopyFaultRow {
  const char* Name;
  // Vanished removes the source just before the copy, Protected and Fills act on the target's
  // drive, ReadFails breaks the reading, and Corrupt cuts a compressed source short. Corrupt has
  // only a row for the expanding path, since a byte for byte copy doesn't look at what the bytes
  // mean.
  enum { Vanished, Protected, Fills, ReadFails, Corrupt } Fault;
  const char* Message;  // with %S for the source and %D for the destination
};

TEST_F(EngineFileOpsTest, AFailedCopyLeavesTheDestinationAsItWasAndOffersOkOrCancel) {
  const TCopyFaultRow rows[] = {
      {"GONE.TXT", TCopyFaultRow::Vanished, "Cannot Open %S For Reading."},
      {"GONE.TX_", TCopyFaultRow::Vanished, "Cannot Open %S For Reading."},
      {"PROT.TXT", TCopyFaultRow::Protected, "Cannot Open %D For Writing."},
      {"PROT.TX_", TCopyFaultRow::Protected, "Cannot Open %D For Writing."},
      {"FULL.TXT", TCopyFaultRow::Fills, "Cannot Execute Copy Of %S To %D."},
      {"FULL.TX_", TCopyFaultRow::Fills, "Cannot Execute Copy Of %S To %D."},
      {"BAD.TXT", TCopyFaultRow::ReadFails, "Cannot Execute Copy Of %S To %D."},
      {"BAD.TX_", TCopyFaultRow::ReadFails, "Cannot Execute Copy Of %S To %D."},
      {"CORRUPT.EXE", TCopyFaultRow::Corrupt, "Cannot Execute Copy Of %S To %D."},
  };
  for (const TCopyFaultRow& row : rows) {
    // Each fault is run once per answer, and the files are put down anew each time, since Vanished
    // has removed the source in the round before.
    for (int answer : {IDOK, IDCANCEL}) {
      const std::string source = Dos(1, row.Name), destination = Dos(2, row.Name);
      // 50000 bytes are well over the 10000 at which the drive fills up, so that failure comes in
      // the middle of the copy, after part of the data has been written.
      std::string content(50000, 'n');
      // The first 300 bytes still open like a compressed file, so the source is taken for one, but
      // its data ends long before the 50000 bytes are expanded.
      if (row.Fault == TCopyFaultRow::Corrupt) content = Compressed(content).substr(0, 300);
      Put(1, row.Name, content, New);
      Put(2, row.Name, "previous content", Old);
      // New for each round, so that no fault or disk limit set for one row reaches the next.
      TFaultyFileServices faulty(Services());
      if (row.Fault == TCopyFaultRow::Vanished) unlink(HostOf(1, row.Name).c_str());
      if (row.Fault == TCopyFaultRow::Protected) faulty.WriteProtect('D');
      if (row.Fault == TCopyFaultRow::Fills) faulty.FillDiskAfter('D', 10000);
      if (row.Fault == TCopyFaultRow::ReadFails) {
        faulty.Fail(TFileOp::Read, DosError::ReadFault, TFaultTarget::Path(source), 2);
        // The expanding path hands a plain file to the host's copy, which concerns the
        // destination.
        faulty.Fail(TFileOp::CopyData, DosError::ReadFault, TFaultTarget::Path(destination));
      }
      const TFailedCopy copy = CopyWithOneBox(faulty, row.Name, row.Message, answer);
      const std::vector<TShownWindow>& boxes = copy.Boxes;
      ASSERT_EQ(boxes.size(), 1u) << row.Name;
      EXPECT_EQ(boxes[0].Text, copy.Message) << row.Name;
      EXPECT_EQ(boxes[0].Caption, "Error");
      EXPECT_EQ(boxes[0].Flags, MB_OKCANCEL | MB_ICONEXCLAMATION);
      EXPECT_EQ(boxes[0].Owner, Window.Handle());
      // Cancel ends the run of this pair only: AbortPair becomes 1, while CancelRun stays 0
      // whichever button is pressed.
      EXPECT_EQ(Program.AbortPair, answer == IDCANCEL ? 1 : 0) << row.Name;
      EXPECT_EQ(Program.CancelRun, 0);
      // This holds even when the drive filled up half way: the old file gives way only to a
      // complete copy.
      EXPECT_EQ(Content(2, row.Name), "previous content") << row.Name;
    }
  }
}

// Another program rewrites the source while it is copied: in place, as cp -p, tar and
// editors saving in place do, sometimes putting the old time back. The copy must fail on
// both paths and leave the old target whole, never a cut or mixed copy under its name.
struct TRewriteRow {
  const char* Name;
  const char* Writer;  // a shell script; $1 the source's host path, $2 its time in seconds
};

TEST_F(EngineFileOpsTest, ASourceRewrittenWhileItIsCopiedGivesNoCopyAndKeepsTheOldTarget) {
  // The first two put the old time back, and the second keeps the size too, so comparing size and
  // modification time can't reveal it. It builds its zeros in a side file and then writes them
  // through the source's own name, so the source is still the same file on the host, as after an
  // in-place save.
  const TRewriteRow writers[] = {
      {"shorter, old time put back", "printf %s cut > \"$1\" && touch -d \"@$2\" \"$1\""},
      {"same size, old time put back",
       "head -c \"$(wc -c < \"$1\")\" /dev/zero > \"$1.new\" && cat \"$1.new\" > \"$1\" && "
       "rm \"$1.new\" && touch -d \"@$2\" \"$1\""},
      {"grows", "printf %s more >> \"$1\""},
      {"shrinks", "truncate -s 1000 \"$1\""},
  };
  // Byte for byte in 2048-byte blocks, written at the third; a plain file through the
  // expanding path, written between the header read and the copy of the data; a packed
  // file of several 64 KB blocks, written before its second block is read.
  std::string packedData;
  // A fixed start value gives the same bytes on every run. They are close to random, so packing
  // hardly shrinks them and the source stays several blocks long. The low bits of such a generator
  // repeat quickly, hence the shift by 16.
  uint32_t state = 1;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1103515245u + 12345u;
    packedData += static_cast<char>(state >> 16);
  }
  struct TPath {
    const char* Name;
    std::string Content;
    // The writer runs just before the source's read of this number. For RAW.DA_, 3 means after two
    // blocks, 4096 of its 50000 bytes. For PACKED.DAT, read 1 is the header and read 2 the first
    // 64 KB block, so 3 falls before the second block.
    int WrittenAtRead;
  };
  const TPath paths[] = {
      {"RAW.DA_", std::string(50000, 'r'), 3},
      {"PLAIN.DAT", std::string(50000, 'p'), 2},
      {"PACKED.DAT", Compressed(packedData), 3},
  };
  // Makes sure that the packed file still has data to come at its third read; if it had shrunk to
  // one block, the rewrite would come too late to matter.
  ASSERT_GT(paths[2].Content.size(), 2u * 65536);
  for (const TPath& path : paths) {
    for (const TRewriteRow& writer : writers) {
      const std::string where = std::string(path.Name) + ", " + writer.Name;
      const std::string source = Dos(1, path.Name);
      Put(1, path.Name, path.Content, New);
      Put(2, path.Name, "previous content", Old);
      TFaultyFileServices faulty(Services());
      // Set from inside the copy, when the hook runs the script. Checking it first tells a script
      // that failed or never ran from a copy that handled the change wrongly.
      bool written = false;
      faulty.BeforeRead(TFaultTarget::Path(source), path.WrittenAtRead, [&] {
        written = RunOtherProgram(writer.Writer, {HostOf(1, path.Name),
                                                  std::to_string(New.tv_sec)});
      });
      const TFailedCopy copy =
          CopyWithOneBox(faulty, path.Name, "Cannot Execute Copy Of %S To %D.", IDOK);
      ASSERT_TRUE(written) << where;
      EXPECT_NE(Content(1, path.Name), path.Content) << where;
      EXPECT_FALSE(copy.Copied) << where;
      const std::vector<TShownWindow>& boxes = copy.Boxes;
      ASSERT_EQ(boxes.size(), 1u) << where;
      EXPECT_EQ(boxes[0].Text, copy.Message) << where;
      EXPECT_EQ(boxes[0].Flags, MB_OKCANCEL | MB_ICONEXCLAMATION) << where;
      EXPECT_EQ(Content(2, path.Name), "previous content") << where;
      // The target must be alone in its directory: a half-written file under some other name
      // counts as a failure too.
      EXPECT_EQ(HostNames(Dir2Host), std::vector<std::string>{path.Name}) << where;
      EXPECT_EQ(faulty.OpenHandles(), 0) << where;
      // Clears Dir2 for the next round; otherwise RAW.DA_ would still be listed when PLAIN.DAT is
      // checked.
      unlink(HostOf(2, path.Name).c_str());
    }
  }
}

// The layer's word that the source changed is taken as it comes, whatever the layer saw,
// and Cancel ends the pair run as for every other failed copy.
TEST_F(EngineFileOpsTest, ASourceTheLayerReportsChangedFailsTheCopyOnBothPaths) {
  // One name for each way through the copy: a plain file on the expanding path, a byte for byte
  // copy and a compressed file that is expanded.
  for (const char* name : {"SEEN.TXT", "SEEN.TX_", "SEEN.DAT"}) {
    Put(1, name, std::string(name) == "SEEN.DAT" ? Compressed("packed new") : "the new content",
        New);
    Put(2, name, "previous content", Old);
    TFaultyFileServices faulty(Services());
    // Nothing touches the source here. The changed-source answer is injected, so the test doesn't
    // depend on how the layer finds a change.
    faulty.Fail(TFileOp::ReadWhole, DosError::SharingViolation, TFaultTarget::Path(Dos(1, name)));
    const TFailedCopy copy =
        CopyWithOneBox(faulty, name, "Cannot Execute Copy Of %S To %D.", IDCANCEL);
    // Exactly one: the check was reached on this path, and the copy didn't ask again after the
    // refusal.
    EXPECT_EQ(faulty.FaultsInjected(), 1) << name;
    EXPECT_FALSE(copy.Copied) << name;
    EXPECT_EQ(copy.Boxes.size(), 1u) << name;
    EXPECT_EQ(Program.AbortPair, 1) << name;
    EXPECT_EQ(Content(2, name), "previous content") << name;
    EXPECT_EQ(HostNames(Dir2Host), std::vector<std::string>{name});
    unlink(HostOf(2, name).c_str());
  }
}

// The close is where the layer puts a created file in place; when it fails, the copy has
// failed like any other, on both paths.
TEST_F(EngineFileOpsTest, ACopyWhoseDestinationCannotBePutInPlaceIsReportedAndKeepsTheOldFile) {
  for (const char* name : {"CLOSE.TXT", "CLOSE.TX_"}) {
    Put(1, name, "the new content", New);
    Put(2, name, "previous content", Old);
    TFaultyFileServices faulty(Services());
    // Aimed at the destination's path, so closing the source still works and the failure can only
    // come from putting the new file in place.
    faulty.Fail(TFileOp::Close, DosError::WriteFault, TFaultTarget::Path(Dos(2, name)));
    const TFailedCopy copy = CopyWithOneBox(faulty, name, "Cannot Execute Copy Of %S To %D.", IDOK);
    EXPECT_FALSE(copy.Copied) << name;
    EXPECT_EQ(copy.Boxes.size(), 1u) << name;
    EXPECT_EQ(Content(2, name), "previous content") << name;
    EXPECT_EQ(HostNames(Dir2Host), std::vector<std::string>{name});
    unlink(HostOf(2, name).c_str());
  }
}

TEST_F(EngineFileOpsTest, CopyOneFileSaysWhetherTheDestinationHoldsTheNewFile) {
  Put(1, "NEW.TXT", "new", New);
  Put(1, "NEW.TX_", "new", New);
  EXPECT_TRUE(CopyOneFile(Dos(1, "NEW.TXT").c_str(), Dos(2, "NEW.TXT").c_str(), Window));
  EXPECT_TRUE(CopyOneFile(Dos(1, "NEW.TX_").c_str(), Dos(2, "NEW.TX_").c_str(), Window));
  // Given only now, so that a box from either of the two good copies above would find no rule and
  // fail the test. It serves the missing source alone.
  User.OnMessageBox("Error").Press(IDOK);
  EXPECT_FALSE(CopyOneFile(Dos(1, "NONE.TXT").c_str(), Dos(2, "NONE.TXT").c_str(), Window));
}

TEST_F(EngineFileOpsTest, RestoreBackupPutsTheBackupBackOnlyUnderAFreeName) {
  Put(2, "FREE.TXT", "placeholder", Old);
  // Makes the backup with the engine's own routine, so RestoreBackup has to arrive at the same
  // name, FREE.~TX. The ASSERT_FALSE that follows makes sure the name is free before the restore.
  BackUpFile(Dos(2, "FREE.TXT").c_str(), Window);
  ASSERT_FALSE(Exists(2, "FREE.TXT"));
  RestoreBackup(Dos(2, "FREE.TXT").c_str());
  EXPECT_EQ(Content(2, "FREE.TXT"), "placeholder");
  EXPECT_FALSE(Exists(2, "FREE.~TX"));
  // A file that kept its name stays as it is, and so does the backup beside it.
  Put(2, "KEPT.TXT", "kept", New);
  // Both names are taken. Moving the backup back here would destroy the newer "kept" content.
  Put(2, "KEPT.~TX", "its backup", Old);
  RestoreBackup(Dos(2, "KEPT.TXT").c_str());
  EXPECT_EQ(Content(2, "KEPT.TXT"), "kept");
  EXPECT_EQ(Content(2, "KEPT.~TX"), "its backup");
  // A name that is a backup name itself has none.
  RestoreBackup(Dos(2, "KEPT.~TX").c_str());
  EXPECT_EQ(Content(2, "KEPT.~TX"), "its backup");
  EXPECT_TRUE(User.Transcript().empty());
}

// Here there is no earlier target to keep, so after the failure Dir2 must be quite empty: neither
// a cut NEW.TXT nor a working file may remain.
TEST_F(EngineFileOpsTest, AFailedCopyLeavesNoNewFileBehind) {
  Put(1, "NEW.TXT", std::string(50000, 'n'), New);
  TFaultyFileServices faulty(Services());
  faulty.FillDiskAfter('D', 1000);
  std::optional<TKernel> previous = SetKernel(faulty);
  const std::string message =
      Expand("Cannot Execute Copy Of %S To %D.", Dos(1, "NEW.TXT"), Dos(2, "NEW.TXT")) + GoOn;
  User.OnMessageBox("Error", message.c_str()).Press(IDOK);
  CopyOneFile(Dos(1, "NEW.TXT").c_str(), Dos(2, "NEW.TXT").c_str(), Window);
  // Put back before faulty is destroyed at the end of the test and before TearDown runs.
  SetKernel(previous);
  EXPECT_TRUE(HostNames(Dir2Host).empty());
}

TEST_F(EngineFileOpsTest, TheCursorIsSetOnlyWhileEveryFileIsConfirmed) {
  Put(1, "A.TXT", "a", New);
  // The failure is wanted: the transcript notes the program's cursor when a box appears, which is
  // the one view the test has into the middle of a copy.
  Put(2, "A.TXT", "old", Old, 0444);  // the copy fails, and its box sees the cursor
  const HCURSOR before = GetCursor();
  const HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  // This message has no %S, so the source is left empty.
  const std::string message =
      Expand("Cannot Open %D For Writing.", "", "D:\\WORK\\A.TXT") + GoOn;
  for (int16_t confirm : {int16_t{0}, int16_t{1}}) {
    Settings.Options.ConfirmEveryFile = confirm;
    // A new user in each round, so boxes[0] is that round's box and not the first one's.
    TScriptedUser user;
    user.OnMessageBox("Error", message.c_str()).Press(IDOK);
    CopyOneFile("C:\\WORK\\A.TXT", "D:\\WORK\\A.TXT", Window);
    const std::vector<TTranscriptEntry> boxes = user.Shown("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    // With ConfirmEveryFile at 1 the wait cursor is up during the copy; at 0 the cursor is left
    // alone. The checks below hold for both: WaitCursor is filled in either way, and the earlier
    // cursor is back even though the copy failed.
    EXPECT_EQ(boxes[0].Cursor, confirm == 1 ? wait : before) << confirm;
    EXPECT_EQ(Window.WaitCursor, wait);
    EXPECT_EQ(GetCursor(), before) << confirm;
    EXPECT_EQ(Program.BusyCursor, 0);
  }
}

// The box's whole text. Unlike a failed copy it offers no choice of going on, so it has just an OK
// button and no GoOn.
const char* const NoBackup = "Cannot Back Up File";

struct TBackupRow {
  const char* Name;
  const char* Backup;  // nullptr: the file keeps its name
};

// In these rows the tilde goes before the last three characters and the last one is dropped:
// REPORT.DOC becomes REPORT.~DO, and README becomes REA~DM. A.C gives "~A.", whose final dot DOS
// doesn't keep, so ~A. REPORT.~DO already has its tilde there and is left alone.
TEST_F(EngineFileOpsTest, BackUpFileRenamesToTheTildeName) {
  const TBackupRow rows[] = {
      {"REPORT.DOC", "REPORT.~DO"}, {"A.C", "~A"},          {"README", "REA~DM"},
      {"REPORT.~DO", nullptr},      {"ABCDEFGH.TXT", "ABCDEFGH.~TX"},
  };
  for (const TBackupRow& row : rows) {
    Put(2, row.Name, std::string("data of ") + row.Name, Old);
    BackUpFile(Dos(2, row.Name).c_str(), Window);
    EXPECT_TRUE(User.Transcript().empty()) << row.Name;
    if (row.Backup == nullptr) {
      EXPECT_EQ(Content(2, row.Name), std::string("data of ") + row.Name);
      continue;
    }
    EXPECT_FALSE(Exists(2, row.Name)) << row.Name;
    EXPECT_EQ(Content(2, row.Backup), std::string("data of ") + row.Name) << row.Name;
  }
}

// One generation is kept: the older backup gives way to the file that is backed up now.
TEST_F(EngineFileOpsTest, BackUpFileReplacesAnOlderBackup) {
  Put(2, "REPORT.DOC", "current", New);
  Put(2, "REPORT.~DO", "older backup", Old);
  BackUpFile("D:\\WORK\\REPORT.DOC", Window);
  EXPECT_EQ(Content(2, "REPORT.~DO"), "current");
  EXPECT_FALSE(Exists(2, "REPORT.DOC"));
}

// The engine may not force its way past a read-only backup. The current file then keeps its name,
// so neither content is lost.
TEST_F(EngineFileOpsTest, AReadOnlyBackupInTheWayIsKeptAndTheFailureReported) {
  Put(2, "REPORT.DOC", "current", New);
  Put(2, "REPORT.~DO", "protected backup", Old, 0444);
  User.OnMessageBox("Error", NoBackup).Press(IDOK);
  BackUpFile("D:\\WORK\\REPORT.DOC", Window);
  const std::vector<TShownWindow> boxes = BoxesShown(User);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, NoBackup);
  EXPECT_EQ(boxes[0].Caption, "Error");
  EXPECT_EQ(boxes[0].Flags, MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes[0].Owner, Window.Handle());
  EXPECT_EQ(Content(2, "REPORT.DOC"), "current");
  EXPECT_EQ(Content(2, "REPORT.~DO"), "protected backup");
}

TEST_F(EngineFileOpsTest, AFailedRenameLeavesTheFileUnderItsName) {
  Put(2, "REPORT.DOC", "current", New);
  TFaultyFileServices faulty(Services());
  // Without a target the fault meets renames of any file. No older backup exists here, so the file
  // itself is the only thing at stake.
  faulty.Fail(TFileOp::Rename, DosError::AccessDenied);
  std::optional<TKernel> previous = SetKernel(faulty);
  User.OnMessageBox("Error", NoBackup).Press(IDOK);
  BackUpFile("D:\\WORK\\REPORT.DOC", Window);
  SetKernel(previous);
  EXPECT_EQ(BoxesShown(User).size(), 1u);
  EXPECT_EQ(Content(2, "REPORT.DOC"), "current");
}

TEST_F(EngineFileOpsTest, AnOlderBackupComesBackWhenTheNewOneCannotBeMade) {
  Put(2, "REPORT.DOC", "current", New);
  Put(2, "REPORT.~DO", "older backup", Old);
  TFaultyFileServices faulty(Services());
  // Only the rename of REPORT.DOC fails; one of the older backup would still work. So the engine
  // can clear the way first and must then undo it when the second step is refused. The listing at
  // the end shows that nothing is left under a third name.
  faulty.Fail(TFileOp::Rename, DosError::AccessDenied, TFaultTarget::Path("D:\\WORK\\REPORT.DOC"));
  std::optional<TKernel> previous = SetKernel(faulty);
  User.OnMessageBox("Error", NoBackup).Press(IDOK);
  BackUpFile("D:\\WORK\\REPORT.DOC", Window);
  SetKernel(previous);
  EXPECT_EQ(BoxesShown(User).size(), 1u);
  EXPECT_EQ(Content(2, "REPORT.DOC"), "current");
  EXPECT_EQ(Content(2, "REPORT.~DO"), "older backup");
  EXPECT_EQ(HostNames(Dir2Host), (std::vector<std::string>{"REPORT.DOC", "REPORT.~DO"}));
}

// AB has only two characters, so the tilde rule would reach into the path: D:\WORK\AB would become
// D:\WORK~\A, a name in another directory. The test puts a file exactly there, and both it and AB
// must survive.
TEST_F(EngineFileOpsTest, ANameTooShortForABackupNameIsNeverMovedAway) {
  MakeHostDir(Dir2Host + "~");
  // Goes up from D:\WORK into the sibling directory, which has to exist already.
  Put(2, "../WORK~/A", "unrelated file", Old);
  Put(2, "AB", "short name", Old);
  User.OnMessageBox("Error", NoBackup).Press(IDOK);
  BackUpFile("D:\\WORK\\AB", Window);
  EXPECT_EQ(BoxesShown(User).size(), 1u);
  EXPECT_EQ(Content(2, "AB"), "short name");
  EXPECT_EQ(ReadHostFile(Dir2Host + "~/A").value_or(""), "unrelated file");
}

// The rules answer in order: the first file is asked about and erased, while the missing second
// one brings a notice without a question. Both boxes must appear, since an unused rule fails the
// test.
TEST_F(EngineFileOpsTest, DeletePairAsksForEachAndReportsAMissingFile) {
  Put(1, "PAIR.TXT", "one", Old);
  const char* const notThere =
      "The File D:\\WORK\\PAIR.TXT Cannot Be Located - It May Not Have Been Created Yet";
  User.OnMessageBox("Delete Confirmation", "Erase The File C:\\WORK\\PAIR.TXT ?").Press(IDYES);
  User.OnMessageBox("Cannot Locate Delete Target", notThere).Press(IDOK);
  DeletePair("C:\\WORK\\PAIR.TXT", "D:\\WORK\\PAIR.TXT", Window);
  const std::vector<TShownWindow> boxes = BoxesShown(User);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, "Erase The File C:\\WORK\\PAIR.TXT ?");
  EXPECT_EQ(boxes[0].Flags, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(boxes[0].Owner, nullptr);
  EXPECT_EQ(boxes[1].Text, notThere);
  EXPECT_EQ(boxes[1].Caption, "Cannot Locate Delete Target");
  EXPECT_EQ(boxes[1].Flags, MB_ICONINFORMATION);
  EXPECT_FALSE(Exists(1, "PAIR.TXT"));
}

// The two answers are independent: No to the first file neither stops the question about the
// second nor keeps it from being erased.
TEST_F(EngineFileOpsTest, DeletePairKeepsWhatTheUserSaysNoTo) {
  Put(1, "PAIR.TXT", "one", Old);
  Put(2, "PAIR.TXT", "two", Old);
  User.OnMessageBox("Delete Confirmation", "Erase The File C:\\WORK\\PAIR.TXT ?").Press(IDNO);
  User.OnMessageBox("Delete Confirmation", "Erase The File D:\\WORK\\PAIR.TXT ?").Press(IDYES);
  DeletePair("C:\\WORK\\PAIR.TXT", "D:\\WORK\\PAIR.TXT", Window);
  EXPECT_EQ(Content(1, "PAIR.TXT"), "one");
  EXPECT_FALSE(Exists(2, "PAIR.TXT"));
}

// A read-only file gets the same message as a missing one, in line with FileOpens, and it stays on
// disk. No confirmation comes first: the user has just the one rule, so a question would go
// unanswered and fail the test.
TEST_F(EngineFileOpsTest, DeleteOneFileReportsAMissingOrReadOnlyFile) {
  Put(2, "RO.TXT", "kept", Old, 0444);
  for (const char* name : {"NONE.TXT", "RO.TXT"}) {
    TScriptedUser user;
    const std::string message = std::string("The File D:\\WORK\\") + name + " Cannot Be Located";
    user.OnMessageBox("Error", message.c_str()).Press(IDOK);
    DeleteOneFile((std::string("D:\\WORK\\") + name).c_str(), Window);
    const std::vector<TShownWindow> boxes = BoxesShown(user);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, message);
    EXPECT_EQ(boxes[0].Caption, "Error");
    EXPECT_EQ(boxes[0].Flags, MB_ICONINFORMATION);
  }
  EXPECT_EQ(Content(2, "RO.TXT"), "kept");
}

// The file is found and only the erase is refused, so the text says Deleted and not Located, and
// the icon is the exclamation mark where a missing file gets the information sign.
TEST_F(EngineFileOpsTest, DeleteOneFileReportsAFailedErase) {
  Put(2, "X.TXT", "x", Old);
  TFaultyFileServices faulty(Services());
  faulty.Fail(TFileOp::Erase, DosError::AccessDenied);
  std::optional<TKernel> previous = SetKernel(faulty);
  User.OnMessageBox("Error", "The File D:\\WORK\\X.TXT Cannot Be Deleted").Press(IDOK);
  DeleteOneFile("D:\\WORK\\X.TXT", Window);
  SetKernel(previous);
  const std::vector<TShownWindow> boxes = BoxesShown(User);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "The File D:\\WORK\\X.TXT Cannot Be Deleted");
  EXPECT_EQ(boxes[0].Flags, MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes[0].Owner, nullptr);
  EXPECT_EQ(Content(2, "X.TXT"), "x");
}

}  // namespace
