// The C++ form of a resource module.
#include "rcemitter.h"

#include <cstdio>
#include <vector>

#include "rc/iconsection.h"

namespace {

std::string Hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08Xu", static_cast<unsigned>(value));
  return buffer;
}

std::string Int(int value) { return std::to_string(value); }

std::string Geometry(int x, int y, int cx, int cy) {
  return Int(x) + ", " + Int(y) + ", " + Int(cx) + ", " + Int(cy);
}

void EmitControls(const TScriptDialog& dialog, size_t index, std::string& out) {
  if (dialog.Controls.empty()) return;
  out += "const TControlTemplate Controls" + std::to_string(index) + "[] = {\n";
  for (const TScriptControl& control : dialog.Controls) {
    out += "    {" + QuoteCString(control.Text) + ", " + Int(control.Id) + ", " +
           QuoteCString(control.ClassName) + ", " + Hex(control.Style) + ", " +
           Hex(control.ExStyle) + ", " + Geometry(control.X, control.Y, control.Cx, control.Cy) +
           ", " + Int(control.SourceLine) + "},\n";
  }
  out += "};\n\n";
}

void EmitDialogs(const TScriptModule& module, std::string& out) {
  for (size_t i = 0; i < module.Dialogs.size(); ++i) EmitControls(module.Dialogs[i], i, out);
  if (module.Dialogs.empty()) return;
  out += "const TDialogTemplate Dialogs[] = {\n";
  for (size_t i = 0; i < module.Dialogs.size(); ++i) {
    const TScriptDialog& dialog = module.Dialogs[i];
    std::string controls = dialog.Controls.empty() ? "nullptr" : "Controls" + std::to_string(i);
    out += "    {" + QuoteCString(dialog.Name) + ", " + Hex(dialog.Style) + ", " +
           Hex(dialog.ExStyle) + ",\n     " + QuoteCString(dialog.ClassName) + ", " +
           QuoteCString(dialog.Caption) + ", " + QuoteCString(dialog.FontName) + ", " +
           Int(dialog.FontPointSize) + ",\n     " +
           Geometry(dialog.X, dialog.Y, dialog.Cx, dialog.Cy) + ", " + controls + ", " +
           std::to_string(dialog.Controls.size()) + ",\n     " +
           QuoteCString(dialog.SourceFile) + ", " + Int(dialog.SourceLine) + "},\n";
  }
  out += "};\n\n";
}

// The record of an icon in the program's icon section: the header of iconsection.h, then
// the image file's bytes.
std::string IconRecord(const TScriptIcon& icon) {
  std::string name = icon.Name.substr(0, IconRecordNameLimit);
  std::string record(IconRecordMagic, sizeof IconRecordMagic);
  record += static_cast<char>(name.size());
  record += name;
  for (int shift = 0; shift < 32; shift += 8) {
    record += static_cast<char>((icon.Bytes.size() >> shift) & 0xFF);
  }
  return record + icon.Bytes;
}

// The images are the tails of the records of one array kept in the icon section, in the
// order of the script, so readers of the program file find the same bytes as the registry.
void EmitIcons(const TScriptModule& module, std::string& out) {
  static const char Digits[] = "0123456789abcdef";
  if (module.Icons.empty()) return;
  std::string records;
  std::vector<size_t> offsets;
  for (const TScriptIcon& icon : module.Icons) {
    std::string record = IconRecord(icon);
    offsets.push_back(records.size() + record.size() - icon.Bytes.size());
    records += record;
  }
  out += "__attribute__((used, aligned(1), section(\"" + std::string(IconSectionName) +
         "\"))) const unsigned char IconRecords[] = {";
  for (size_t b = 0; b < records.size(); ++b) {
    unsigned char byte = static_cast<unsigned char>(records[b]);
    out += b % 16 == 0 ? "\n    " : " ";
    out += "0x";
    out += Digits[byte >> 4];
    out += Digits[byte & 15];
    out += ",";
  }
  out += "\n};\n\n";
  out += "const TIconResource Icons[] = {\n";
  for (size_t i = 0; i < module.Icons.size(); ++i) {
    out += "    {" + QuoteCString(module.Icons[i].Name) + ", IconRecords + " +
           std::to_string(offsets[i]) + ", " + std::to_string(module.Icons[i].Bytes.size()) +
           "},\n";
  }
  out += "};\n\n";
}

void EmitAccelerators(const TScriptModule& module, std::string& out) {
  for (size_t i = 0; i < module.Accelerators.size(); ++i) {
    const TScriptAccelerators& table = module.Accelerators[i];
    if (table.Entries.empty()) continue;
    out += "const TAcceleratorEntry AcceleratorEntries" + std::to_string(i) + "[] = {\n";
    for (const TAcceleratorEntry& entry : table.Entries) {
      out += "    {" + Hex(entry.Key) + ", " + std::to_string(entry.Command) + "u, " +
             Hex(entry.Flags) + "},\n";
    }
    out += "};\n\n";
  }
  if (module.Accelerators.empty()) return;
  out += "const TAcceleratorTable Accelerators[] = {\n";
  for (size_t i = 0; i < module.Accelerators.size(); ++i) {
    const TScriptAccelerators& table = module.Accelerators[i];
    std::string entries =
        table.Entries.empty() ? "nullptr" : "AcceleratorEntries" + std::to_string(i);
    out += "    {" + QuoteCString(table.Name) + ", " + entries + ", " +
           std::to_string(table.Entries.size()) + "},\n";
  }
  out += "};\n\n";
}

std::string ArrayOrNull(bool empty, const char* name) { return empty ? "nullptr" : name; }

}  // namespace

std::string QuoteCString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += c;
    } else if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      out += '\\';
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    }
  }
  return out + "\"";
}

std::string EmitResourceSource(const TScriptModule& module, const std::string& moduleName,
                               const std::string& scriptName) {
  std::string out = "// Resources of " + scriptName + ", made by koplmate_rc. Do not edit.\n";
  out += "#include \"user/resourcetypes.h\"\n\nnamespace {\n\n";
  EmitDialogs(module, out);
  EmitIcons(module, out);
  EmitAccelerators(module, out);
  out += "const TResourceModule Module = {\n    " + QuoteCString(moduleName) + ",\n    " +
         ArrayOrNull(module.Dialogs.empty(), "Dialogs") + ", " +
         std::to_string(module.Dialogs.size()) + ",\n    " +
         ArrayOrNull(module.Icons.empty(), "Icons") + ", " + std::to_string(module.Icons.size()) +
         ",\n    " + ArrayOrNull(module.Accelerators.empty(), "Accelerators") + ", " +
         std::to_string(module.Accelerators.size()) + ",\n};\n\n";
  // The module leaves the registry with the code that holds it, which matters for a library
  // that is loaded and freed at run time.
  out +=
      "struct TModuleRegistration {\n"
      "  TModuleRegistration() { RegisterResourceModule(&Module); }\n"
      "  ~TModuleRegistration() { UnregisterResourceModule(&Module); }\n"
      "} Registration;\n\n"
      "}  // namespace\n";
  return out;
}
