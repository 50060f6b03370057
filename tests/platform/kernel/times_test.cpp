// Packed DOS dates and times on host mtimes.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/dostime.h"
#include "kernel/fileservices.h"
#include "tests/support/files/testprefix.h"

namespace {

// Checks the conversion between host times and packed DOS stamps, first on bare values and then
// through files. Expected stamps are built with Packed, which puts the date in the high 16 bits
// and the time in the low 16, with seconds halved. It checks no ranges, so the tests can also
// build impossible dates with it. The conversion tests pin the zone to UTC because they compare
// against fixed epoch seconds. The file tests set a stamp on an open handle, close it, and read
// the stamp back through a new handle or the host's stat.
uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16) |
         static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}

// Local time is made UTC for the table, so that its rows name fixed instants.
class KernelUtcTimes : public ::testing::Test {
 protected:
  KernelUtcTimes() {
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* tz = getenv("TZ")) Saved = tz;
    setenv("TZ", "UTC", 1);
    // localtime_r need not look at TZ again by itself, so tzset makes the new zone take effect.
    tzset();
  }
  // Puts the zone back for later tests in the same process, among them the one that compares
  // against local time.
  ~KernelUtcTimes() override {
    if (Saved.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", Saved.c_str(), 1);
    }
    tzset();
  }
  // Empty when TZ was not set, which the destructor takes as the sign to unset it again.
  std::string Saved;
};

// The seconds field counts in twos: 1000000001 is 01:46:41, 41 / 2 gives 20, and the stamp reads
// 40. The year field has seven bits, so 1980 + 127 = 2107 is the last year it can hold.
TEST_F(KernelUtcTimes, PackDosStampCutsSecondsAndClampsYears) {
  struct TRow {
    int64_t Seconds;
    long Nanoseconds;
    uint32_t Stamp;
  } rows[] = {
      {315532800, 0, Packed(1980, 1, 1, 0, 0, 0)},
      {315532801, 999999999, Packed(1980, 1, 1, 0, 0, 0)},  // odd second cut to even
      {1000000001, 0, Packed(2001, 9, 9, 1, 46, 40)},
      {951782400, 0, Packed(2000, 2, 29, 0, 0, 0)},
      {0, 0, Packed(1980, 1, 1, 0, 0, 0)},                // 1970 clamps up
      {4354819199, 0, Packed(2107, 12, 31, 23, 59, 58)},  // last second of 2107
      {4354819200, 0, Packed(2107, 12, 31, 23, 59, 58)},  // 2108 clamps down
      {-86400, 0, Packed(1980, 1, 1, 0, 0, 0)},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    timespec time{static_cast<time_t>(rows[i].Seconds), rows[i].Nanoseconds};
    EXPECT_EQ(PackDosStamp(time), rows[i].Stamp) << "row " << i;
  }
}

TEST_F(KernelUtcTimes, UnpackRefusesImpossibleStamps) {
  timespec time{};
  EXPECT_TRUE(UnpackDosStamp(Packed(2024, 2, 29, 12, 0, 2), time));
  // 2024-02-29 12:00:02 in UTC; the leap day is accepted here, while the same day in 2023 is
  // refused below.
  EXPECT_EQ(time.tv_sec, 1709208002);
  // Zero has month 0 and day 0. Month 13, hour 24 and minute 60 still fit their bit fields, so
  // only a check of the values can refuse them.
  uint32_t bad[] = {0, Packed(2023, 2, 29, 0, 0, 0), Packed(2024, 13, 1, 0, 0, 0),
                    Packed(2024, 1, 1, 24, 0, 0), Packed(2024, 1, 1, 0, 60, 0)};
  for (size_t i = 0; i < std::size(bad); ++i) {
    EXPECT_FALSE(UnpackDosStamp(bad[i], time)) << "row " << i;
  }
}

class KernelTimesTest : public TPrefixTest {
 protected:
  // Opens the file anew, so the stamp comes from the closed file and not from a handle that still
  // has one pending. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  uint32_t StampOf(const char* path) {
    THandle handle = InvalidHandle;
    uint32_t stamp = 0;
    EXPECT_EQ(Kernel().Files().FileOpen(path, OpenMode::ReadOnly, handle), DosError::None);
    EXPECT_EQ(Kernel().Files().GetFTime(handle, stamp), DosError::None);
    Kernel().Files().FileClose(handle);
    return stamp;
  }
};

