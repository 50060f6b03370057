// The clock: the host's local date and time as DOS gives them.
#include <ctime>

#include "dostime.h"
#include "hostkernel.h"

// Both calls read the host clock afresh and undo the offsets of the C library's tm: a tm_year of
// 95 gives 1995, and a tm_mon of 0 gives month 1.
TDosDate THostFileServices::GetDate() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  TDosDate date;
  date.Year = static_cast<uint16_t>(local.tm_year + 1900);
  date.Month = static_cast<uint16_t>(local.tm_mon + 1);
  date.Day = static_cast<uint16_t>(local.tm_mday);
  date.DayOfWeek = static_cast<uint16_t>(local.tm_wday);
  return date;
}

TDosTime THostFileServices::GetTime() {
  timespec now = HostNow();
  tm local{};
  localtime_r(&now.tv_sec, &local);
  TDosTime time;
  time.Hour = static_cast<uint16_t>(local.tm_hour);
  time.Minute = static_cast<uint16_t>(local.tm_min);
  // A leap second can make tm_sec 60, which is held at 59.
  time.Second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time.Hundredths = static_cast<uint16_t>(now.tv_nsec / 10'000'000);
  return time;
}
