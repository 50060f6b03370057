// Settings files: finding, reading and writing the private profiles and WIN.INI.
#include "platform/kernel/hostservices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel/profile.h"
#include "platform/kernel/hostshared.h"

namespace {

constexpr const char* WindowsDirectory = "C:\\WINDOWS";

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

}  // namespace

uint16_t THostFileServices::GetWindowsDirectory(char* buffer, uint16_t size) {
  size_t length = strlen(WindowsDirectory);
  if (buffer == nullptr || size <= length) return 0;
  if (!Drives.OpenRoot('C').Valid()) return 0;
  memcpy(buffer, WindowsDirectory, length + 1);
  return static_cast<uint16_t>(length);
}

TDosError THostFileServices::ResolveProfile(const char* file, TDosTarget& target) {
  if (file == nullptr || *file == '\0') return DosError::FileNotFound;
  std::string path = file;
  if (strpbrk(file, "\\/:") == nullptr) path = std::string(WindowsDirectory) + "\\" + file;
  return LookUpSeeingHeld(target, [&] { return View.Resolve(path.c_str(), target); });
}

std::optional<std::string> THostFileServices::ReadWholeFile(const TDosTarget& target) {
  TFd fd(openat(target.Dir.Get(), target.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  std::string text;
  if (!ReadToEnd(fd.Get(), text)) return std::nullopt;
  return text;
}

std::optional<std::string> THostFileServices::ReadProfile(const char* file) {
  TDosTarget target;
  if (ResolveProfile(file, target) != DosError::None || !IsRegular(target)) return std::nullopt;
  return ReadWholeFile(target);
}

int16_t THostFileServices::GetPrivateProfileString(const char* section, const char* key,
                                                   const char* defaultValue, char* buffer,
                                                   uint16_t size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  TProfileText profile(ReadProfile(file).value_or(std::string()));
  if (section == nullptr) return CopyNameList(profile.SectionNames(), buffer, size);
  if (key == nullptr) return CopyNameList(profile.KeyNames(section), buffer, size);
  std::optional<std::string> value = profile.Value(section, key);
  return CopyText(value ? *value : TrimmedDefault(defaultValue), buffer, size);
}

int16_t THostFileServices::GetPrivateProfileInt(const char* section, const char* key,
                                                int16_t defaultValue, const char* file) {
  if (section == nullptr || key == nullptr) return defaultValue;
  std::optional<std::string> text = ReadProfile(file);
  if (!text) return defaultValue;
  std::optional<std::string> value = TProfileText(*text).Value(section, key);
  return value ? ProfileInteger(*value) : defaultValue;
}

int THostFileServices::WritePrivateProfileString(const char* section, const char* key,
                                                 const char* value, const char* file) {
  // With nothing named there is nothing to flush: files are written at every call.
  if (section == nullptr) return key == nullptr && value == nullptr ? 1 : 0;
  if (!IsWritableSectionName(section)) return 0;
  if (key != nullptr && !IsWritableKeyName(key)) return 0;
  if (value != nullptr && !IsWritableValue(value)) return 0;
  TDosTarget target;
  if (ResolveProfile(file, target) != DosError::None || target.IsRoot()) return 0;
  if (target.Exists && (!IsRegular(target) || IsReadOnly(target.Status))) return 0;
  std::string old;
  if (target.Exists) {
    std::optional<std::string> text = ReadWholeFile(target);
    if (!text) return 0;
    old = std::move(*text);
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
  if (text == old && (target.Exists || key == nullptr || value == nullptr)) return 1;
  if (!profile.KeepsItsForm()) return 0;
  TOpenFile temp;
  if (CreateTemporary(target, temp.File, temp.TempName) != DosError::None) return 0;
  size_t done = 0;
  if (WriteAll(temp.File.Get(), text.data(), text.size(), done) != DosError::None) {
    temp.File = TFd();
    unlinkat(target.Dir.Get(), temp.TempName.c_str(), 0);
    return 0;
  }
  temp.Created = true;
  temp.FinalName = target.Name;
  temp.Dir = std::make_shared<TFd>(std::move(target.Dir));
  temp.Drive = target.Drive;
  temp.DirDevice = target.DirStatus.st_dev;
  temp.DirInode = target.DirStatus.st_ino;
  return PutInPlace(temp, TDurability::Flushed) == DosError::None ? 1 : 0;
}

int16_t THostFileServices::GetProfileString(const char* section, const char* key,
                                            const char* defaultValue, char* buffer, uint16_t size) {
  return GetPrivateProfileString(section, key, defaultValue, buffer, size, "WIN.INI");
}

int16_t THostFileServices::GetProfileInt(const char* section, const char* key,
                                         int16_t defaultValue) {
  return GetPrivateProfileInt(section, key, defaultValue, "WIN.INI");
}
