// Any resource script parsed from memory; the include resolver serves one small header
// and one icon, nothing else. A script that parses must also give generated source.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/user/rc/rcemitter.h"
#include "platform/user/rc/rcparser.h"

namespace {

const char Header[] =
    "#ifndef IDS_H\n"
    "#define IDS_H\n"
    "#define IDC_KOPL 101\n"
    "#define IDC_EDIT1 (IDC_KOPL + 1)\n"
    "#define DIALOG_MAIN 1\n"
    "#endif\n";

// The smallest PNG header, enough for a file to be found; its decoding is not the
// parser's business.
const char Icon[] = "\x89PNG\r\n\x1a\n";

bool Resolve(const std::string&, const std::string& name, TScriptFile& file) {
  if (name == "ids.h") {
    file.Path = "ids.h";
    file.Bytes = Header;
    return true;
  }
  if (name == "app.png") {
    file.Path = "app.png";
    file.Bytes.assign(Icon, sizeof Icon - 1);
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TScriptResult result = ParseResourceScript(text, "fuzz.rc", TIncludeResolver(Resolve));
  if (result.Ok) {
    std::string source = EmitResourceSource(result.Module, "fuzz", "fuzz.rc");
    if (source.empty()) __builtin_trap();
  } else if (result.Error.Message.empty()) {
    __builtin_trap();
  }
  return 0;
}
