// A well-formed library: its entry point counts its runs, and it exports one function.
namespace {
int EntryRuns = 0;
}

extern "C" __attribute__((visibility("default"))) int LibMain(unsigned) {
  ++EntryRuns;
  return 1;
}

extern "C" __attribute__((visibility("default"))) int PlainEntryRuns() { return EntryRuns; }
