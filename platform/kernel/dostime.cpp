// Packed DOS date and time from and to host times, in local time.
#include "dostime.h"

namespace {

// Converts between host times and 32-bit DOS stamps, both read as local time. Packing clamps years
// outside the range that seven bits can hold, while unpacking refuses fields that form no real
// date or time.
constexpr int FirstYear = 1980;
constexpr int LastYear = 2107;

uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = static_cast<uint32_t>(((year - FirstYear) << 9) | (month << 5) | day);
  // Halving drops odd seconds, so 59 is stored as 29 and comes back as 58.
  uint32_t timeOfDay = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | timeOfDay;
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

uint32_t PackDosStamp(const timespec& time) {
  tm local{};
  time_t seconds = time.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) return Pack(FirstYear, 1, 1, 0, 0, 0);
  int year = local.tm_year + 1900;
  if (year < FirstYear) return Pack(FirstYear, 1, 1, 0, 0, 0);
  if (year > LastYear) return Pack(LastYear, 12, 31, 23, 59, 58);
  // A leap second (tm_sec 60) still packs into the last even second of the minute.
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return Pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second);
}

bool UnpackDosStamp(uint32_t stamp, timespec& time) {
  uint32_t date = stamp >> 16;
  int year = FirstYear + static_cast<int>(date >> 9);
  // The bit fields can hold more than a calendar allows, such as month 15 or second 62, so they
  // are checked before use.
  int month = static_cast<int>((date >> 5) & 0x0F);
  int day = static_cast<int>(date & 0x1F);
  int hour = static_cast<int>((stamp >> 11) & 0x1F);
  int minute = static_cast<int>((stamp >> 5) & 0x3F);
  int second = static_cast<int>(stamp & 0x1F) * 2;
  // The month has to be checked first, because DaysInMonth uses it as an array index.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value makes mktime work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  time_t seconds = mktime(&local);
  // No stamp from 1980 on stands for the second before the epoch, so -1 can only mean failure
  // here.
  if (seconds == static_cast<time_t>(-1)) return false;
  time.tv_sec = seconds;
  time.tv_nsec = 0;
  return true;
}
