// A settings file made from the input, read and written through the kernel's public calls.
// Input: one byte of choices, then section, key and value ended by a zero byte each, then
// the file's content (which may hold zero bytes of its own).
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/codepage.h"
#include "kernel/hostfiles.h"
#include "kernel/fileservices.h"

namespace {

std::string TemporaryRoot;

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// The temporary folder goes when the run ends normally; a crash leaves it for a look.
void RemoveTemporaryRoot() {
  if (!TemporaryRoot.empty()) nftw(TemporaryRoot.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

constexpr char Sentinel = '\x5A';
constexpr char IniName[] = "FUZZ.INI";

struct TWorld {
  std::unique_ptr<THostKernel> Services;
  std::string IniHostPath;
};

// One prefix for the whole process: making one per input would spend the run on set-up.
TWorld& World() {
  static TWorld* world = [] {
    char root[] = "/tmp/koplmate-fuzz-profile-XXXXXX";
    if (mkdtemp(root) == nullptr) __builtin_trap();
    TemporaryRoot = root;
    atexit(RemoveTemporaryRoot);
    auto* made = new TWorld;
    THostSetup setup;
    setup.Prefix = std::string(root) + "/prefix";
    setup.HomeDirectory = std::string(root) + "/home";
    setup.RuntimeDirectory = std::string(root) + "/runtime";
    // An empty mount table: no volume of the machine becomes a drive the fuzzer writes to.
    setup.Volumes.MountTable = "/dev/null";
    setup.InitialDirectory = root;
    made->Services = CreateHostKernel(CompleteHostSetup(setup));
    SetKernel(*made->Services);
    if (made->Services->HostPath("C:\\WINDOWS\\FUZZ.INI", made->IniHostPath) != DosError::None) {
      __builtin_trap();
    }
    return made;
  }();
  return *world;
}

void WriteFile(const std::string& path, const std::string& content) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) __builtin_trap();
  if (!content.empty() && fwrite(content.data(), 1, content.size(), file) != content.size()) {
    __builtin_trap();
  }
  fclose(file);
}

std::string ReadFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) __builtin_trap();
  std::string content;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  fclose(file);
  return content;
}

// Lines with their line ends (CR LF, LF or a lone CR); the last one may lack its end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      end = text.size();
    } else {
      end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    }
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool EndsALine(char c) { return c == '\n' || c == '\r'; }

// A line kept from before; the file's last line may have gained the line end that a line
// put after it needs.
bool Kept(const std::string& before, const std::string& after, bool lastUnended) {
  if (before == after) return true;
  if (!lastUnended || after.compare(0, before.size(), before) != 0) return false;
  std::string added = after.substr(before.size());
  return added == "\n" || added == "\r\n" || added == "\r";
}

constexpr std::string_view Mark = "\xEF\xBB\xBF";

// The text after a byte-order mark at its start.
std::string Body(const std::string& text) {
  return text.compare(0, Mark.size(), Mark) == 0 ? text.substr(Mark.size()) : text;
}

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A read with the buffer's end guarded: the count stays below the size and nothing is
// written past the terminating zero.
std::string Read(const char* section, const char* key, uint16_t size) {
  std::vector<char> buffer(size + 8u, Sentinel);
  int16_t count = GetPrivateProfileString(section, key, "dflt", buffer.data(), size, IniName);
  if (count < 0 || count >= size) __builtin_trap();
  if (buffer[count] != '\0') __builtin_trap();
  for (size_t i = size; i < buffer.size(); ++i) {
    if (buffer[i] != Sentinel) __builtin_trap();
  }
  return std::string(buffer.data(), static_cast<size_t>(count));
}

// A name list (section null: the sections) holds no empty name, which would end a
// caller's walk, and every key name in it finds its key.
void CheckNameList(const char* section) {
  std::string list = Read(section, nullptr, 512);
  if (!list.empty() && list.size() < 510 && list.back() != '\0') __builtin_trap();
  if (list.size() >= 510) return;  // cut to the buffer
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find('\0', start);
    if (end == start) __builtin_trap();
    std::string name = list.substr(start, end - start);
    start = end + 1;
    if (section == nullptr) continue;  // an empty section reads as a missing one
    char first[8], second[8];
    GetPrivateProfileString(section, name.c_str(), "\x01", first, sizeof first, IniName);
    GetPrivateProfileString(section, name.c_str(), "\x02", second, sizeof second, IniName);
    if (strcmp(first, "\x01") == 0 && strcmp(second, "\x02") == 0) __builtin_trap();
  }
}

