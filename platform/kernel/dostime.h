// Packed DOS date and time from and to host times, in local time.
#pragma once

#include <cstdint>
#include <ctime>

// Date in the high word (years since 1980, month, day), time in the low word (hours,
// minutes, seconds / 2). Years before 1980 give 1980-01-01 00:00:00, years after 2107
// give 2107-12-31 23:59:58.
uint32_t PackDosStamp(const timespec& time);

// The host time of a packed stamp; false when the stamp names no valid date or time.
bool UnpackDosStamp(uint32_t stamp, timespec& time);
