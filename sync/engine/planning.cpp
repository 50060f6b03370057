// Deciding what a pair run will do, from the tables alone.
#include "sync/engine/planning.h"

#include <chrono>
#include <optional>

#include "shared/dialogservices.h"
#include "shared/textbuffer.h"
#include "sync/engine/enginestate.h"
#include "sync/engine/runwindow.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"

// Turns the two filled file tables into a plan without touching a file. PlanPair resets the totals
// in Engine, looks up each name of one table in the other and hands each match to PlanMatch, which
// compares the unpacked time stamps and marks the entries Settled, Source or Target. AddUnmatched
// then sums what is still Unmatched, so it has to come after the matching. Both steps clear
// PlanEmpty as soon as they find work; it stays 1 otherwise.
TDateTimeRecord UnpackTime(uint32_t packed) {
  TDateTimeRecord record;
  // Bits from the top: 7 for the year, 4 month, 5 day, 5 hour, 6 minute, 5 for half the seconds.
  // 0x206F73C5 gives 1996-03-15 14:30:10.
  record.Year = static_cast<uint16_t>(1980 + (packed >> 25));
  record.Month = static_cast<uint16_t>((packed >> 21) & 0x0F);
  record.Day = static_cast<uint16_t>((packed >> 16) & 0x1F);
  record.Hour = static_cast<uint16_t>((packed >> 11) & 0x1F);
  record.Minute = static_cast<uint16_t>((packed >> 5) & 0x3F);
  record.Second = static_cast<uint16_t>(2 * (packed & 0x1F));
  return record;
}

