// The freedesktop files of a menu group, written from the Progman commands.
#include "menufiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "programicons.h"
#include "userfolders.h"

namespace {

// Writes and removes the files that show a Progman group in a freedesktop menu: a directory entry,
// a merged menu file and one launcher per item. The group id ties them together, as it forms the
// file names, the category that the menu includes and the launchers carry, and the marker line by
// which RemoveGroupLaunchers knows its own files. Texts pass through the escaping that their place
// needs before WriteFileAtomically stores them. The path functions return an empty string when the
// user's base folder is unknown.
constexpr std::string_view ReservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view EscapedInQuotes = "\"`$\\";
constexpr const char* IdPrefix = "koplmate-";
// Marks the launchers this service wrote, with the id of their group.
constexpr const char* GroupKey = "X-Koplmate-Group";
// The registered main category the launchers carry beside their group's own, and the
// category GNOME Shell gathers in its Utilities folder.
constexpr const char* MainCategories = "Utility;X-GNOME-Utilities;";

// The name is escaped so that a line break in it cannot begin a new key.
std::string EntryHeader(const char* type, const std::string& name) {
  std::string text = "[Desktop Entry]\nVersion=1.0\nType=";
  text += type;
  text += "\nName=" + EscapeStringValue(name) + "\n";
  return text;
}

// WriteMenuGroup and WriteLauncher both take the category from here; if the two differed, the menu
// would not pick up the launchers.
std::string CategoryOf(const std::string& groupId) { return "X-Koplmate-Group-" + groupId; }

std::string IconLine(const std::string& iconName) {
  return iconName.empty() ? std::string() : "Icon=" + EscapeStringValue(iconName) + "\n";
}

// Whether the regular file at path is a launcher this service wrote for the group.
bool IsLauncherOfGroup(const std::string& path, const std::string& groupId) {
  struct stat status {};
  // lstat does not follow links, so a symbolic link is left alone even when it points to a
  // launcher of the group.
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::ifstream file(path);
  std::string line;
  std::string marker = std::string(GroupKey) + "=" + groupId;
  while (std::getline(file, line)) {
    // The whole line is compared, so the id games does not match a launcher of games-old.
    if (line == marker) return true;
  }
  return false;
}

}  // namespace

// An empty argument becomes a pair of quotes, or it would vanish from the line. A percent sign is
// doubled with or without quotes, because Exec reads a single one as a field code. The argument
// C:\A 50% comes out as "C:\\A 50%%".
std::string QuoteExecArgument(std::string_view argument) {
  std::string text;
  bool quote = argument.empty() || argument.find_first_of(ReservedCharacters) != std::string_view::npos;
  if (quote) text += '"';
  for (char c : argument) {
    if (c == '%') {
      text += "%%";
      continue;
    }
    if (quote && EscapedInQuotes.find(c) != std::string_view::npos) text += '\\';
    text += c;
  }
  if (quote) text += '"';
  return text;
}

std::string ExecLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line += ' ';
    line += QuoteExecArgument(argument);
  }
  // The finished line is escaped once more as a string value, on top of the quoting of its
  // arguments. One backslash in an argument is therefore stored as four. WriteLauncher must not
  // escape the result again.
  return EscapeStringValue(line);
}

std::string EscapeStringValue(std::string_view value) {
  std::string text;
  for (char c : value) {
    switch (c) {
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\t': text += "\\t"; break;
      case '\r': text += "\\r"; break;
      default: text += c; break;
    }
  }
  return text;
}

// Each character is replaced in a single pass, so the ampersands of the entities added here are
// not escaped a second time.
std::string EscapeXml(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

// Gives lower-case ASCII letters and digits with single hyphens between the runs: Word & Games 2!
// becomes word-games-2. Bytes outside ASCII count as gaps, and a name without letters or digits
// gives an empty id. Names that differ in case or punctuation alone share an id.
std::string MenuId(std::string_view name) {
  std::string id;
  bool gap = false;
  for (char c : name) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      letter = true;
    }
    if (!letter) {
      gap = true;
      continue;
    }
    // The hyphen waits for the next letter or digit, so none stands at the start or the end.
    if (gap && !id.empty()) id += '-';
    gap = false;
    id += c;
  }
  return id;
}

