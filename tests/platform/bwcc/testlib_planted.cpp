// A library planted where it must never be loaded: loading it at all runs its constructor,
// which leaves a mark file (the path in PLANTED_LIBRARY_MARK, else PLANTED.RAN in the
// process's host directory).
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMark() {
  const char* mark = std::getenv("PLANTED_LIBRARY_MARK");
  if (FILE* file = std::fopen(mark && *mark ? mark : "PLANTED.RAN", "w")) {
    std::fputs("the planted library ran\n", file);
    std::fclose(file);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int LibMain(unsigned) { return 1; }
