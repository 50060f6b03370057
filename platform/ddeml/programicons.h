// Icons of launchers: taken from a program file's icon section, installed as PNG files in
// the user's hicolor icon theme.
#pragma once

#include <string>

// The image bytes of the first icon in the program file's icon section (XPM, PNG or ICO);
// false when the file is not an ELF file, has no such section or its first record is cut.
bool ReadFirstProgramIcon(const std::string& hostPath, std::string& image);

// The sizes, in pixels, that InstallIcon writes.
inline constexpr int IconSizes[] = {16, 24, 32, 48, 64};

// Where InstallIcon writes the icon of that name in one size.
std::string IconPath(const std::string& iconName, int size);

// Decodes the image and writes it, scaled, as iconName.png into
// $XDG_DATA_HOME/icons/hicolor/<size>x<size>/apps/ for every size of IconSizes; false when
// the image cannot be decoded or a file cannot be written (those written stay).
bool InstallIcon(const std::string& iconName, const std::string& image);
// Removes the files InstallIcon writes for that name; missing ones are no failure.
void RemoveIcon(const std::string& iconName);
