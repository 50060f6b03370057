// Planning from the tables alone: pairing by name, the newer file, the size guard, the
// six totals and PlanEmpty.
#include "sync/engine/planning.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sync/engine/enginestate.h"
#include "sync/engine/runwindow.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/rowname.h"
#include "tests/sync/engine/enginetest.h"

namespace {

// One row for Fill to copy into a table. Time is a packed stamp with the date in the high 16 bits
// and the time of day in the low 16.
struct TEntry {
  const char* Name;
  uint32_t Time;
  int64_t Size;
};

// Packed stamps two seconds apart, and a day later.
constexpr uint32_t Early = (uint32_t{(40 << 9) | (6 << 5) | 1} << 16) | (12 << 11);
// Seconds are packed in units of two, so adding 1 moves the stamp from 12:00:00 to 12:00:02, the
// smallest step the format can hold.
constexpr uint32_t Later = Early + 1;
// Bit 16 is the lowest bit of the day field, so 1 June 2020 becomes 2 June and the time of day
// stays the same.
constexpr uint32_t NextDay = Early + (1 << 16);

class EnginePlanPairTest : public ::testing::Test {
 protected:
  // These three objects live outside the fixture and PlanPair works on them, so options or totals
  // left by one test would otherwise carry over into the next.
  void SetUp() override {
    Program = {};
    Settings = {};
    Engine = {};
  }
  void TearDown() override {
    Window.Table1.Release();
    Window.Table2.Release();
  }
  // Count serves as the next free index, so a table that already holds rows has to be released
  // before it is filled again. An empty list still creates room for one entry and adds no row.
  // Status is not written here; the tests read it after PlanPair. A failed ASSERT_TRUE returns
  // from Fill alone, and the calling test goes on.
  void Fill(TFileTable& table, const std::vector<TEntry>& entries) {
    ASSERT_TRUE(table.Create(static_cast<int16_t>(entries.size() > 0 ? entries.size() : 1)));
    for (const TEntry& e : entries) {
      strcpy(table.Names->At(table.Count), e.Name);
      *table.Times->At(table.Count) = e.Time;
      *table.Sizes->At(table.Count) = e.Size;
      ++table.Count;
    }
  }
  uint16_t Status1(int16_t i) { return *Window.Table1.Status->At(i); }
  uint16_t Status2(int16_t i) { return *Window.Table2.Status->At(i); }

