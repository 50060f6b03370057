// Deciding: the pairing of the two tables by name, the newer file of each pair, the size
// guard and the byte totals of the plan.
#pragma once

#include <cstdint>

struct TRunWindow;

// A packed DOS date and time taken apart.
struct TDateTimeRecord {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;  // always even
};
TDateTimeRecord UnpackTime(uint32_t packed);

// Sets every entry's status, the six totals and PlanEmpty from the tables. Reads no file;
// its only interaction is the size-guard question, one per pair that trips it.
void PlanPair(TRunWindow& window);
