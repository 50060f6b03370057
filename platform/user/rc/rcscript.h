// What a resource script holds once parsed, and how a parse reports its first error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "user/resourcetypes.h"

// A file named by an #include or an ICON statement, with its bytes.
struct TScriptFile {
  std::string Path;
  std::string Bytes;
};

// Finds the file `name` that `fromFile` refers to; returns false when there is none.
using TIncludeResolver =
    std::function<bool(const std::string& fromFile, const std::string& name, TScriptFile& file)>;

struct TScriptControl {
  std::string Text;
  int Id = -1;
  std::string ClassName;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  int X = 0, Y = 0, Cx = 0, Cy = 0;
  int SourceLine = 0;
};

struct TScriptDialog {
  std::string Name;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  std::string ClassName;
  std::string Caption;
  std::string FontName;
  int FontPointSize = 0;
  int X = 0, Y = 0, Cx = 0, Cy = 0;
  std::vector<TScriptControl> Controls;
  std::string SourceFile;
  int SourceLine = 0;
};

struct TScriptIcon {
  std::string Name;
  std::string Path;   // the image file as the resolver found it
  std::string Bytes;
  std::string SourceFile;
  int SourceLine = 0;
};

struct TScriptAccelerators {
  std::string Name;
  std::vector<TAcceleratorEntry> Entries;
  std::string SourceFile;
  int SourceLine = 0;
};

struct TScriptModule {
  std::vector<TScriptDialog> Dialogs;
  std::vector<TScriptIcon> Icons;
  std::vector<TScriptAccelerators> Accelerators;
  std::vector<std::string> Inputs;  // every included or embedded file, for build dependencies
};

struct TScriptError {
  std::string File;
  int Line = 0;
  std::string Message;

  // The compiler's form of the error: "file:line: error: message".
  std::string Text() const;
};

struct TScriptResult {
  bool Ok = false;
  TScriptModule Module;
  TScriptError Error;  // set when Ok is false
};
