// Listing and resolving a directory of 300 files through the DOS view, against plain
// readdir and stat over the same directory.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/hostfiles.h"
#include "kernel/fileservices.h"

namespace {

// Compares the time to list a directory and query each file through the DOS file services with the
// time for the same work through readdir and lstat. Both benchmarks use one temporary prefix, made
// on first use and removed at exit. Each iteration lists the folder twice and then looks up every
// name of the second listing. TRatioReporter keeps the times, from which main prints the ratio.
constexpr int FileCount = 300;

// A prefix of its own with 300 files in C:\BENCH, removed at exit.
struct TBenchPrefix {
  std::string Root;
  std::string Folder;
  std::unique_ptr<THostKernel> Services;

  TBenchPrefix() {
    char pattern[] = "/tmp/koplmate-bench-XXXXXX";
    // Leaves Services null, which main checks before any benchmark uses it.
    if (mkdtemp(pattern) == nullptr) return;
    Root = pattern;
    THostSetup setup;
    setup.Prefix = Root + "/prefix";
    setup.HomeDirectory = Root;
    setup.RuntimeDirectory = Root;
    setup.InitialDirectory = Root;
    Services = CreateHostKernel(setup);
    Services->MkDir("C:\\BENCH");
    for (int i = 0; i < FileCount; ++i) {
      char name[32];
      snprintf(name, sizeof name, "C:\\BENCH\\FILE%04d.DAT", i);
      THandle handle = InvalidHandle;
      // A file that cannot be made is left out, and the "files" counter then shows fewer than 300.
      if (Services->FileCreate(name, handle) != DosError::None) continue;
      uint32_t done = 0;
      // Sixteen bytes of the name serve as content; the name is 21 characters long, so the read
      // stays inside it.
      Services->BlockWrite(handle, name, 16, done);
      Services->FileClose(handle);
    }
    Folder = setup.Prefix + "/drive_c/BENCH";
  }
  ~TBenchPrefix() {
    // The services go before the folder they work in is deleted.
    Services.reset();
    std::error_code error;
    if (!Root.empty()) std::filesystem::remove_all(Root, error);
  }
};

// The first call builds the prefix. main makes it before the runs, so the setup is not timed.
TBenchPrefix& Prefix() {
  static TBenchPrefix prefix;
  return prefix;
}

void DosViewListing(benchmark::State& state) {
  THostKernel& services = *Prefix().Services;
  int64_t entries = 0;
  for (auto _ : state) {
    std::vector<std::string> names;
    for (int pass = 0; pass < 2; ++pass) {
      // Only the names of the last pass are kept, so both passes are paid for but each file is
      // looked up once.
      names.clear();
      TSearchRec rec;
      for (TDosError e = services.FindFirst("C:\\BENCH\\*.*", 0, rec); !e;
           e = services.FindNext(rec)) {
        names.emplace_back(rec.Name);
      }
    }
    for (const std::string& name : names) {
      uint16_t attr = 0;
      std::string path = "C:\\BENCH\\" + name;
      services.GetFAttr(path.c_str(), attr);
      benchmark::DoNotOptimize(attr);
    }
    entries += static_cast<int64_t>(names.size());
  }
  state.counters["files"] = static_cast<double>(entries) / static_cast<double>(state.iterations());
}

void ReaddirStat(benchmark::State& state) {
  const std::string& folder = Prefix().Folder;
  int64_t entries = 0;
  for (auto _ : state) {
    std::vector<std::string> names;
    for (int pass = 0; pass < 2; ++pass) {
      names.clear();
      DIR* dir = opendir(folder.c_str());
      if (dir == nullptr) break;
      while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = folder + "/" + entry->d_name;
        struct stat status {};
        // The type needs an lstat per entry here, and the loop below does another one, so each
        // file costs three in an iteration.
        if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
          names.emplace_back(entry->d_name);
        }
      }
      closedir(dir);
    }
    for (const std::string& name : names) {
      struct stat status {};
      std::string path = folder + "/" + name;
      benchmark::DoNotOptimize(lstat(path.c_str(), &status));
    }
    entries += static_cast<int64_t>(names.size());
  }
  state.counters["files"] = static_cast<double>(entries) / static_cast<double>(state.iterations());
}

// Keeps the time per iteration of every run, to print the ratio after the table.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Runs with the same name overwrite each other, so the last one counts. Both benchmarks use
    // the same time unit, which cancels out in the ratio.
    for (const Run& run : runs) Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times;
};

}  // namespace

BENCHMARK(DosViewListing);
BENCHMARK(ReaddirStat);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (Prefix().Services == nullptr) {
    fprintf(stderr, "bench_kernel: cannot make a temporary prefix\n");
    return 1;
  }
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark that did not run has no entry, and the lookup yields 0, so no ratio is printed.
  double dosView = reporter.Times["DosViewListing"];
  double plain = reporter.Times["ReaddirStat"];
  if (dosView > 0 && plain > 0) {
    printf("ratio listing_vs_readdir_stat %.2f target <=3\n", dosView / plain);
  }
  benchmark::Shutdown();
  return 0;
}
