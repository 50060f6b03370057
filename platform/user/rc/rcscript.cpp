// The error form of the resource compiler.
#include "rcscript.h"

std::string TScriptError::Text() const {
  return File + ":" + std::to_string(Line) + ": error: " + Message;
}
