// The resource script parser: the text of a script in, its dialogs, icons and accelerators out.
#pragma once

#include <string>

#include "rcscript.h"

// Parses `text` as the script `fileName`. Included headers and icon files are read through
// `resolver`. Stops at the first error and returns it with its file and line.
TScriptResult ParseResourceScript(const std::string& text, const std::string& fileName,
                                  const TIncludeResolver& resolver);
