// The freedesktop files of a menu group: directory entries, menu merge files, launchers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One argument of an Exec line as the Desktop Entry rules want it: in double quotes with
// `"`, backquote, `$` and `\` escaped when it holds a reserved character, `%` doubled.
std::string QuoteExecArgument(std::string_view argument);
// The arguments quoted, joined by blanks, and escaped as a string value of the key file.
std::string ExecLine(const std::vector<std::string>& argv);
// A string value of the key file: `\` doubled; newline, tab and carriage return escaped.
std::string EscapeStringValue(std::string_view value);
std::string EscapeXml(std::string_view text);
// The lower-case letters and digits of name, every other run of characters one '-';
// empty when nothing is left.
std::string MenuId(std::string_view name);

// A launcher of a group: its name, the comment shown beside it, the icon it names (none when
// empty) and the host program with its arguments.
struct TLauncher {
  std::string GroupId, ItemId;
  std::string Title, Comment, IconName;
  std::vector<std::string> Argv;
};

// The files of a group and of its items; false when a file cannot be written. A group's
// directory entry names the icon when one is given. Launchers are in the main category
// Utility, in GNOME's Utilities and in their group's own category, and carry the group's id
// in a key of their own.
bool WriteMenuGroup(const std::string& groupId, const std::string& groupName,
                    const std::string& iconName);
bool WriteLauncher(const TLauncher& launcher);
// Removes the group's launchers that carry its id in their key, and the icons written for
// them; any other file, even one named like them, stays.
void RemoveGroupLaunchers(const std::string& groupId);

// The names of the icons of a group and of one of its items.
std::string GroupIconName(const std::string& groupId);
std::string LauncherIconName(const std::string& groupId, const std::string& itemId);

// Where they go.
std::string DirectoryEntryPath(const std::string& groupId);
std::string MenuFilePath(const std::string& groupId);
std::string LauncherPath(const std::string& groupId, const std::string& itemId);
