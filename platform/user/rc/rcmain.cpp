// koplmate_rc: compiles a resource script into a C++ source at build time.
//
//   koplmate_rc [-I dir]... [--module name] [--depfile file] -o output.cpp script.rc
#include <cstdio>
#include <string>
#include <vector>

#include "rcemitter.h"
#include "rcfiles.h"
#include "rcparser.h"

namespace {

// Turns the command line into one run of the compiler: read the script, parse it, emit the C++
// source, write it, and then write the dependency file if one was asked for. Each step needs the
// one before it, and the first failure prints a message and ends the run, so a script with errors
// leaves the output untouched. Bad arguments exit with 2, other failures with 1.
struct TArguments {
  std::vector<std::string> IncludeDirs;
  std::string Module;
  std::string DepFile;
  std::string Output;
  std::string Script;
};

int Usage() {
  std::fprintf(stderr,
               "usage: koplmate_rc [-I dir]... [--module name] [--depfile file] -o output.cpp "
               "script.rc\n");
  return 2;
}

bool ParseArguments(int argc, char** argv, TArguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // An option that lacks its value matches no branch with a value and, as it starts with a dash,
    // ends in the final else. A second script name ends there too.
    bool hasValue = i + 1 < argc;
    if (argument == "-I" && hasValue) {
      arguments.IncludeDirs.push_back(argv[++i]);
    } else if (argument.size() > 2 && argument.compare(0, 2, "-I") == 0) {
      arguments.IncludeDirs.push_back(argument.substr(2));
    } else if (argument == "--module" && hasValue) {
      arguments.Module = argv[++i];
    } else if (argument == "--depfile" && hasValue) {
      arguments.DepFile = argv[++i];
    } else if (argument == "-o" && hasValue) {
      arguments.Output = argv[++i];
    } else if (!argument.empty() && argument[0] != '-' && arguments.Script.empty()) {
      arguments.Script = argument;
    } else {
      return false;
    }
  }
  return !arguments.Output.empty() && !arguments.Script.empty();
}

// Cuts at the first dot of the file name, so "res/app.main.rc" gives "app".
std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

}  // namespace

int main(int argc, char** argv) {
  TArguments arguments;
  if (!ParseArguments(argc, argv, arguments)) return Usage();
  std::string text;
  if (!ReadHostFile(arguments.Script, text)) {
    std::fprintf(stderr, "%s: error: cannot read the script\n", arguments.Script.c_str());
    return 1;
  }
  TScriptResult result =
      ParseResourceScript(text, arguments.Script, HostFileResolver(arguments.IncludeDirs));
  if (!result.Ok) {
    std::fprintf(stderr, "%s\n", result.Error.Text().c_str());
    return 1;
  }
  std::string module = arguments.Module.empty() ? Stem(arguments.Script) : arguments.Module;
  std::string source = EmitResourceSource(result.Module, module, arguments.Script);
  if (!WriteHostFile(arguments.Output, source)) {
    std::fprintf(stderr, "%s: error: cannot write the output\n", arguments.Output.c_str());
    return 1;
  }
  if (arguments.DepFile.empty()) return 0;
  // The parsed inputs hold just what was read through the resolver, and the script was read
  // directly, so it is added by hand.
  std::vector<std::string> inputs = {arguments.Script};
  inputs.insert(inputs.end(), result.Module.Inputs.begin(), result.Module.Inputs.end());
  if (!WriteHostFile(arguments.DepFile, DependencyLine(arguments.Output, inputs))) {
    std::fprintf(stderr, "%s: error: cannot write the dependency file\n",
                 arguments.DepFile.c_str());
    return 1;
  }
  return 0;
}