  TRunWindow Window;
  TScriptedUser User;
};

// Builds the exact text expected for one file name, so that a scripted answer can be tied to the
// question about that file.
std::string GuardQuestion(const std::string& name) {
  return "The New Version Of The File " + name +
         " Is More Than A Factor Of 10 Smaller Than The Old Version Of The File.  Do You Wish "
         "To ByPass This File Pair?";
}

// Uses the largest value of every field. The year is stored as an offset from 1980, so 127 gives
// 2107, and the seconds field of 29 is doubled to 58.
TEST(EngineUnpackTime, TakesThePackedFieldsApart) {
  TDateTimeRecord r = UnpackTime((uint32_t{(127 << 9) | (12 << 5) | 31} << 16) |
                                 ((23 << 11) | (59 << 5) | 29));
  EXPECT_EQ(r.Year, 2107);
  EXPECT_EQ(r.Month, 12);
  EXPECT_EQ(r.Day, 31);
  EXPECT_EQ(r.Hour, 23);
  EXPECT_EQ(r.Minute, 59);
  EXPECT_EQ(r.Second, 58);
}

// The names stand in opposite order in the two tables, so A.TXT is index 0 in Table1 and 1 in
// Table2. A directory's growth is the source size minus the target size: Dir2 gets 50 for 40,
// growing by 10, and Dir1 gets 30 for 70, growing by -40. The replaced totals hold the old target
// sizes, 40 and 70.
TEST_F(EnginePlanPairTest, TwoSecondsMakeTheLaterFileTheSource) {
  Fill(Window.Table1, {{"A.TXT", Later, 50}, {"B.TXT", Early, 70}});
  Fill(Window.Table2, {{"B.TXT", NextDay, 30}, {"A.TXT", Early, 40}});
  PlanPair(Window);
  EXPECT_EQ(Status1(0), FileStatus::Source);
  EXPECT_EQ(Status2(1), FileStatus::Target);
  EXPECT_EQ(Status1(1), FileStatus::Target);
  EXPECT_EQ(Status2(0), FileStatus::Source);
  EXPECT_EQ(Engine.Dir2Growth, 10);
  EXPECT_EQ(Engine.Dir2Replaced, 40);
  EXPECT_EQ(Engine.Dir1Growth, -40);
  EXPECT_EQ(Engine.Dir1Replaced, 70);
  EXPECT_EQ(Engine.PlanEmpty, 0);
  EXPECT_TRUE(User.Transcript().empty());
  EXPECT_EQ(Program.BusyCursor, 0);
}

// The stamp alone decides here: with no newer side there is no copy direction, so 5 against 5000
// bytes neither raises the size question nor adds to a total.
TEST_F(EnginePlanPairTest, EqualStampsWithDifferentSizesAreSettled) {
  Fill(Window.Table1, {{"A.TXT", Early, 5}});
  Fill(Window.Table2, {{"A.TXT", Early, 5000}});
  PlanPair(Window);
  EXPECT_EQ(Status1(0), FileStatus::Settled);
  EXPECT_EQ(Status2(0), FileStatus::Settled);
  EXPECT_EQ(Engine.PlanEmpty, 1);
  EXPECT_EQ(Engine.Dir1Growth + Engine.Dir2Growth + Engine.Dir1Replaced + Engine.Dir2Replaced +
                Engine.Dir1OnlyBytes + Engine.Dir2OnlyBytes,
            0);
  EXPECT_TRUE(User.Transcript().empty());
}

// Builds a stamp from calendar values, so Pack(2020, 6, 1, 12, 0, 0) equals Early. The year must
// be 1980 or later, and an odd second is rounded down by the halving.
constexpr uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16) |
         static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}

// With IgnoreTimeShift at N, equal sizes and stamps a whole number of hours apart, at most
// N, are the same date; anything else is compared as always.
struct TShiftRow {
  const char* Name;
  int16_t Hours;
  uint32_t Time1, Time2;
  int64_t Size1, Size2;
  int Newer;  // 0: settled; 1 or 2: the side whose file is copied
};

// The rows sit on both sides of each limit. Those that cross midnight, a month, a year or 29
// February need real calendar arithmetic: 30 June 23:00 to 1 July 01:00 is two hours, although the
// packed stamps differ by far more than two hour steps.
std::vector<TShiftRow> ShiftRows() {
  const uint32_t noon = Pack(2020, 6, 1, 12, 0, 0);
  return {
      {"no shift", 1, noon, noon, 10, 10, 0},
      {"1 h later in Dir2", 1, noon, Pack(2020, 6, 1, 13, 0, 0), 10, 10, 0},
      {"1 h later in Dir1", 1, Pack(2020, 6, 1, 13, 0, 0), noon, 10, 10, 0},
      {"2 h with N=1", 1, noon, Pack(2020, 6, 1, 14, 0, 0), 10, 10, 2},
      {"2 h with N=2", 2, Pack(2020, 6, 1, 14, 0, 0), noon, 10, 10, 0},
      {"N h, N=24", 24, noon, Pack(2020, 6, 2, 12, 0, 0), 10, 10, 0},
      {"N+1 h, N=24", 24, noon, Pack(2020, 6, 2, 13, 0, 0), 10, 10, 2},
      {"3 h, N=2", 2, Pack(2020, 6, 1, 15, 0, 0), noon, 10, 10, 1},
      {"1 h and 2 s", 1, noon, Pack(2020, 6, 1, 13, 0, 2), 10, 10, 2},
      {"1 h less 2 s", 1, Pack(2020, 6, 1, 12, 59, 58), noon, 10, 10, 1},
      {"half an hour", 1, noon, Pack(2020, 6, 1, 12, 30, 0), 10, 10, 2},
      {"1 h, sizes differ", 1, noon, Pack(2020, 6, 1, 13, 0, 0), 10, 11, 2},
      {"1 h, N=0", 0, noon, Pack(2020, 6, 1, 13, 0, 0), 10, 10, 2},
      {"across midnight", 1, Pack(2020, 6, 1, 23, 30, 0), Pack(2020, 6, 2, 0, 30, 0), 10, 10, 0},
      {"across a month's end", 3, Pack(2020, 6, 30, 23, 0, 0), Pack(2020, 7, 1, 1, 0, 0), 10, 10, 0},
      {"across a year's end", 1, Pack(2020, 12, 31, 23, 0, 0), Pack(2021, 1, 1, 0, 0, 0), 10, 10,
       0},
      {"across 29 February", 24, Pack(2020, 2, 29, 12, 0, 0), Pack(2020, 3, 1, 12, 0, 0), 10, 10,
       0},
      {"a day, N=23", 23, Pack(2020, 2, 28, 12, 0, 0), Pack(2020, 2, 29, 12, 0, 0), 10, 10, 2},
  };
}

