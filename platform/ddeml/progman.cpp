// The Progman service: commands parsed strictly and carried out as freedesktop menu files.
#include "progman.h"
#include "shared/textcase.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ddeml/ddesystem.h"
#include "itemcommand.h"
#include "menufiles.h"
#include "programicons.h"
#include "kernel/codepage.h"

namespace {

// Parses the commands sent to the Progman service and carries them out as menu files. Execute
// records the block, takes the text before its first zero byte, has it parsed as one command and
// hands that to Carry. A successful CreateGroup or ShowGroup sets the current group, which AddItem
// needs for its launcher. That group belongs to the service and not to a conversation, and lasts
// until another group command or Reset.
constexpr size_t MaxNameLength = 120;

bool SameText(std::string_view a, std::string_view b) { return SameTextIgnoringCase(a, b); }

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > MaxNameLength) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // A quote would end a group name and a comma separates the fields of an item. Bytes from 0x80
    // up fail one of the two bounds whether char is signed or not.
    return c >= 0x20 && c < 0x7F && c != '"' && c != ',';
  });
}

// The inside of prefix...suffix, or false.
bool Between(std::string_view text, std::string_view prefix, std::string_view suffix,
             std::string_view& inside) {
  // The length test keeps prefix and suffix from overlapping, which would make the subtraction
  // below wrap around.
  if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) ||
      !text.ends_with(suffix)) {
    return false;
  }
  inside = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return true;
}

bool ParseGroupCommand(std::string_view text, std::string_view verb, std::string& group) {
  std::string prefix = "[" + std::string(verb) + "(\"";
  std::string_view name;
  if (!Between(text, prefix, "\")]", name) || !IsPlainName(name)) return false;
  group = name;
  return true;
}

bool ParseAddItem(std::string_view text, TProgmanCommand& command) {
  std::string_view inside;
  if (!Between(text, "[AddItem(", ")]", inside)) return false;
  // The last separator counts, since a title cannot hold a comma but a path can: C:\A, B\X.EXE,
  // Chess splits into C:\A, B\X.EXE and Chess.
  size_t comma = inside.rfind(", ");
  if (comma == std::string_view::npos || comma == 0) return false;
  std::string_view title = inside.substr(comma + 2);
  if (!IsPlainName(title)) return false;
  command.Verb = TProgmanVerb::AddItem;
  command.CommandLine = inside.substr(0, comma);
  command.Title = title;
  return true;
}

}  // namespace

bool ParseProgmanCommand(std::string_view text, TProgmanCommand& command) {
  // Filled in locally so that a refused text leaves the caller's command as it was.
  TProgmanCommand parsed;
  if (ParseGroupCommand(text, "CreateGroup", parsed.Group)) {
    parsed.Verb = TProgmanVerb::CreateGroup;
  } else if (ParseGroupCommand(text, "ShowGroup", parsed.Group)) {
    parsed.Verb = TProgmanVerb::ShowGroup;
  } else if (!ParseAddItem(text, parsed)) {
    return false;
  }
  command = std::move(parsed);
  return true;
}

bool TProgmanService::AcceptConnect(const char* topic) {
  return topic != nullptr && SameText(topic, "Progman") && DesktopPresent();
}

bool TProgmanService::Execute(const char* topic, const uint8_t* data, size_t size) {
  // Recorded before any check, so Blocks also holds the refused ones.
  Blocks.emplace_back(data, data + size);
  if (topic == nullptr || !SameText(topic, "Progman")) return false;
  // The zero must lie inside the block, as nothing else marks the end of the text; bytes after it
  // are ignored.
  const auto* end = static_cast<const uint8_t*>(memchr(data, 0, size));
  if (end == nullptr) return false;
  TProgmanCommand command;
  std::string_view text(reinterpret_cast<const char*>(data), static_cast<size_t>(end - data));
  return ParseProgmanCommand(text, command) && Carry(command);
}

bool TProgmanService::Carry(const TProgmanCommand& command) {
  if (command.Verb == TProgmanVerb::CreateGroup) {
    std::string id = MenuId(command.Group);
    if (id.empty()) return false;
    // A group made again is made afresh: the launchers of an earlier installation go, and
    // those that this one makes come back.
    RemoveGroupLaunchers(id);
    // Only item icons were removed above, so a group icon from an earlier installation is named
    // again. The current group changes only after both files are written.
    if (!WriteMenuGroup(id, command.Group, KnownGroupIcon(id))) return false;
    CurrentGroupId = id;
    CurrentGroupName = command.Group;
    return true;
  }
  if (command.Verb == TProgmanVerb::ShowGroup) {
    std::string id = MenuId(command.Group);
    // Writes nothing: the directory entry on disk is the sign that the group exists, even if an
    // earlier process made it.
    if (id.empty() || access(DirectoryEntryPath(id).c_str(), F_OK) != 0) return false;
    CurrentGroupId = id;
    CurrentGroupName = command.Group;
    return true;
  }
  std::string itemId = MenuId(command.Title);
  TItemCommand item;
  if (CurrentGroupId.empty() || itemId.empty() || !HostCommandOfItem(command.CommandLine, item)) {
    return false;
  }
  // Desktop entries are UTF-8 text, while a host path may hold other bytes.
  if (!std::all_of(item.Argv.begin(), item.Argv.end(), [](const std::string& a) { return IsValidUtf8(a); })) {
    return false;
  }
  TLauncher launcher{CurrentGroupId, itemId, command.Title, item.File, {}, item.Argv};
  if (item.Kind == TItemKind::Program) {
    launcher.IconName = ProgramIcon(item.File, itemId);
  } else {
    // A document borrows the group's icon, so one added before any program has supplied that icon
    // gets none.
    launcher.IconName = KnownGroupIcon(CurrentGroupId);
  }
  return WriteLauncher(launcher);
}

// The icon of the program file installed for the item, or empty when the file has none.
// The first program with an icon gives the group its icon too.
std::string TProgmanService::ProgramIcon(const std::string& program, const std::string& itemId) {
  std::string image;
  if (!ReadFirstProgramIcon(program, image)) return {};
  std::string name = LauncherIconName(CurrentGroupId, itemId);
  if (!InstallIcon(name, image)) return {};
  // The group files are written again because their directory entry named no icon until now. A
  // failure here does not cost the item its own icon.
  if (KnownGroupIcon(CurrentGroupId).empty()) {
    std::string groupIcon = GroupIconName(CurrentGroupId);
    if (InstallIcon(groupIcon, image)) WriteMenuGroup(CurrentGroupId, CurrentGroupName, groupIcon);
  }
  return name;
}

// The group's icon when its files are in place.
std::string TProgmanService::KnownGroupIcon(const std::string& groupId) const {
  std::string name = GroupIconName(groupId);
  for (int size : IconSizes) {
    // One missing size counts as no icon, so the next program with an icon installs the group's
    // set again.
    if (access(IconPath(name, size).c_str(), F_OK) != 0) return {};
  }
  return name;
}

// Clears only what is in memory; the menu files stay on disk, and ShowGroup can select their group
// again.
void TProgmanService::Reset() {
  Blocks.clear();
  CurrentGroupId.clear();
  CurrentGroupName.clear();
}

TProgmanService& ProgmanService() {
  static TProgmanService service;
  return service;
}
