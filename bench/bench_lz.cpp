// Speed of the LZ codec on generated text and binary data against gzip of the same data,
// and of CopyLZFile on a plain 256 MB file against cp of the same file, side
// by side in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/hostfiles.h"
#include "lzexpand/lzcodec.h"
#include "lzexpand/lzexpand.h"
#include "kernel/fileservices.h"

// Times LZ compression and expansion on 4 MiB of generated text and binary data, and a 256 MiB
// copy through CopyLZFile and through cp, then prints how they compare with gzip and cp. The
// samples and the copy files are made on first use and kept for later benchmarks.
// TRecordingReporter stores the rates as the benchmark library reports them, and main reads them
// back by name once the runs are over. gzip is timed apart from the library, with a steady clock.
// A ratio is left out when either of its rates is 0.
extern char** environ;
namespace fs = std::filesystem;

namespace {
using TBytes = std::vector<uint8_t>;
constexpr size_t SampleSize = 4 << 20;
constexpr int64_t CopySize = int64_t(256) << 20;

TBytes GeneratedText() {
  static const char* const words[] = {
      "directory", "file",  "copy",     "the",   "newer", "of",   "older",  "backup",
      "and",       "drive", "options",  "batch", "pair",  "run",  "to",     "settings",
      "window",    "a",     "message",  "is",    "with",  "size", "date",   "time",
      "program",   "in",    "dialog",   "it",    "when",  "each", "source", "target"};
  // The fixed seed gives the same text on every run, so rates and size ratios can be compared
  // between runs.
  std::mt19937 random(1);
  TBytes out;
  size_t column = 0;
  while (out.size() < SampleSize) {
    const char* word = words[random() % std::size(words)];
    out.insert(out.end(), word, word + std::char_traits<char>::length(word));
    // Counts the word and the one separator after it. At column 66 "copy" gives 71 and a space
    // follows; at column 68 it gives 73, so the line ends with CR LF.
    column += std::char_traits<char>::length(word) + 1;
    if (column < 72) {
      out.push_back(' ');
      continue;
    }
    out.push_back('\r');
    out.push_back('\n');
    column = 0;
  }
  // The last word may run past the end, so the text is cut to exactly SampleSize, the length
  // BM_Expand checks for.
  out.resize(SampleSize);
  return out;
}

// Code-like data: short repeats at small distances, zero padding, tables and noise.
TBytes GeneratedBinary() {
  std::mt19937 random(2);
  TBytes out;
  while (out.size() < SampleSize) {
    switch (random() % 5) {
      case 0:
        out.insert(out.end(), 1 + random() % 64, 0);
        break;
      case 1:
        // Rising table of 16 bytes in steps of four with a random low bit: 0 or 1, 4 or 5, up to
        // 60 or 61.
        for (int k = 0; k < 16; ++k) out.push_back(uint8_t(k * 4 + random() % 2));
        break;
      case 2:
      case 3: {
        size_t back = 1 + random() % 2000, length = 3 + random() % 20;
        // Copies byte by byte from the growing output, so a distance shorter than the length
        // repeats itself: back 1 and length 5 add the last byte five times. Nothing is copied
        // while the output is still shorter than the distance.
        for (size_t k = 0; k < length && back <= out.size(); ++k)
          out.push_back(out[out.size() - back]);
        break;
      }
      default:
        for (int k = 0; k < 8; ++k) out.push_back(uint8_t(random()));
    }
  }
  out.resize(SampleSize);
  return out;
}

// Builds both samples at the first call, whichever is asked for. The benchmarks call it before
// their timed loop, so the generation is not measured.
const TBytes& Sample(int which) {
  static const TBytes text = GeneratedText(), binary = GeneratedBinary();
  return which == 0 ? text : binary;
}

const TBytes& Compressed(int which) {
  static TBytes files[2];
  // Each sample is packed once, when first needed; an empty entry means not done yet.
  if (files[which].empty()) LzCompressBuffer(Sample(which).data(), SampleSize, 0, files[which]);
  return files[which];
}

void BM_Compress(benchmark::State& state) {
  const TBytes& data = Sample(int(state.range(0)));
  for (auto _ : state) {
    TBytes out;
    // Reserves 4718656 bytes for the 4 MiB sample, so the output does not reallocate in the timed
    // loop until it outgrows that.
    out.reserve(data.size() * 9 / 8 + 64);
    benchmark::DoNotOptimize(LzCompressBuffer(data.data(), data.size(), 0, out));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  // Taken after the loop, so packing the sample once more for its size costs no measured time. A
  // ratio of 0.4 means the packed data is 40% of the plain size.
  const double packed = double(Compressed(int(state.range(0))).size());
  state.counters["size_ratio"] = packed / double(data.size());
}

void BM_Expand(benchmark::State& state) {
  const TBytes& file = Compressed(int(state.range(0)));
  for (auto _ : state) {
    TBytes out;
    out.reserve(SampleSize);
    bool ok = LzExpandBuffer(file.data(), file.size(), out);
    if (!ok || out.size() != SampleSize) state.SkipWithError("expansion failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SampleSize));
}

// The files of the copy comparison live in a folder beside the benchmark program, so on
// the disk of the build; the folder goes when the program ends.
struct TCopyFiles {
  fs::path Root, Source, Dest;
  std::unique_ptr<THostKernel> Services;
  bool Ready = false;

  TCopyFiles() {
    std::string pattern = (fs::read_symlink("/proc/self/exe").parent_path() / "lzbench-XXXXXX");
    // mkdtemp replaces the X's in the string itself. On failure Root stays empty and Ready false,
    // so the destructor deletes nothing and the benchmarks skip.
    if (!mkdtemp(pattern.data())) return;
    Root = pattern;
    THostSetup setup;
    setup.Prefix = (Root / "prefix").string();
    setup.InitialDirectory = Root.string();
    setup.HomeDirectory = Root.string();
    setup.RuntimeDirectory = (Root / "run").string();
    fs::create_directories(setup.RuntimeDirectory);
    fs::permissions(setup.RuntimeDirectory, fs::perms::owner_all);
    Services = CreateHostKernel(setup);
    SetKernel(*Services);
    Source = Root / "prefix" / "drive_c" / "BIG.DAT";
    Dest = Root / "prefix" / "drive_c" / "COPY.DAT";
    Ready = WriteSource();
  }
  ~TCopyFiles() {
    // The order matters: the global kernel is unset before the object it was set from is
    // destroyed, and the folder goes only after the services that worked in it.
    SetKernel(std::nullopt);
    Services.reset();
    std::error_code ignored;
    if (!Root.empty()) fs::remove_all(Root, ignored);
  }
  bool WriteSource() {
    std::ofstream out(Source, std::ios::binary);
    std::mt19937_64 random(3);
    // 131072 words of 8 bytes make a block of 1 MiB, so the file takes 256 writes, each of fresh
    // random data.
    std::vector<uint64_t> block(1 << 17);
    for (int64_t written = 0; written < CopySize; written += int64_t(block.size() * 8)) {
      for (uint64_t& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
    }
    return bool(out);
  }
};

// Held by pointer so that main can delete the files at a chosen moment, and so that a run without
// the copy benchmarks never writes them.
std::unique_ptr<TCopyFiles> Files;

TCopyFiles& CopyFiles() {
  if (!Files) Files = std::make_unique<TCopyFiles>();
  return *Files;
}

void BM_CopyLZFile256MB(benchmark::State& state) {
  TCopyFiles& files = CopyFiles();
  if (!files.Ready) return state.SkipWithError("cannot make the files");
  // As in a run, whose new files are not flushed one by one but together at its end.
  Kernel().Drives().HoldNewFiles(true);
  for (auto _ : state) {
    OFSTRUCT of;
    int in = LZOpenFile("C:\\BIG.DAT", &of, OF_READ);
    int out = LZOpenFile("C:\\COPY.DAT", &of, OF_CREATE);
    int64_t copied = CopyLZFile(in, out);
    LZClose(out);
    LZClose(in);
    if (copied != CopySize) state.SkipWithError("CopyLZFile failed");
    // Deleting the copy and switching the hold off and on again stay outside the measured time,
    // and the next round starts without a destination file.
    state.PauseTiming();
    Kernel().Drives().HoldNewFiles(false);
    fs::remove(files.Dest);
    Kernel().Drives().HoldNewFiles(true);
    state.ResumeTiming();
  }
  Kernel().Drives().HoldNewFiles(false);
  state.SetBytesProcessed(int64_t(state.iterations()) * CopySize);
}

bool RunCp(TCopyFiles& files) {
  std::string source = files.Source.string(), dest = files.Dest.string();
  char* argv[] = {const_cast<char*>("cp"), source.data(), dest.data(), nullptr};
  pid_t pid = 0;
  // Stays -1 when the spawn fails, so that counts as a failure too. Only a normal exit with code 0
  // gives status 0.
  int status = -1;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
  return status == 0;
}

void BM_Cp256MB(benchmark::State& state) {
  TCopyFiles& files = CopyFiles();
  if (!files.Ready) return state.SkipWithError("cannot make the files");
  for (auto _ : state) {
    if (!RunCp(files)) state.SkipWithError("cp failed");
    state.PauseTiming();
    fs::remove(files.Dest);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * CopySize);
}

// gzip reads the sample repeated eight times from a file and writes to /dev/null, so that
// its process start weighs little; its window of 32 kB cannot see one copy from the next,
// so every copy costs it what the first does. The best of five runs, in MB/s of the
// uncompressed data.
bool RunGzip(const std::string& option, const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Redirects descriptor 1 in the child only; the output of this program is unaffected.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = "gzip", stdoutOption = "-c";
  char* argv[] = {program.data(), const_cast<char*>(option.c_str()), stdoutOption.data(),
                  const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, "gzip", &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status == 0;
}

// Rates for gzip -1, -9 and -d. They stay 0 when anything failed, which main takes as not
// measured.
struct TGzipRates {
  double Fastest = 0, Smallest = 0, Expand = 0;
};

TGzipRates GzipRates(int which) {
  TGzipRates rates;
  char pattern[] = "/tmp/koplmate-gzip-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return rates;
  const fs::path dir = pattern;
  const std::string plain = (dir / "SAMPLE").string(), packed = plain + ".gz";
  constexpr int Copies = 8;
  {
    // The inner block closes the stream, so the whole file is written out before gzip reads it.
    std::ofstream out(plain, std::ios::binary);
    for (int k = 0; k < Copies; ++k) {
      out.write(reinterpret_cast<const char*>(Sample(which).data()), std::streamsize(SampleSize));
    }
  }
  // This run goes through the shell for its redirection and is not timed; its output is the input
  // of the -d runs.
  const std::string pack = "gzip -1 -c '" + plain + "' > '" + packed + "'";
  if (std::system(pack.c_str()) == 0) {
    // Decimal megabytes, as in MegabytesPerSecond: 4194304 * 8 / 1e6 is about 33.55, so a best
    // time of 0.5 s gives 67.1 MB/s.
    const double megabytes = double(SampleSize) * Copies / 1e6;
    double bestFastest = 1e9, bestSmallest = 1e9, bestExpand = 1e9;
    bool ok = true;
    auto timed = [&](const char* option, const std::string& file, double& best) {
      auto start = std::chrono::steady_clock::now();
      // RunGzip stands first so that it runs even after an earlier failure; one failure keeps ok
      // false for all later rounds, and no rates are returned.
      ok = RunGzip(option, file) && ok;
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    // The three options take turns in each round, so a slow spell of the machine does not fall on
    // all five runs of one option.
    for (int round = 0; round < 5; ++round) {
      timed("-1", plain, bestFastest);
      timed("-9", plain, bestSmallest);
      timed("-d", packed, bestExpand);
    }
    if (ok) rates = {megabytes / bestFastest, megabytes / bestSmallest, megabytes / bestExpand};
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return rates;
}

// Argument 0 is the text and 1 the binary sample. ArgName turns them into "binary:0" and
// "binary:1", the keys main looks up.
BENCHMARK(BM_Compress)->Arg(0)->Arg(1)->ArgName("binary")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand)->Arg(0)->Arg(1)->ArgName("binary")->Unit(benchmark::kMillisecond);
// Both copy the same file from the page cache onto the same disk; the median of five
// runs each goes into the ratio.
BENCHMARK(BM_Cp256MB)->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyLZFile256MB)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Keeps the rates of the finished benchmarks for the summary lines.
class TRecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Repetitions also report aggregates such as mean and median; only the single runs are kept,
      // since the median is worked out here.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto rate = run.counters.find("bytes_per_second");
      // Built from function and arguments only, without the iteration and repetition parts of the
      // full name. A benchmark without arguments keeps the slash, as in "BM_Cp256MB/".
      std::string name = run.run_name.function_name + "/" + run.run_name.args;
      if (rate != run.counters.end()) Rates[name].push_back(rate->second);
      auto ratio = run.counters.find("size_ratio");
      if (ratio != run.counters.end()) Ratios[run.run_name.args] = ratio->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median of the repetitions, in MB/s; 0 when the benchmark did not run.
  double MegabytesPerSecond(const std::string& name) const {
    auto found = Rates.find(name);
    if (found == Rates.end() || found->second.empty()) return 0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    // Of five sorted values this is the third, index 2; with an even count it is the upper of the
    // middle two.
    return values[values.size() / 2] / 1e6;
  }
  std::map<std::string, std::vector<double>> Rates;
  std::map<std::string, double> Ratios;
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Removes the 256 MiB files before gzip is timed, and takes the kernel down while main still
  // runs rather than during static destruction.
  Files.reset();

  const char* kinds[] = {"text", "binary"};
  std::vector<std::string> ratios;
  for (int which = 0; which < 2; ++which) {
    std::string arg = "binary:" + std::to_string(which);
    const double compress = reporter.MegabytesPerSecond("BM_Compress/" + arg);
    const double expand = reporter.MegabytesPerSecond("BM_Expand/" + arg);
    const TGzipRates gzip = GzipRates(which);
    std::printf("lz %s %zu bytes: compress %.1f MB/s, expand %.1f MB/s, size ratio %.3f\n",
                kinds[which], SampleSize, compress, expand, reporter.Ratios[arg]);
    std::printf("gzip of the same %s: gzip -1 %.1f MB/s, gzip -9 %.1f MB/s, gzip -d %.1f MB/s\n",
                kinds[which], gzip.Fastest, gzip.Smallest, gzip.Expand);
    char line[128];
    // The encoder searches the whole window and parses for the smallest output, so its like
    // is gzip -9; gzip -1 is printed above for scale.
    if (compress > 0 && gzip.Smallest > 0) {
      std::snprintf(line, sizeof line, "ratio lz_compress_%s_vs_gzip_9 %.3f target >=1.0",
                    kinds[which], compress / gzip.Smallest);
      ratios.push_back(line);
    }
    if (expand > 0 && gzip.Expand > 0) {
      std::snprintf(line, sizeof line, "ratio lz_expand_%s_vs_gzip_d %.3f target >=1.0",
                    kinds[which], expand / gzip.Expand);
      ratios.push_back(line);
    }
  }
  // The ratio lines were held back so that they come together after the figures of both samples.
  for (const std::string& line : ratios) std::printf("%s\n", line.c_str());
  double ours = reporter.MegabytesPerSecond("BM_CopyLZFile256MB/");
  double cp = reporter.MegabytesPerSecond("BM_Cp256MB/");
  std::printf("copylzfile 256 MB plain file: %.1f MB/s\n", ours);
  std::printf("cp 256 MB plain file: %.1f MB/s\n", cp);
  if (ours > 0 && cp > 0) {
    std::printf("ratio copylzfile_vs_cp_neither_flushed %.3f target >=0.9\n", ours / cp);
  }
  return 0;
}
