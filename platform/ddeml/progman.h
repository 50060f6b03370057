// The Progman service: Program Manager's group commands as a desktop menu group.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddeservice.h"

enum class TProgmanVerb { CreateGroup, ShowGroup, AddItem };

struct TProgmanCommand {
  TProgmanVerb Verb = TProgmanVerb::CreateGroup;
  std::string Group;        // CreateGroup, ShowGroup
  std::string CommandLine;  // AddItem
  std::string Title;        // AddItem
};

// Takes exactly [CreateGroup("name")], [ShowGroup("name")] and [AddItem(command line,
// title)], the title being what follows the last ", ". Names and titles are printable
// ASCII without double quotes or commas; the command line has no control characters.
// False for anything else.
bool ParseProgmanCommand(std::string_view text, TProgmanCommand& command);

// Answers on the topic Progman while a desktop is present. CreateGroup removes the launchers
// it wrote for the group before, writes the group's directory entry and menu merge file and
// makes it the current group, ShowGroup takes a group whose directory entry exists, AddItem
// writes a launcher into the current group. A program's launcher names the first icon of
// the program file, installed in the user's icon theme; the first such icon becomes the
// group's, which its document launchers name. A command is taken only when its block holds
// a zero; the command ends there.
class TProgmanService : public TDdeServer {
 public:
  const char* ServiceName() const override { return "Progman"; }
  bool AcceptConnect(const char* topic) override;
  bool Execute(const char* topic, const uint8_t* data, size_t size) override;

  // Every block handed to the service, byte for byte, refused ones included.
  const std::vector<std::vector<uint8_t>>& Received() const { return Blocks; }
  // Forgets the blocks and the current group.
  void Reset();

 private:
  bool Carry(const TProgmanCommand& command);
  std::string ProgramIcon(const std::string& program, const std::string& itemId);
  std::string KnownGroupIcon(const std::string& groupId) const;
  std::vector<std::vector<uint8_t>> Blocks;
  std::string CurrentGroupId, CurrentGroupName;
};

TProgmanService& ProgmanService();
