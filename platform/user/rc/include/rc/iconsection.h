// Where a program file carries its icons for readers outside the program (the Progman
// service takes a launcher's icon from the program file, as Program Manager did).
#pragma once

#include <cstddef>

// Every icon resource of a program is also laid out in this ELF section, one record after
// the other in the order of the scripts and of the icons in each script:
//   the 4 bytes "KICN", one byte n, n bytes of the name, the size in 4 bytes (least
//   significant first), and then that many bytes of the image file.
// The linker may put zero bytes between the records of two modules.
inline constexpr const char* IconSectionName = "koplmate_icons";
inline constexpr char IconRecordMagic[4] = {'K', 'I', 'C', 'N'};
inline constexpr size_t IconRecordNameLimit = 255;
