// Program icons for launchers: the icon section of an ELF program file, and PNG files in
// the hicolor theme below the user's data folder.
#include "programicons.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "rc/iconsection.h"
#include "userfolders.h"

namespace {

// Program files with larger tables are not taken.
constexpr size_t MaxSectionTableBytes = 1 << 20;
// The section is read into memory whole, so the size the file claims is checked against this bound
// of 16 MiB before anything is allocated.
constexpr size_t MaxIconSectionBytes = 16 << 20;

// Succeeds only with all size bytes. pread may deliver fewer, so the loop asks for the rest; the
// end of the file (0) and an error (-1) both give false. A size of zero succeeds without a read.
// No file position is used, so callers may jump between header, table and contents.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The contents of the named section of an ELF file of one class (32 or 64 bits).
template <typename Header, typename Section>
bool ReadSection(int fd, const char* name, std::string& contents) {
  Header header{};
  if (!ReadAt(fd, 0, &header, sizeof header)) return false;
  // The table is read as an array of Section, so the entry size in the file must be exactly that.
  // The name table's index is checked here because it is used below without another test. With
  // 64-byte entries the limit allows 1048576 / 64 = 16384 sections.
  if (header.e_shentsize != sizeof(Section) || header.e_shnum == 0 ||
      header.e_shstrndx >= header.e_shnum || header.e_shnum * sizeof(Section) > MaxSectionTableBytes) {
    return false;
  }
  std::vector<Section> sections(header.e_shnum);
  if (!ReadAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(Section))) return false;
  const Section& namesSection = sections[header.e_shstrndx];
  if (namesSection.sh_size > MaxSectionTableBytes) return false;
  std::string names(namesSection.sh_size, '\0');
  if (!ReadAt(fd, namesSection.sh_offset, names.data(), names.size())) return false;
  for (const Section& section : sections) {
    // The offset is tested first; strcmp then stops at the latest at the zero std::string keeps
    // behind its last character, even when the file's name table does not end in one.
    if (section.sh_name >= names.size() || strcmp(names.c_str() + section.sh_name, name) != 0) continue;
    // A NOBITS section takes no bytes in the file, so its offset leads to nothing that belongs to
    // it. The first section with the name decides; a later one is not tried.
    if (section.sh_type == SHT_NOBITS || section.sh_size > MaxIconSectionBytes) return false;
    contents.assign(section.sh_size, '\0');
    return ReadAt(fd, section.sh_offset, contents.data(), contents.size());
  }
  return false;
}

bool ReadElfSection(const std::string& path, const char* name, std::string& contents) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char ident[EI_NIDENT] = {};
  bool read = false;
  // The headers are read straight into structs with no byte swapping, so a file of the other byte
  // order is refused here.
  if (ReadAt(fd, 0, ident, sizeof ident) && memcmp(ident, ELFMAG, SELFMAG) == 0 &&
      ident[EI_DATA] == (__BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB)) {
    if (ident[EI_CLASS] == ELFCLASS64) read = ReadSection<Elf64_Ehdr, Elf64_Shdr>(fd, name, contents);
    if (ident[EI_CLASS] == ELFCLASS32) read = ReadSection<Elf32_Ehdr, Elf32_Shdr>(fd, name, contents);
  }
  close(fd);
  return read;
}

// Size 32 gives a path ending in /icons/hicolor/32x32/apps. Without a data folder the result is
// empty, and IconPath passes that on.
std::string IconFolder(int size) {
  std::string base = XdgDataHome();
  if (base.empty()) return base;
  std::string dimension = std::to_string(size);
  return base + "/icons/hicolor/" + dimension + "x" + dimension + "/apps";
}

}  // namespace

bool ReadFirstProgramIcon(const std::string& hostPath, std::string& image) {
  std::string section;
  if (!ReadElfSection(hostPath, IconSectionName, section)) return false;
  // Zero bytes before the first record are skipped. The test for npos must come first in the next
  // line, or the subtraction would wrap around; the extra 1 is the name's length byte.
  size_t at = section.find_first_not_of('\0');
  if (at == std::string::npos || section.size() - at < sizeof IconRecordMagic + 1) return false;
  if (memcmp(section.data() + at, IconRecordMagic, sizeof IconRecordMagic) != 0) return false;
  at += sizeof IconRecordMagic;
  size_t nameLength = static_cast<unsigned char>(section[at]);
  at += 1 + nameLength;
  // The name's length comes from the file and may carry the position past the end, so this adds to
  // the position instead of subtracting it from the size.
  if (section.size() < at + 4) return false;
  size_t size = 0;
  // The image size is stored lowest byte first: 10 02 00 00 gives 0x10 + 0x200 = 528 bytes.
  for (int i = 0; i < 4; ++i) size |= size_t(static_cast<unsigned char>(section[at + i])) << (8 * i);
  at += 4;
  if (size == 0 || section.size() - at < size) return false;
  image = section.substr(at, size);
  return true;
}

std::string IconPath(const std::string& iconName, int size) {
  std::string folder = IconFolder(size);
  return folder.empty() ? folder : folder + "/" + iconName + ".png";
}

bool InstallIcon(const std::string& iconName, const std::string& image) {
  QImage picture;
  if (!picture.loadFromData(reinterpret_cast<const uchar*>(image.data()), static_cast<int>(image.size())) ||
      picture.isNull()) {
    return false;
  }
  picture = picture.convertToFormat(QImage::Format_ARGB32);
  for (int size : IconSizes) {
    // Drawn icons stay crisp when they grow by whole steps; they are smoothed when they shrink.
    Qt::TransformationMode mode = size >= picture.width() && size % picture.width() == 0
                                      ? Qt::FastTransformation
                                      : Qt::SmoothTransformation;
    // A picture 32 pixels wide is doubled pixel by pixel for 64, but smoothed for 16, 24 and 48.
    // The aspect ratio is kept, so 32x16 becomes 64x32 and not a square.
    QImage scaled = picture.scaled(size, size, Qt::KeepAspectRatio, mode);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is built in memory first, so a failed encoding leaves no file of this size behind.
    if (!scaled.save(&buffer, "PNG")) return false;
    if (!WriteFileAtomically(IconPath(iconName, size), png.toStdString())) return false;
  }
  return true;
}

void RemoveIcon(const std::string& iconName) {
  for (int size : IconSizes) {
    std::string path = IconPath(iconName, size);
    if (!path.empty()) unlink(path.c_str());
  }
}
