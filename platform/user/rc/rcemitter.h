// Turns a parsed resource script into the C++ source that holds and registers its resources.
#pragma once

#include <string>

#include "rcscript.h"

// A C++ string literal with exactly the bytes of `text`: printable ASCII as itself, quotes,
// backslashes and question marks escaped, every other byte as a three-digit octal escape.
std::string QuoteCString(const std::string& text);

// The generated source: static arrays of templates, icons and accelerator tables, one
// TResourceModule named `moduleName`, and a static object that registers it at start-up.
std::string EmitResourceSource(const TScriptModule& module, const std::string& moduleName,
                               const std::string& scriptName);
