// The services in force for the process, and the host services made on first use.
#include "shared/fileservices.h"

#include <mutex>

#include "platform/kernel/hostfiles.h"

namespace {

struct TServicesInForce {
  std::mutex Mutex;
  std::unique_ptr<TFileServices> Host;
  TFileServices* Chosen = nullptr;
};

TServicesInForce& InForce() {
  static TServicesInForce state;
  return state;
}

}  // namespace

TFileServices& FileServices() {
  TServicesInForce& state = InForce();
  std::lock_guard<std::mutex> guard(state.Mutex);
  if (state.Chosen != nullptr) return *state.Chosen;
  if (!state.Host) state.Host = CreateHostFileServices(THostSetup{});
  return *state.Host;
}

// Returns nullptr when the host services were in force, so that putting the result back
// restores them without making them.
TFileServices* SetFileServices(TFileServices* services) {
  TServicesInForce& state = InForce();
  std::lock_guard<std::mutex> guard(state.Mutex);
  TFileServices* previous = state.Chosen;
  state.Chosen = services;
  return previous;
}

void FileServicesIdle() {
  TFileServices* services = nullptr;
  {
    TServicesInForce& state = InForce();
    std::lock_guard<std::mutex> guard(state.Mutex);
    services = state.Chosen != nullptr ? state.Chosen : state.Host.get();
  }
  if (services != nullptr) services->Idle();
}

void ResetHostFileServices() {
  TServicesInForce& state = InForce();
  std::lock_guard<std::mutex> guard(state.Mutex);
  state.Host.reset();
}