class EnginePlanPairShiftTest : public EnginePlanPairTest,
                                public ::testing::WithParamInterface<TShiftRow> {};

// Each side gets one file of the same name, so the row's Newer value fixes the whole result: both
// entries settled and an empty plan for 0, otherwise Source on the named side, Target on the other
// and a plan that is not empty.
TEST_P(EnginePlanPairShiftTest, WholeHourShiftsUpToIgnoreTimeShiftAreTheSameDate) {
  const TShiftRow& row = GetParam();
  Settings.Options.IgnoreTimeShift = row.Hours;
  Fill(Window.Table1, {{"A.TXT", row.Time1, row.Size1}});
  Fill(Window.Table2, {{"A.TXT", row.Time2, row.Size2}});
  PlanPair(Window);
  const uint16_t want1 = row.Newer == 0   ? FileStatus::Settled
                         : row.Newer == 1 ? FileStatus::Source
                                          : FileStatus::Target;
  const uint16_t want2 = row.Newer == 0   ? FileStatus::Settled
                         : row.Newer == 2 ? FileStatus::Source
                                          : FileStatus::Target;
  EXPECT_EQ(Status1(0), want1) << row.Name;
  EXPECT_EQ(Status2(0), want2) << row.Name;
  EXPECT_EQ(Engine.PlanEmpty, row.Newer == 0 ? 1 : 0) << row.Name;
  EXPECT_TRUE(User.Transcript().empty()) << User.TranscriptText();
}

// GoogleTest wants unique case names made of letters, digits and underscores, while row names such
// as "1 h, N=0" hold spaces and signs, so they go through RowName first.
INSTANTIATE_TEST_SUITE_P(Shifts, EnginePlanPairShiftTest, ::testing::ValuesIn(ShiftRows()),
                         [](const ::testing::TestParamInfo<TShiftRow>& info) {
                           return RowName(info.param.Name);
                         });

// The statuses are set only if the two spellings were paired; without a match both entries would
// count as files without a partner.
TEST_F(EnginePlanPairTest, NamesPairWithoutRegardToCase) {
  Fill(Window.Table1, {{"Report.Doc", Later, 5}});
  Fill(Window.Table2, {{"REPORT.DOC", Early, 5}});
  PlanPair(Window);
  EXPECT_EQ(Status1(0), FileStatus::Source);
  EXPECT_EQ(Status2(0), FileStatus::Target);
}

// Newer becomes the size in Table1 and Older the size in Table2; Asks tells whether the bypass
// question is expected.
struct TGuardRow {
  int64_t Newer, Older;
  bool Asks;
};

