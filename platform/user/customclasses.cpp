// The registry of window classes that a loaded library adds.
#include "user/customclasses.h"
#include "shared/textcase.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct TControlClass {
  std::string Name;
  TControlFactory Factory;
};
struct TDialogClass {
  std::string Name;
  TDialogDresser Dresser;
};

// The list is built at the first call, so a registration made while other files' globals are still
// being set up finds it ready.
std::vector<TControlClass>& ControlClasses() {
  static std::vector<TControlClass> classes;
  return classes;
}

std::vector<TDialogClass>& DialogClasses() {
  static std::vector<TDialogClass> classes;
  return classes;
}

// Class names compare without regard to case (A to Z).
bool SameName(const std::string& a, const char* b) {
  // A null name matches no entry, which lets the lookups below take null and answer as for an
  // unknown class.
  return b && SameTextIgnoringCase(a, b);
}

bool StartsWith(const std::string& name, const char* prefix) {
  size_t length = std::strlen(prefix);
  // The length test comes first, so a name shorter than the prefix fails at once; "BorBtn" with
  // the prefix "BOR" compares "Bor" and matches.
  return name.size() >= length && SameName(name.substr(0, length), prefix);
}

// The pointer leads into the vector and holds only until an entry is added or erased, so callers
// use it at once.
template <typename T>
T* Find(std::vector<T>& classes, const char* name) {
  for (T& entry : classes) {
    if (SameName(entry.Name, name)) return &entry;
  }
  return nullptr;
}

}  // namespace

void RegisterControlClass(const char* className, TControlFactory factory) {
  if (!className || !factory) return;
  // A name registered again keeps its one entry and takes the new factory, so a list holds no name
  // twice.
  if (TControlClass* existing = Find(ControlClasses(), className)) {
    existing->Factory = factory;
    return;
  }
  ControlClasses().push_back({className, factory});
}

void RegisterDialogClass(const char* className, TDialogDresser dresser) {
  if (!className || !dresser) return;
  if (TDialogClass* existing = Find(DialogClasses(), className)) {
    existing->Dresser = dresser;
    return;
  }
  DialogClasses().push_back({className, dresser});
}

void UnregisterWindowClasses(const char* prefix) {
  if (!prefix) return;
  // Controls and dialogs are kept in separate lists, so both must be swept.
  std::erase_if(ControlClasses(), [prefix](const TControlClass& c) { return StartsWith(c.Name, prefix); });
  std::erase_if(DialogClasses(), [prefix](const TDialogClass& c) { return StartsWith(c.Name, prefix); });
}

bool ControlClassRegistered(const char* className) {
  return Find(ControlClasses(), className) != nullptr;
}

bool DialogClassRegistered(const char* className) {
  return Find(DialogClasses(), className) != nullptr;
}

TControlFactory FindControlFactory(const char* className) {
  // Null sends MakeWidget in controls.cpp on to its fallback widgets.
  TControlClass* entry = Find(ControlClasses(), className);
  return entry ? entry->Factory : nullptr;
}

TDialogDresser FindDialogDresser(const char* className) {
  TDialogClass* entry = Find(DialogClasses(), className);
  return entry ? entry->Dresser : nullptr;
}
