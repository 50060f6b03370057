// Loaded libraries over dlopen; the host's loader is reached from this file only.
#include "kernel/library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "kernel/fileservices.h"

namespace {

constexpr HMODULE FirstModule = 0x1000;

struct TLoadedLibrary {
  std::string HostPath;  // the real path, so that two names of one file share the load
  void* Handle = nullptr;
  int Usage = 0;
};

std::vector<TLoadedLibrary>& Libraries() {
  static std::vector<TLoadedLibrary> libraries;
  return libraries;
}

TLoadedLibrary* LibraryOf(HMODULE module) {
  std::vector<TLoadedLibrary>& libraries = Libraries();
  if (module < FirstModule || module - FirstModule >= static_cast<int>(libraries.size()))
    return nullptr;
  TLoadedLibrary& library = libraries[module - FirstModule];
  return library.Handle ? &library : nullptr;
}

bool IsPlainName(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos;
}

// The directories a plain name is looked for in, in order: the system directory, then the
// Windows directory. Neither the current directory nor a document's folder is ever one of
// them, so a library planted where a program is started from is never loaded.
std::vector<std::string> SearchDirectories() {
  char windows[MaxPathLength + 1] = {};
  if (GetWindowsDirectory(windows, sizeof windows) == 0 || windows[0] == '\0') return {};
  std::string directory(windows);
  if (directory.back() != '\\') directory += '\\';
  return {directory + "SYSTEM\\", directory};
}

HMODULE FindInPath(const std::string& path, std::string& dosPath) {
  uint16_t attr = 0;
  const TDosError error = GetFAttr(path.c_str(), attr);
  if (error != DosError::None)
    return error == DosError::PathNotFound ? LoadError::PathNotFound : LoadError::FileNotFound;
  if (attr & faDirectory)
    return LoadError::AccessDenied;
  dosPath = path;
  return 0;
}

// The DOS path of the library to load, or the error that says why there is none.
HMODULE FindLibraryFile(const std::string& name, std::string& dosPath) {
  if (!IsPlainName(name))
    return FindInPath(name, dosPath);
  for (const std::string& directory : SearchDirectories()) {
    if (FindInPath(directory + name, dosPath) == 0)
      return 0;
  }
  return LoadError::FileNotFound;
}

HMODULE TableSlot(const std::string& hostPath, void* handle) {
  std::vector<TLoadedLibrary>& libraries = Libraries();
  for (size_t i = 0; i < libraries.size(); ++i) {
    if (libraries[i].Handle)
      continue;
    libraries[i] = TLoadedLibrary{hostPath, handle, 1};
    return static_cast<HMODULE>(FirstModule + i);
  }
  libraries.push_back(TLoadedLibrary{hostPath, handle, 1});
  return static_cast<HMODULE>(FirstModule + libraries.size() - 1);
}

HMODULE AlreadyLoaded(const std::string& hostPath) {
  std::vector<TLoadedLibrary>& libraries = Libraries();
  for (size_t i = 0; i < libraries.size(); ++i) {
    if (libraries[i].Handle && libraries[i].HostPath == hostPath) {
      ++libraries[i].Usage;
      return static_cast<HMODULE>(FirstModule + i);
    }
  }
  return 0;
}

// Opens the library and runs its entry point; a library without one, or whose entry point
// refuses, is closed again.
HMODULE OpenLibrary(const std::string& hostPath) {
  void* handle = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    return LoadError::NotALibrary;
  using TEntry = int (*)(unsigned);
  auto entry = reinterpret_cast<TEntry>(dlsym(handle, LibraryEntryPoint));
  if (!entry) {
    dlclose(handle);
    return LoadError::InvalidLibrary;
  }
  const HMODULE module = TableSlot(hostPath, handle);
  if (entry(module) != 0)
    return module;
  Libraries()[module - FirstModule] = TLoadedLibrary{};
  dlclose(handle);
  return LoadError::InvalidLibrary;
}

}  // namespace

HMODULE LoadLibrary(const char* name) {
  if (!name || !*name)
    return LoadError::FileNotFound;
  std::string dosPath;
  if (const HMODULE error = FindLibraryFile(name, dosPath))
    return error;
  std::string hostPath;
  if (Kernel().Directories().HostPath(dosPath.c_str(), hostPath) != DosError::None)
    return LoadError::FileNotFound;
  char real[PATH_MAX];
  if (!realpath(hostPath.c_str(), real))
    return LoadError::FileNotFound;
  if (const HMODULE loaded = AlreadyLoaded(real))
    return loaded;
  return OpenLibrary(real);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  TLoadedLibrary* library = LibraryOf(module);
  if (!library || !name)
    return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(library->Handle, name));
}

void FreeLibrary(HMODULE module) {
  TLoadedLibrary* library = LibraryOf(module);
  if (!library || --library->Usage > 0)
    return;
  void* handle = library->Handle;
  *library = TLoadedLibrary{};
  dlclose(handle);
}