bool NextField(const uint8_t*& data, size_t& size, std::string& field) {
  const void* zero = memchr(data, 0, size);
  if (zero == nullptr) return false;
  size_t length = static_cast<const uint8_t*>(zero) - data;
  field.assign(reinterpret_cast<const char*>(data), length);
  data += length + 1;
  size -= length + 1;
  return true;
}

// The bytes reading trims from both ends of a value.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Whether a value reads back as written: reading trims blanks and one pair of double or
// single quotes, and a value is cut to the read buffer.
bool ReadsBackVerbatim(const std::string& value) {
  if (value.empty()) return true;
  if (IsBlank(value.front()) || IsBlank(value.back())) return false;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return false;
  }
  return value.size() < 255;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWorld& world = World();
  if (size < 1) return 0;
  uint8_t choices = data[0];
  ++data;
  --size;
  std::string section, key, value;
  if (!NextField(data, size, section) || !NextField(data, size, key) ||
      !NextField(data, size, value)) {
    return 0;
  }
  std::string before(reinterpret_cast<const char*>(data), size);
  WriteFile(world.IniHostPath, before);

  uint16_t readSize = static_cast<uint16_t>(1 + (choices & 0x0F) * 17);
  Read(section.c_str(), key.c_str(), readSize);
  Read(section.c_str(), nullptr, readSize);
  Read(nullptr, nullptr, readSize);
  CheckNameList(section.c_str());
  CheckNameList(nullptr);
  GetPrivateProfileInt(section.c_str(), key.c_str(), -7, IniName);

  enum { SetKey, RemoveKey, RemoveSection, NoWrite };
  int op = (choices >> 4) & 3;
  if (op == NoWrite) return 0;
  const char* keyArg = op == RemoveSection ? nullptr : key.c_str();
  const char* valueArg = op == SetKey ? value.c_str() : nullptr;
  int written = WritePrivateProfileString(section.c_str(), keyArg, valueArg, IniName);
  std::string after = ReadFile(world.IniHostPath);
  if (!written) {
    if (after != before) __builtin_trap();
    return 0;
  }

  // The file keeps its form: a byte-order mark stays, a UTF-8 file stays valid UTF-8,
  // and any other file does not turn into UTF-8 that would read as other text. A file
  // that had no line end gets CR LF.
  bool marked = before.compare(0, Mark.size(), Mark) == 0;
  if (marked != (after.compare(0, Mark.size(), Mark) == 0)) __builtin_trap();
  std::string oldBody = Body(before), newBody = Body(after);
  if (IsValidUtf8(oldBody) && !IsValidUtf8(newBody)) __builtin_trap();
  if (!IsValidUtf8(oldBody) && IsValidUtf8(newBody) && !IsAscii(newBody)) __builtin_trap();
  if (oldBody.find_first_of("\r\n") == std::string::npos) {
    for (size_t i = 0; i < newBody.size(); ++i) {
      if (newBody[i] == '\n' && (i == 0 || newBody[i - 1] != '\r')) __builtin_trap();
      if (newBody[i] == '\r' && newBody.compare(i, 2, "\r\n") != 0) __builtin_trap();
    }
  }

  // The file still parses: every list and the key itself read without fault.
  CheckNameList(nullptr);
  CheckNameList(section.c_str());
  std::string readBack = Read(section.c_str(), key.c_str(), 512);
  if (op == RemoveSection) {
    // Every section of that name goes, so the key has no value left.
    if (readBack != "dflt") __builtin_trap();
    return 0;
  }
  if (op == RemoveKey) return 0;
  if (ReadsBackVerbatim(value) && readBack != value) __builtin_trap();

  // Every line but the one replaced stays byte for byte: the lines before and after the
  // change agree with the old file, at most one old line (the key's) is replaced, and at
  // most a blank line, a section header and the key line are added.
  std::vector<std::string> oldLines = Lines(oldBody), newLines = Lines(newBody);
  bool lastUnended = !oldBody.empty() && !EndsALine(oldBody.back());
  size_t prefix = 0;
  while (prefix < oldLines.size() && prefix < newLines.size() &&
         Kept(oldLines[prefix], newLines[prefix],
              lastUnended && prefix + 1 == oldLines.size())) {
    ++prefix;
  }
  size_t suffix = 0;
  while (suffix < oldLines.size() - prefix && suffix < newLines.size() - prefix &&
         oldLines[oldLines.size() - 1 - suffix] == newLines[newLines.size() - 1 - suffix]) {
    ++suffix;
  }
  size_t oldMiddle = oldLines.size() - prefix - suffix;
  size_t newMiddle = newLines.size() - prefix - suffix;
  if (oldMiddle > 1) __builtin_trap();
  if (oldMiddle == 1 && newMiddle != 1) __builtin_trap();
  if (newMiddle > 3) __builtin_trap();
  return 0;
}