TEST_F(KernelTimesTest, StampWrittenAndReadBackIsTheSame) {
  // The rows include both ends of the DOS range and, read as UTC, the first second beyond a signed
  // 32-bit time. All seconds are even, since an odd one could not come back unchanged.
  const uint32_t stamps[] = {Packed(1980, 1, 1, 0, 0, 0), Packed(1994, 6, 15, 13, 37, 58),
                             Packed(2038, 1, 19, 3, 14, 8), Packed(2107, 12, 31, 23, 59, 58)};
  for (size_t i = 0; i < std::size(stamps); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    THandle handle = InvalidHandle;
    ASSERT_EQ(Kernel().Files().FileCreate("C:\\STAMP.TXT", handle), DosError::None);
    ASSERT_EQ(Kernel().Files().SetFTime(handle, stamps[i]), DosError::None);
    // The stamp holds although the write comes after it.
    uint32_t done = 0;
    Kernel().Files().BlockWrite(handle, "data", 4, done);
    ASSERT_EQ(Kernel().Files().FileClose(handle), DosError::None);
    EXPECT_EQ(StampOf("C:\\STAMP.TXT"), stamps[i]);
    TSearchRec rec;
    ASSERT_EQ(FindFirst("C:\\STAMP.TXT", 0, rec), DosError::None);
    // The directory search must report the same stamp as an open handle does.
    EXPECT_EQ(rec.Time, stamps[i]);
  }
}

TEST_F(KernelTimesTest, StampOnAFileOpenedForWritingIsAppliedAtClose) {
  WriteHostFile(HostFile('C', "INPLACE.TXT"), "abc");
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\INPLACE.TXT", OpenMode::ReadWrite, handle),
            DosError::None);
  uint32_t stamp = Packed(1999, 12, 31, 23, 59, 58);
  ASSERT_EQ(Kernel().Files().SetFTime(handle, stamp), DosError::None);
  uint32_t done = 0;
  Kernel().Files().BlockWrite(handle, "X", 1, done);
  uint32_t pending = 0;
  // While the file is open, the handle reports the stamp it was given, even though a write has
  // followed.
  EXPECT_EQ(Kernel().Files().GetFTime(handle, pending), DosError::None);
  EXPECT_EQ(pending, stamp);
  ASSERT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  EXPECT_EQ(StampOf("C:\\INPLACE.TXT"), stamp);
}

TEST_F(KernelTimesTest, CopyFTimeGivesTheExactHostTime) {
  // A DOS stamp has no room for the nanoseconds, so a copy that went through one would fail the
  // last check.
  timespec exact{1234567890, 123456789};
  WriteHostFile(HostFile('C', "SOURCE.TXT"), "s", 0644, exact);
  THandle source = InvalidHandle, dest = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\SOURCE.TXT", OpenMode::ReadOnly, source),
            DosError::None);
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\COPY.TXT", dest), DosError::None);
  int64_t copied = 0;
  ASSERT_EQ(Kernel().Files().CopyFileData(source, dest, copied), DosError::None);
  ASSERT_EQ(Kernel().Files().CopyFTime(source, dest), DosError::None);
  // The copy is closed before stat looks at it, because a stamp is applied at close.
  ASSERT_EQ(Kernel().Files().FileClose(dest), DosError::None);
  Kernel().Files().FileClose(source);
  struct stat status {};
  ASSERT_EQ(stat(HostFile('C', "COPY.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, exact.tv_sec);
  EXPECT_EQ(status.st_mtim.tv_nsec, exact.tv_nsec);
}

TEST_F(KernelTimesTest, ImpossibleStampIsRefused) {
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\BAD.TXT", handle), DosError::None);
  EXPECT_EQ(Kernel().Files().SetFTime(handle, Packed(2023, 2, 30, 0, 0, 0)),
            DosError::InvalidFunction);
  // The date is valid here, so the handle alone causes the error.
  EXPECT_EQ(Kernel().Files().SetFTime(InvalidHandle, Packed(2023, 2, 3, 0, 0, 0)),
            DosError::InvalidHandle);
  Kernel().Files().FileAbandon(handle);
}

TEST_F(KernelTimesTest, TodayComesFromTheLocalClock) {
  time_t before = time(nullptr);
  TDosDate date = Kernel().Drives().GetDate();
  TDosTime now = Kernel().Drives().GetTime();
  tm local{};
  localtime_r(&before, &local);
  // A midnight between the two reads would make the day differ; the hour check allows it.
  if (local.tm_hour == 23 && now.Hour == 0) GTEST_SKIP() << "midnight passed";
  // The tm structure counts years from 1900 and months from 0; its weekday, with Sunday as 0, is
  // compared as it stands.
  EXPECT_EQ(date.Year, local.tm_year + 1900);
  EXPECT_EQ(date.Month, local.tm_mon + 1);
  EXPECT_EQ(date.Day, local.tm_mday);
  EXPECT_EQ(date.DayOfWeek, local.tm_wday);
  EXPECT_LT(now.Hundredths, 100);
  EXPECT_LT(now.Second, 60);
}

}  // namespace
