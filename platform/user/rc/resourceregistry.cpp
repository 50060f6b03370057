// The registry of resource modules that generated code fills at start-up.
#include "user/resourcetypes.h"
#include "shared/textcase.h"

#include <algorithm>
#include <vector>

namespace {

// Built on first use, so that a module registering itself from a static initializer in any
// translation unit finds the list ready.
std::vector<const TResourceModule*>& Modules() {
  static std::vector<const TResourceModule*> modules;
  return modules;
}

bool SameName(const char* a, const char* b) {
  return a && b && SameTextIgnoringCase(a, b);
}

template <typename T>
const T* FindIn(const T* items, int count, const char* name) {
  for (int i = 0; i < count; ++i) {
    if (SameName(items[i].Name, name)) return &items[i];
  }
  return nullptr;
}

}  // namespace

void RegisterResourceModule(const TResourceModule* module) {
  if (!module) return;
  auto& modules = Modules();
  if (std::find(modules.begin(), modules.end(), module) != modules.end()) return;
  modules.push_back(module);
}

void UnregisterResourceModule(const TResourceModule* module) {
  auto& modules = Modules();
  modules.erase(std::remove(modules.begin(), modules.end(), module), modules.end());
}

const TDialogTemplate* FindDialogTemplate(const char* name) {
  for (const TResourceModule* module : Modules()) {
    if (auto* found = FindIn(module->Dialogs, module->DialogCount, name)) return found;
  }
  return nullptr;
}

const TIconResource* FindIconResource(const char* name) {
  for (const TResourceModule* module : Modules()) {
    if (auto* found = FindIn(module->Icons, module->IconCount, name)) return found;
  }
  return nullptr;
}

const TAcceleratorTable* FindAcceleratorTable(const char* name) {
  for (const TResourceModule* module : Modules()) {
    if (auto* found = FindIn(module->Accelerators, module->AcceleratorCount, name)) return found;
  }
  return nullptr;
}
