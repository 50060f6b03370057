// The kernel in force for the process, and the host kernel made on first use.
#include "kernel/fileservices.h"

#include <mutex>

#include "kernel/hostfiles.h"

namespace {

// Gives the process its kernel: the one chosen through SetKernel, or else a host kernel that the
// first call to Kernel makes and later calls share. One mutex guards both.
struct TKernelInForce {
  std::mutex Mutex;
  std::unique_ptr<THostKernel> Host;
  std::optional<TKernel> Chosen;
};

TKernelInForce& InForce() {
  static TKernelInForce state;
  return state;
}

}  // namespace

TKernel Kernel() {
  TKernelInForce& state = InForce();
  std::lock_guard<std::mutex> guard(state.Mutex);
  if (state.Chosen) return *state.Chosen;
  if (!state.Host) state.Host = CreateHostKernel(THostSetup{});
  return *state.Host;
}

std::optional<TKernel> SetKernel(std::optional<TKernel> kernel) {
  TKernelInForce& state = InForce();
  std::lock_guard<std::mutex> guard(state.Mutex);
  std::optional<TKernel> previous = state.Chosen;
  // An empty value brings the host kernel back into force.
  state.Chosen = kernel;
  return previous;
}

void KernelIdle() {
  TDrives* drives = nullptr;
  {
    TKernelInForce& state = InForce();
    std::lock_guard<std::mutex> guard(state.Mutex);
    if (state.Chosen) {
      drives = &state.Chosen->Drives();
    } else if (state.Host) {
      drives = state.Host.get();
    }
  }
  // Idle runs after the lock is released, so it does not hold up other callers of Kernel. With no
  // kernel yet, none is made.
  if (drives != nullptr) drives->Idle();
}

void ResetHostKernel() {
  TKernelInForce& state = InForce();
  std::lock_guard<std::mutex> guard(state.Mutex);
  // A chosen kernel stays in force.
  state.Host.reset();
}