namespace {

// Negative when a is older than b, positive when newer, 0 when the stamps are equal.
int CompareStamps(const TDateTimeRecord& a, const TDateTimeRecord& b) {
  // Most significant field first: the loop returns at the first difference, so another order would
  // let a later month outweigh an earlier year.
  const uint16_t TDateTimeRecord::*fields[] = {
      &TDateTimeRecord::Year, &TDateTimeRecord::Month,  &TDateTimeRecord::Day,
      &TDateTimeRecord::Hour, &TDateTimeRecord::Minute, &TDateTimeRecord::Second};
  for (auto field : fields) {
    if (a.*field != b.*field) return a.*field < b.*field ? -1 : 1;
  }
  return 0;
}

// The stamp's fields as seconds of a calendar without time zones, so that stamps a whole
// number of hours apart are that many times 3600 apart on any days; nothing for a date or
// time that does not exist.
std::optional<int64_t> StampSeconds(const TDateTimeRecord& r) {
  using namespace std::chrono;
  const year_month_day date{year{r.Year}, month{r.Month}, day{r.Day}};
  if (!date.ok() || r.Hour > 23 || r.Minute > 59 || r.Second > 59) return std::nullopt;
  const int64_t days = sys_days{date}.time_since_epoch().count();
  return days * 86400 + r.Hour * 3600 + r.Minute * 60 + r.Second;
}

// FAT keeps local time, so a stick read in another time zone, or after a change to or from
// summer time, shows each of its files whole hours off. With IgnoreTimeShift set, two
// files of the same size whose stamps are a whole number of hours apart, at most that
// many, have the same date.
bool OnlyTheClockMoved(uint32_t stamp1, uint32_t stamp2, int64_t size1, int64_t size2) {
  const int64_t hours = Settings.Options.IgnoreTimeShift;
  if (hours < 1 || size1 != size2) return false;
  const std::optional<int64_t> seconds1 = StampSeconds(UnpackTime(stamp1));
  const std::optional<int64_t> seconds2 = StampSeconds(UnpackTime(stamp2));
  if (!seconds1 || !seconds2) return false;
  const int64_t apart = *seconds1 > *seconds2 ? *seconds1 - *seconds2 : *seconds2 - *seconds1;
  return apart % 3600 == 0 && apart <= hours * 3600;
}

void ShowCount(TTextBuffer& text, int16_t count, const char* caption) {
  text.Clear();
  text.AppendInt(count, 3);
  DebugMessage(text.Text(), caption);
}

// True when the user chose to leave a much smaller newer version alone.
bool BypassSmallerVersion(const char* name, int64_t newerSize, int64_t olderSize) {
  // Multiplying avoids a division by an empty file's size. For an old size of 1000, a new size of
  // 99 asks (990 < 1000) and 100 does not; two empty files do not ask either.
  if (newerSize * 10 >= olderSize) return false;
  TTextBuffer question(200);
  question.Append("The New Version Of The File ");
  question.Append(name);
  question.Append(" Is More Than A Factor Of 10 Smaller Than The Old Version Of The File.  ");
  question.Append("Do You Wish To ByPass This File Pair?");
  return MessageBox(nullptr, question.Text(), "Error", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void PlanMatch(TRunWindow& window, int16_t i1, int16_t i2) {
  TFileTable& t1 = window.Table1;
  TFileTable& t2 = window.Table2;
  const uint32_t stamp1 = *t1.Times->At(i1);
  const uint32_t stamp2 = *t2.Times->At(i2);
  const int64_t size1 = *t1.Sizes->At(i1);
  const int64_t size2 = *t2.Sizes->At(i2);
  int order = CompareStamps(UnpackTime(stamp1), UnpackTime(stamp2));
  if (order == 0 || OnlyTheClockMoved(stamp1, stamp2, size1, size2)) {
    *t1.Status->At(i1) = FileStatus::Settled;
    *t2.Status->At(i2) = FileStatus::Settled;
    return;
  }
  const bool dir1Newer = order > 0;
  const int64_t newerSize = dir1Newer ? size1 : size2;
  const int64_t olderSize = dir1Newer ? size2 : size1;
  if (BypassSmallerVersion(t1.Names->At(i1), newerSize, olderSize)) {
    *t1.Status->At(i1) = FileStatus::Settled;
    *t2.Status->At(i2) = FileStatus::Settled;
    return;
  }
  *t1.Status->At(i1) = dir1Newer ? FileStatus::Source : FileStatus::Target;
  *t2.Status->At(i2) = dir1Newer ? FileStatus::Target : FileStatus::Source;
  Engine.PlanEmpty = 0;
  if (dir1Newer) {
    Engine.Dir2Growth += newerSize - olderSize;
    Engine.Dir2Replaced += olderSize;
  } else {
    Engine.Dir1Growth += newerSize - olderSize;
    Engine.Dir1Replaced += olderSize;
  }
}

// An unmatched file of zero bytes adds nothing to the sum but still clears PlanEmpty.
int64_t AddUnmatched(TFileTable& table) {
  int64_t bytes = 0;
  for (int16_t i = 0; i < table.Count; ++i) {
    if (*table.Status->At(i) != FileStatus::Unmatched) continue;
    bytes += *table.Sizes->At(i);
    Engine.PlanEmpty = 0;
  }
  return bytes;
}

}  // namespace

void PlanPair(TRunWindow& window) {
  StartWaitCursor(window);
  Engine.Dir1Growth = Engine.Dir2Growth = 0;
  Engine.Dir1Replaced = Engine.Dir2Replaced = 0;
  Engine.Dir1OnlyBytes = Engine.Dir2OnlyBytes = 0;
  Engine.PlanEmpty = 1;
  if (Program.DebugMode == 1) {
    TTextBuffer text(250);
    ShowCount(text, window.Table1.Count, "NumberOfFiles1");
    ShowCount(text, window.Table2.Count, "NumberOfFiles2");
  }

  // Walking the smaller table only orders the size-guard questions; the pairs are the same.
  const bool walkTable2 = window.Table1.Count > window.Table2.Count;
  TFileTable& walked = walkTable2 ? window.Table2 : window.Table1;
  TFileTable& other = walkTable2 ? window.Table1 : window.Table2;
  for (int16_t i = 0; i < walked.Count; ++i) {
    int16_t j = FindName(other, walked.Names->At(i));
    if (j < 0) continue;
    if (walkTable2) {
      PlanMatch(window, j, i);
    } else {
      PlanMatch(window, i, j);
    }
  }

  Engine.Dir1OnlyBytes = AddUnmatched(window.Table1);
  Engine.Dir2OnlyBytes = AddUnmatched(window.Table2);
  EndWaitCursor(window);
}