// The limit is strict: 9 against 100 asks because 90 is below 100, while 10 against 100 does not.
// An empty newer file asks as soon as the older one has a byte. In the last row ten times 500 MB
// is 5,000,000,000, which would wrap to 705,032,704 in 32 bits and raise a false question.
TEST_F(EnginePlanPairTest, SizeGuardAsksOnlyWhenTheNewerIsMoreThanTenTimesSmaller) {
  const TGuardRow rows[] = {
      {9, 100, true}, {10, 100, false}, {0, 1, true}, {0, 0, false}, {5, 0, false},
      // Sizes beyond 32 bits: 300 MB over 4 GB asks, 500 MB over 4 GB does not.
      {300'000'000, 4'000'000'001, true}, {500'000'000, 4'000'000'000, false},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    // Rows that expect no question run with both answers too, and must give the same result each
    // time.
    for (int answer : {IDYES, IDNO}) {
      Window.Table1.Release();
      Window.Table2.Release();
      // A new user for each pass keeps its list of boxes apart, so the count below covers this
      // pass alone.
      TScriptedUser user;
      Fill(Window.Table1, {{"BIG.DAT", Later, rows[row].Newer}});
      Fill(Window.Table2, {{"BIG.DAT", Early, rows[row].Older}});
      if (rows[row].Asks) user.OnMessageBox("Error", GuardQuestion("BIG.DAT").c_str()).Press(answer);
      PlanPair(Window);
      const std::vector<TShownWindow> boxes = BoxesShown(user);
      ASSERT_EQ(boxes.size(), rows[row].Asks ? 1u : 0u) << "row " << row;
      // Yes means leave the pair alone, so both files become settled and the plan is empty. No
      // keeps the copy, although the new file is much smaller.
      const bool bypassed = rows[row].Asks && answer == IDYES;
      EXPECT_EQ(Status1(0), bypassed ? FileStatus::Settled : FileStatus::Source) << "row " << row;
      EXPECT_EQ(Status2(0), bypassed ? FileStatus::Settled : FileStatus::Target) << "row " << row;
      EXPECT_EQ(Engine.PlanEmpty, bypassed ? 1 : 0) << "row " << row;
      // Engine is not cleared between passes, so this also relies on PlanPair restarting its
      // totals. For 9 over 100 the growth is -91.
      EXPECT_EQ(Engine.Dir2Growth, bypassed ? 0 : rows[row].Newer - rows[row].Older);
      if (rows[row].Asks) {
        EXPECT_EQ(boxes[0].Text,
                  "The New Version Of The File BIG.DAT Is More Than A Factor Of 10 Smaller "
                  "Than The Old Version Of The File.  Do You Wish To ByPass This File Pair?");
        EXPECT_EQ(boxes[0].Flags, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(boxes[0].Owner, nullptr);
      }
    }
  }
}

// Table1 is the smaller one here. X and Y in Table2 find no partner, keep the status Unmatched and
// add 7 + 8 = 15 bytes to Dir2OnlyBytes.
TEST_F(EnginePlanPairTest, TheSmallerTableIsWalkedAndExtraEntriesStayUnmatched) {
  Fill(Window.Table1, {{"A", Later, 1}, {"B", Later, 1}, {"C", Later, 1}});
  Fill(Window.Table2, {{"X", Early, 7}, {"C", Early, 1}, {"B", Early, 1}, {"A", Early, 1},
                       {"Y", Early, 8}});
  PlanPair(Window);
  for (int16_t i = 0; i < 3; ++i) EXPECT_EQ(Status1(i), FileStatus::Source) << i;
  EXPECT_EQ(Status2(0), FileStatus::Unmatched);
  EXPECT_EQ(Status2(4), FileStatus::Unmatched);
  EXPECT_EQ(Engine.Dir2OnlyBytes, 15);
  EXPECT_EQ(Engine.Dir1OnlyBytes, 0);
}

// Table2 is the smaller one and lists B before A, so B is asked about first although Table1 starts
// with A. The two different answers show that each one lands on its own pair, at different indexes
// in the two tables. C has no partner and raises no question.
TEST_F(EnginePlanPairTest, SizeGuardQuestionsComeInTheOrderOfTheSmallerTable) {
  Fill(Window.Table1, {{"A", Later, 1}, {"B", Later, 1}, {"C", Later, 1}});
  Fill(Window.Table2, {{"B", Early, 100}, {"A", Early, 100}});
  // B is bypassed, A is not.
  User.OnMessageBox("Error", GuardQuestion("B").c_str()).Press(IDYES);
  User.OnMessageBox("Error", GuardQuestion("A").c_str()).Press(IDNO);
  PlanPair(Window);
  const std::vector<TShownWindow> boxes = BoxesShown(User);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, GuardQuestion("B"));
  EXPECT_EQ(boxes[1].Text, GuardQuestion("A"));
  EXPECT_EQ(Status1(0), FileStatus::Source);
  EXPECT_EQ(Status2(1), FileStatus::Target);
  EXPECT_EQ(Status1(1), FileStatus::Settled);
  EXPECT_EQ(Status2(0), FileStatus::Settled);
  EXPECT_EQ(Status1(2), FileStatus::Unmatched);
}

