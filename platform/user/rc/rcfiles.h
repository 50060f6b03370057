// The resource compiler's view of the host: finding and reading the files a script names.
#pragma once

#include <string>
#include <vector>

#include "rcscript.h"

// A resolver that looks for a name beside the file that names it, then in each of
// `includeDirs` in turn. Absolute names are taken as they are.
TIncludeResolver HostFileResolver(std::vector<std::string> includeDirs);

// Reads a whole file; false when it cannot be opened or read.
bool ReadHostFile(const std::string& path, std::string& bytes);

// Writes a file by way of a temporary beside it, so a failed run leaves no half-written
// output; false on any failure.
bool WriteHostFile(const std::string& path, const std::string& bytes);

// The make-style dependency line of `output` on `inputs`, with spaces escaped.
std::string DependencyLine(const std::string& output, const std::vector<std::string>& inputs);