std::string DirectoryEntryPath(const std::string& groupId) {
  std::string base = XdgDataHome();
  // An unknown base stays empty rather than turning into a path from the root.
  return base.empty() ? base : base + "/desktop-directories/" + IdPrefix + groupId + ".directory";
}

std::string MenuFilePath(const std::string& groupId) {
  std::string base = XdgConfigHome();
  return base.empty() ? base : base + "/menus/applications-merged/" + IdPrefix + groupId + ".menu";
}

std::string LauncherPath(const std::string& groupId, const std::string& itemId) {
  std::string base = XdgDataHome();
  return base.empty() ? base
                      : base + "/applications/" + IdPrefix + groupId + "-" + itemId + ".desktop";
}

std::string GroupIconName(const std::string& groupId) { return IdPrefix + groupId; }

// The same stem as the launcher's file name, which lets RemoveGroupLaunchers work out the icon
// from the file it deletes.
std::string LauncherIconName(const std::string& groupId, const std::string& itemId) {
  return std::string(IdPrefix) + groupId + "-" + itemId;
}

bool WriteMenuGroup(const std::string& groupId, const std::string& groupName,
                    const std::string& iconName) {
  // The menu refers to the directory entry by bare file name, so this must agree with the last
  // part of DirectoryEntryPath.
  std::string directoryName = std::string(IdPrefix) + groupId + ".directory";
  std::string menu =
      "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
      "<Menu>\n"
      "  <Name>Applications</Name>\n"
      "  <Menu>\n"
      "    <Name>" + EscapeXml(groupName) + "</Name>\n"
      "    <Directory>" + EscapeXml(directoryName) + "</Directory>\n"
      "    <Include>\n"
      "      <Category>" + EscapeXml(CategoryOf(groupId)) + "</Category>\n"
      "    </Include>\n"
      "  </Menu>\n"
      "</Menu>\n";
  std::string entry = EntryHeader("Directory", groupName) + IconLine(iconName);
  // The directory entry comes first, and if it fails the menu that refers to it is not written.
  return WriteFileAtomically(DirectoryEntryPath(groupId), entry) &&
         WriteFileAtomically(MenuFilePath(groupId), menu);
}

bool WriteLauncher(const TLauncher& launcher) {
  std::string entry = EntryHeader("Application", launcher.Title);
  entry += "Comment=" + EscapeStringValue(launcher.Comment) + "\n";
  entry += IconLine(launcher.IconName);
  entry += "Exec=" + ExecLine(launcher.Argv) + "\n";
  entry += "Terminal=false\n";
  entry += "Categories=" + std::string(MainCategories) + CategoryOf(launcher.GroupId) + ";\n";
  // IsLauncherOfGroup looks for exactly this line; a change of its form would keep existing
  // launchers from being removed.
  entry += std::string(GroupKey) + "=" + launcher.GroupId + "\n";
  return WriteFileAtomically(LauncherPath(launcher.GroupId, launcher.ItemId), entry);
}

void RemoveGroupLaunchers(const std::string& groupId) {
  std::string base = XdgDataHome();
  if (base.empty() || groupId.empty()) return;
  std::string folder = base + "/applications";
  std::string prefix = std::string(IdPrefix) + groupId + "-";
  // The names are gathered before anything is deleted, so the folder does not change while it is
  // being read.
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
  }
  for (const std::string& name : names) {
    if (!name.starts_with(prefix) || !name.ends_with(".desktop")) continue;
    std::string path = folder + "/" + name;
    // The prefix alone is not enough: koplmate-games- also begins the launchers of a group
    // games-old, and the marker line tells them apart.
    if (!IsLauncherOfGroup(path, groupId)) continue;
    // The 8 is the length of .desktop. For koplmate-games-chess.desktop, 28 characters less a
    // prefix of 15 and the ending of 8 leave the 5 of chess.
    std::string itemId = name.substr(prefix.size(), name.size() - prefix.size() - 8);
    // The icon goes only after its launcher is gone, so a launcher that could not be deleted keeps
    // its picture.
    if (unlink(path.c_str()) == 0) RemoveIcon(LauncherIconName(groupId, itemId));
  }
}
