// Extension and file-name lists parsed from any text, then used by the file filter.
// Input: one byte choosing the four list flags, then the extension text and the file-name
// text ended by a zero byte each, then names to filter, one a line.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sync/engine/filetables.h"
#include "sync/settings/options.h"

namespace {

// The count is within the limit and every entry fits its width and ends with its zero.
template <size_t Rows, size_t Width>
void CheckList(const char (&list)[Rows][Width], int16_t count) {
  if (count < 0 || count > static_cast<int16_t>(Rows)) __builtin_trap();
  for (size_t i = 0; i < Rows; ++i) {
    if (memchr(list[i], '\0', Width) == nullptr) __builtin_trap();
  }
}

std::string Field(const uint8_t*& data, size_t& size, size_t limit) {
  const void* zero = memchr(data, 0, size);
  size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
  std::string field(reinterpret_cast<const char*>(data), length);
  size_t used = zero ? length + 1 : length;
  data += used;
  size -= used;
  return field.substr(0, limit);
}

// The entries are the text's comma-separated pieces in order, each cut to the width, and
// there are as many as the text has pieces up to the limit.
void CheckEntries(const std::string& text, int limit, int width, const char* entries,
                  int16_t count) {
  if (count < 0 || count > limit) __builtin_trap();
  std::vector<std::string> pieces;
  if (!text.empty()) {
    size_t start = 0;
    while (true) {
      size_t comma = text.find(',', start);
      pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                      : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (count != static_cast<int16_t>(std::min<size_t>(pieces.size(), limit))) __builtin_trap();
  for (int i = 0; i < count; ++i) {
    const char* entry = entries + i * (width + 1);
    if (memchr(entry, '\0', width + 1) == nullptr) __builtin_trap();
    if (entry != pieces[i].substr(0, width)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t flags = data[0];
  ++data;
  --size;
  Settings = {};
  std::string ext = Field(data, size, ExtStringLength);
  std::string files = Field(data, size, FileStringLength);
  TOptions& options = Settings.Options;
  memcpy(options.ExtString, ext.c_str(), ext.size() + 1);
  memcpy(options.FileString, files.c_str(), files.size() + 1);
  options.Incl = flags & 1;
  options.Excl = (flags >> 1) & 1;
  options.InclFile = (flags >> 2) & 1;
  options.ExclFile = (flags >> 3) & 1;

  // The parser alone, with its limits and widths, on both texts.
  char extEntries[MaxExtEntries][ExtEntryWidth + 1];
  memset(extEntries, '\x5A', sizeof extEntries);
  int16_t extCount = ParseNameLists(ext.c_str(), MaxExtEntries, ExtEntryWidth, &extEntries[0][0]);
  CheckEntries(ext, MaxExtEntries, ExtEntryWidth, &extEntries[0][0], extCount);
  char fileEntries[MaxFileEntries][FileEntryWidth + 1];
  memset(fileEntries, '\x5A', sizeof fileEntries);
  int16_t fileCount =
      ParseNameLists(files.c_str(), MaxFileEntries, FileEntryWidth, &fileEntries[0][0]);
  CheckEntries(files, MaxFileEntries, FileEntryWidth, &fileEntries[0][0], fileCount);

  RebuildNameLists();
  CheckList(Settings.ExtList, Settings.ExtCount);
  CheckList(Settings.FileList, Settings.FileCount);

  if (PassesFilter("OPTIONS.UPD") != 0) __builtin_trap();
  if (PassesFilter("options.upd") != 0) __builtin_trap();
  std::string names(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find('\n', start);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(start, std::min<size_t>(end - start, 12));
    int16_t passes = PassesFilter(name.c_str());
    if (passes != 0 && passes != 1) __builtin_trap();
    start = end + 1;
  }
  return 0;
}
