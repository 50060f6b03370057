// The built-in symbol table of the resource compiler.
#include "rcsymbols.h"

#include <string>
#include <unordered_map>

#include "user/windefs.h"

namespace {

struct TSymbol {
  const char* Name;
  uint32_t Value;
};

#define KOPLMATE_SYMBOL(name) \
  { #name, static_cast<uint32_t>(name) }

// Every constant of the window definitions. The build lists their names from the header and
// the values come from the header itself, so a constant added there is known here at once.
const TSymbol WindowSymbols[] = {
#include "windefsnames.inc"
};

#undef KOPLMATE_SYMBOL

// Dialog results, extended styles and the virtual keys that the window definitions leave out.
// Scripts name them the way the classic headers do.
const TSymbol ExtraSymbols[] = {
    {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5},
    {"IDYES", 6}, {"IDNO", 7},
    {"WS_EX_DLGMODALFRAME", 0x0001}, {"WS_EX_NOPARENTNOTIFY", 0x0004},
    {"WS_EX_TOPMOST", 0x0008}, {"WS_EX_ACCEPTFILES", 0x0010}, {"WS_EX_TRANSPARENT", 0x0020},
    {"FNOINVERT", 0x02},
    {"VK_LBUTTON", 0x01}, {"VK_RBUTTON", 0x02}, {"VK_CANCEL", 0x03}, {"VK_MBUTTON", 0x04},
    {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_CLEAR", 0x0C}, {"VK_SHIFT", 0x10},
    {"VK_CONTROL", 0x11}, {"VK_MENU", 0x12}, {"VK_PAUSE", 0x13}, {"VK_CAPITAL", 0x14},
    {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21}, {"VK_NEXT", 0x22}, {"VK_END", 0x23},
    {"VK_HOME", 0x24}, {"VK_LEFT", 0x25}, {"VK_UP", 0x26}, {"VK_RIGHT", 0x27},
    {"VK_DOWN", 0x28}, {"VK_SELECT", 0x29}, {"VK_PRINT", 0x2A}, {"VK_EXECUTE", 0x2B},
    {"VK_SNAPSHOT", 0x2C}, {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E}, {"VK_HELP", 0x2F},
    {"VK_NUMPAD0", 0x60}, {"VK_NUMPAD1", 0x61}, {"VK_NUMPAD2", 0x62}, {"VK_NUMPAD3", 0x63},
    {"VK_NUMPAD4", 0x64}, {"VK_NUMPAD5", 0x65}, {"VK_NUMPAD6", 0x66}, {"VK_NUMPAD7", 0x67},
    {"VK_NUMPAD8", 0x68}, {"VK_NUMPAD9", 0x69}, {"VK_MULTIPLY", 0x6A}, {"VK_ADD", 0x6B},
    {"VK_SEPARATOR", 0x6C}, {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E}, {"VK_DIVIDE", 0x6F},
    {"VK_F2", 0x71}, {"VK_F3", 0x72}, {"VK_F4", 0x73}, {"VK_F5", 0x74},
    {"VK_F6", 0x75}, {"VK_F7", 0x76}, {"VK_F8", 0x77}, {"VK_F9", 0x78},
    {"VK_F10", 0x79}, {"VK_F11", 0x7A}, {"VK_F12", 0x7B}, {"VK_NUMLOCK", 0x90},
    {"VK_SCROLL", 0x91},
};

const std::unordered_map<std::string_view, uint32_t>& SymbolTable() {
  static const std::unordered_map<std::string_view, uint32_t> table = [] {
    std::unordered_map<std::string_view, uint32_t> symbols;
    for (const TSymbol& symbol : WindowSymbols) symbols.emplace(symbol.Name, symbol.Value);
    for (const TSymbol& symbol : ExtraSymbols) symbols.emplace(symbol.Name, symbol.Value);
    return symbols;
  }();
  return table;
}

}  // namespace

bool LookupBuiltinSymbol(std::string_view name, uint32_t& value) {
  const auto& table = SymbolTable();
  auto found = table.find(name);
  if (found == table.end()) return false;
  value = found->second;
  return true;
}