// Even with KoplOnly set, files without a partner are counted, 22 + 33 = 55 bytes for Dir2, and
// keep PlanEmpty at 0.
TEST_F(EnginePlanPairTest, FilesWithoutPartnerMakeThePlanNonEmptyInEveryMode) {
  Settings.Options.KoplOnly = 1;
  Fill(Window.Table1, {{"ONLY1", Early, 11}});
  Fill(Window.Table2, {{"ONLY2", Early, 22}, {"ONLY3", Early, 33}});
  PlanPair(Window);
  EXPECT_EQ(Status1(0), FileStatus::Unmatched);
  EXPECT_EQ(Engine.Dir1OnlyBytes, 11);
  EXPECT_EQ(Engine.Dir2OnlyBytes, 55);
  EXPECT_EQ(Engine.PlanEmpty, 0);
}

// Every total starts at 99 and the pair is identical, so a total that was not reset would still
// show 99. They are checked one by one because growths can be negative and could cancel out in a
// sum.
TEST_F(EnginePlanPairTest, TotalsStartAtZeroForEveryPlanning) {
  Engine.Dir1Growth = Engine.Dir2Growth = 99;
  Engine.Dir1Replaced = Engine.Dir2Replaced = Engine.Dir1OnlyBytes = Engine.Dir2OnlyBytes = 99;
  Fill(Window.Table1, {{"A", Early, 1}});
  Fill(Window.Table2, {{"A", Early, 1}});
  PlanPair(Window);
  EXPECT_EQ(Engine.Dir1Growth, 0);
  EXPECT_EQ(Engine.Dir2Growth, 0);
  EXPECT_EQ(Engine.Dir1Replaced, 0);
  EXPECT_EQ(Engine.Dir2Replaced, 0);
  EXPECT_EQ(Engine.Dir1OnlyBytes, 0);
  EXPECT_EQ(Engine.Dir2OnlyBytes, 0);
  EXPECT_EQ(Engine.PlanEmpty, 1);
}

// The counts are padded to three characters, and Table1's box comes first. The empty Table2 was
// created with room for one entry, yet reports 0, so the box shows Count and not the capacity.
TEST_F(EnginePlanPairTest, DebugModeShowsBothCounts) {
  Program.DebugMode = 1;
  Fill(Window.Table1, {{"A", Early, 1}});
  Fill(Window.Table2, {});
  User.OnMessageBox("NumberOfFiles1", "  1").Press(IDOK);
  User.OnMessageBox("NumberOfFiles2", "  0").Press(IDOK);
  PlanPair(Window);
  const std::vector<TShownWindow> boxes = BoxesShown(User);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Caption, "NumberOfFiles1");
  EXPECT_EQ(boxes[0].Text, "  1");
  EXPECT_EQ(boxes[1].Caption, "NumberOfFiles2");
  EXPECT_EQ(boxes[1].Text, "  0");
}

}  // namespace
