// In-memory files for resource parser tests.
#pragma once

#include <map>
#include <string>

#include "platform/user/rc/rcparser.h"

// Files by name; a name resolves to itself whichever file asks for it.
class TMemoryFiles {
 public:
  void Add(const std::string& name, const std::string& bytes) { Files[name] = bytes; }

  TIncludeResolver Resolver() const {
    return [this](const std::string&, const std::string& name, TScriptFile& file) {
      auto found = Files.find(name);
      if (found == Files.end()) return false;
      file.Path = name;
      file.Bytes = found->second;
      return true;
    };
  }

  TScriptResult Parse(const std::string& script) const {
    return ParseResourceScript(script, "test.rc", Resolver());
  }

 private:
  std::map<std::string, std::string> Files;
};
