// Host file access of the resource compiler.
#include "rcfiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

namespace fs = std::filesystem;

bool IsRegularFile(const fs::path& path) {
  // With an error code the query returns false for a missing path instead of throwing.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::string EscapeDependency(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

bool ReadHostFile(const std::string& path, std::string& bytes) {
  if (!IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteHostFile(const std::string& path, const std::string& bytes) {
  // Writing beside the target first means a failed write leaves the existing file as it was.
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in the check below.
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (!error) return true;
  std::remove(temporary.c_str());
  return false;
}

TIncludeResolver HostFileResolver(std::vector<std::string> includeDirs) {
  return [includeDirs = std::move(includeDirs)](const std::string& fromFile,
                                                const std::string& name, TScriptFile& file) {
    fs::path wanted(name);
    std::vector<fs::path> candidates;
    if (wanted.is_absolute()) {
      candidates.push_back(wanted);
    } else {
      // The including file's own directory comes first, then the include directories in their
      // given order; the first readable candidate wins.
      candidates.push_back(fs::path(fromFile).parent_path() / wanted);
      for (const std::string& dir : includeDirs) candidates.push_back(fs::path(dir) / wanted);
    }
    for (const fs::path& candidate : candidates) {
      // Normalizing is purely textual: "res/../app.ico" becomes "app.ico" without consulting the
      // disk.
      std::string path = candidate.lexically_normal().string();
      if (!ReadHostFile(path, file.Bytes)) continue;
      // Path is set only on success, to the candidate that was read.
      file.Path = path;
      return true;
    }
    return false;
  };
}

std::string DependencyLine(const std::string& output, const std::vector<std::string>& inputs) {
  std::string line = EscapeDependency(output) + ":";
  // Each input follows a backslash and newline, which continue the rule on an indented line.
  for (const std::string& input : inputs) line += " \\\n  " + EscapeDependency(input);
  return line + "\n";
}
