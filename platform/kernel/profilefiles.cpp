// Settings files: finding, reading and writing the private profiles and WIN.INI through the
// files and directories of the kernel in force.
#include <algorithm>
#include <cstring>

#include "kernel/fileservices.h"
#include "hostkernel.h"
#include "profile.h"

namespace {

int16_t CopyText(const std::string& text, char* buffer, uint16_t size) {
  size_t count = std::min<size_t>(text.size(), size - 1u);
  memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int16_t>(count);
}

// Names each ended by a zero and the list by one more; when the buffer is too small the
// last name is cut and followed by two zeros, and the count is size - 2.
int16_t CopyNameList(const std::vector<std::string>& names, char* buffer, uint16_t size) {
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list += '\0';
  }
  if (list.size() + 1 <= size) {
    memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<int16_t>(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  memcpy(buffer, list.data(), size - 2u);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return static_cast<int16_t>(size - 2);
}

std::string TrimmedDefault(const char* defaultValue) {
  std::string value = defaultValue != nullptr ? defaultValue : "";
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  return value;
}

// The DOS path of a settings file; empty for none.
std::string SettingsPath(const char* file) {
  if (file == nullptr || *file == '\0') return {};
  if (strpbrk(file, "\\/:") != nullptr) return file;
  return std::string(WindowsDirectory) + "\\" + file;
}

// The whole of a file opened for reading, which is closed after; none when a read fails.
std::optional<std::string> ReadOpenFile(TFiles& files, THandle handle) {
  std::string text;
  char buffer[16384];
  for (;;) {
    uint32_t done = 0;
    if (files.BlockRead(handle, buffer, sizeof buffer, done) != DosError::None) {
      files.FileClose(handle);
      return std::nullopt;
    }
    if (done == 0) break;
    text.append(buffer, done);
  }
  files.FileClose(handle);
  return text;
}

}  // namespace

std::optional<std::string> ReadSettingsFile(const char* file) {
  const std::string path = SettingsPath(file);
  if (path.empty()) return std::nullopt;
  TFiles& files = Kernel().Files();
  THandle handle = InvalidHandle;
  if (files.FileOpen(path.c_str(), OpenMode::ReadOnly, handle) != DosError::None) {
    return std::nullopt;
  }
  return ReadOpenFile(files, handle);
}

int16_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                char* buffer, uint16_t size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  TProfileText profile(ReadSettingsFile(file).value_or(std::string()));
  if (section == nullptr) return CopyNameList(profile.SectionNames(), buffer, size);
  if (key == nullptr) return CopyNameList(profile.KeyNames(section), buffer, size);
  std::optional<std::string> value = profile.Value(section, key);
  return CopyText(value ? *value : TrimmedDefault(defaultValue), buffer, size);
}

int16_t GetPrivateProfileInt(const char* section, const char* key, int16_t defaultValue,
                             const char* file) {
  if (section == nullptr || key == nullptr) return defaultValue;
  std::optional<std::string> text = ReadSettingsFile(file);
  if (!text) return defaultValue;
  std::optional<std::string> value = TProfileText(*text).Value(section, key);
  return value ? ProfileInteger(*value) : defaultValue;
}

int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* file) {
  // With nothing named there is nothing to flush: files are written at every call.
  if (section == nullptr) return key == nullptr && value == nullptr ? 1 : 0;
  if (!IsWritableSectionName(section)) return 0;
  if (key != nullptr && !IsWritableKeyName(key)) return 0;
  if (value != nullptr && !IsWritableValue(value)) return 0;
  const std::string path = SettingsPath(file);
  if (path.empty()) return 0;
  const TKernel kernel = Kernel();
  TFiles& files = kernel.Files();
  // Only a missing file is made; anything else that cannot be read (a folder, a link, a
  // special file, a path that leads nowhere) is left alone, and so is a read-only file.
  THandle handle = InvalidHandle;
  const TDosError opened = files.FileOpen(path.c_str(), OpenMode::ReadOnly, handle);
  if (opened != DosError::None && opened != DosError::FileNotFound) return 0;
  const bool exists = opened == DosError::None;
  std::string old;
  if (exists) {
    std::optional<std::string> text = ReadOpenFile(files, handle);
    if (!text) return 0;
    old = std::move(*text);
    uint16_t attr = 0;
    if (kernel.Directories().GetFAttr(path.c_str(), attr) != DosError::None) return 0;
    if ((attr & faReadOnly) != 0) return 0;
  }
  TProfileText profile(old);
  if (key == nullptr) {
    profile.RemoveSection(section);
  } else if (value == nullptr) {
    profile.RemoveKey(section, key);
  } else {
    profile.SetValue(section, key, value);
  }
  std::string text = profile.Text();
  if (text == old && (exists || key == nullptr || value == nullptr)) return 1;
  if (!profile.KeepsItsForm()) return 0;
  if (files.FileCreate(path.c_str(), handle, TDurability::Flushed) != DosError::None) return 0;
  size_t written = 0;
  while (written < text.size()) {
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(text.size() - written, 1u << 20));
    uint32_t done = 0;
    if (files.BlockWrite(handle, text.data() + written, count, done) != DosError::None ||
        done != count) {
      files.FileAbandon(handle);
      return 0;
    }
    written += done;
  }
  return files.FileClose(handle) == DosError::None ? 1 : 0;
}

int16_t GetProfileString(const char* section, const char* key, const char* defaultValue,
                         char* buffer, uint16_t size) {
  return GetPrivateProfileString(section, key, defaultValue, buffer, size, "WIN.INI");
}

int16_t GetProfileInt(const char* section, const char* key, int16_t defaultValue) {
  return GetPrivateProfileInt(section, key, defaultValue, "WIN.INI");
}
