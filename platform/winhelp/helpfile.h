// Finding a program's help file.
#pragma once

#include <string>

// The host path of the help file: a DOS path as given, a plain name in the current
// directory, the running program's directory or the Windows directory, in that order.
// Empty when there is no such file.
std::string FindHelpFile(const std::string& name);
