// The two file tables of a pair run, the name filter and the loader that fills the tables
// from the two directories.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>

#include "shared/dialogservices.h"
#include "sync/engine/enginestate.h"
#include "sync/engine/fixedarrays.h"
#include "sync/engine/waitcursor.h"

// Status codes of a table entry, written by planning and read by the pair run.
namespace FileStatus {
constexpr uint16_t Unmatched = 0;
constexpr uint16_t Source = 1;
constexpr uint16_t Target = 2;
constexpr uint16_t Settled = 3;
}  // namespace FileStatus

constexpr int16_t MaxTableFiles = 300;

// Entry i is element i of each of the four arrays; entries keep the order of the search.
struct TFileTable {
  int16_t Count = 0;
  // The element count the arrays were made with; no entry is ever stored beyond it.
  int16_t Capacity = 0;
  std::unique_ptr<TNameArray> Names;
  std::unique_ptr<TLongArray> Times;
  std::unique_ptr<TSizeArray> Sizes;
  std::unique_ptr<TWordArray> Status;
  // Entries whose name the backups of this run renamed away or gave to another file: what
  // stands at such a name is no longer what the listing read.
  std::bitset<MaxTableFiles> Changed;

  // Makes the four arrays with count elements each, in the order Names, Times, Sizes,
  // Status; false when any of them could not have its block (each such one has shown the
  // memory message and set AbortPair).
  bool Create(int16_t count);
  bool Complete() const;
  // Done on every array that was made; the table is empty afterwards.
  void Release();
};

// Names compare without regard to case (only a to z count as A to Z), as the two
// directories may spell one file differently.
bool SameFileName(const char* a, const char* b);
// The index of the table's entry of that name, -1 when it has none.
int16_t FindName(TFileTable& table, const char* name);

// 1 when a file of that name takes part under the extension and file-name lists in force,
// 0 when not. OPTIONS.UPD never takes part.
int16_t PassesFilter(const char* name);

// Checks both directories of Path1 and Path2, counts them and reads them into the tables.
// On return either AbortPair is 0 and both tables are complete, or AbortPair is 1 (after
// its message) and the pair must not be run. The wait cursor is on the whole time; owner
// owns the message about too many files.
void LoadFileTables(HWND owner, TCursorFields& cursor, TFileTable& table1, TFileTable& table2);

// Dir, a backslash unless dir is a root such as c:\ (3 characters or fewer), and tail.
void JoinDirPath(char (&dest)[FilePathSize], const char* dir, const char* tail);
