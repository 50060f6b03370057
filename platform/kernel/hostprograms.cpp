// The host kernel's programs: children it starts, their usage counts and other instances.
#include "hostkernel.h"
#include "instance.h"

uint16_t THostFileServices::StartProgram(const std::vector<std::string>& argv) {
  return Children.Start(argv);
}

int16_t THostFileServices::GetModuleUsage(uint16_t instance) { return Children.Usage(instance); }

bool THostFileServices::AnotherInstanceRunning(const char* programName) {
  if (programName == nullptr) return false;
  return AnotherInstanceHolds(InstanceLockDirectory(Setup.RuntimeDirectory), programName);
}
