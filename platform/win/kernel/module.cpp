// The module table: registered modules, their resources, library loading and exports.
#include "win/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/paths.h"

namespace {

struct Module {
  const WinModuleDescriptor* desc = nullptr;
  void* dl = nullptr;        // dlopen handle for loaded libraries
  int fd = -1;               // the open file it was loaded through (its name while loaded)
  int loadCount = 0;         // LoadLibrary calls not yet matched by FreeLibrary
  std::string path;          // Linux path of the file, empty for the program
};

struct Resource {
  HINSTANCE owner;
  const WinResourceEntry* entry;
};

struct ModuleTable {
  std::vector<std::unique_ptr<Module>> modules;
  const WinModuleDescriptor* program = nullptr;
  std::string programPath;
};

ModuleTable& Table() {
  static ModuleTable table;
  return table;
}

HINSTANCE ToHandle(Module* m) { return reinterpret_cast<HINSTANCE>(m); }

Module* FromHandle(HINSTANCE h) {
  for (auto& m : Table().modules)
    if (ToHandle(m.get()) == h) return m.get();
  return nullptr;
}

Module* Find(const WinModuleDescriptor* desc) {
  for (auto& m : Table().modules)
    if (m->desc == desc) return m.get();
  return nullptr;
}

bool SameName(LPCSTR a, LPCSTR b) {
  if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b)) return a == b;
  return strcasecmp(a, b) == 0;
}

std::string RealProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = 0;
  return buf;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "DIR/NAME.DLL" may stand for "DIR/libname.so" beside it.
std::string LibraryFile(const std::string& hostPath) {
  if (IsFile(hostPath)) return hostPath;
  size_t slash = hostPath.rfind('/');
  std::string dir = hostPath.substr(0, slash);
  std::string base = hostPath.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && strcasecmp(base.c_str() + dot, ".dll") == 0) {
    std::string stem = base.substr(0, dot);
    for (char& c : stem) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string candidate = WinHostPath((dir + "/lib" + stem + ".so").c_str());
    if (IsFile(candidate)) return candidate;
  }
  return "";
}

// A file or directory that someone else could have put or changed code in: owned by
// another user (root aside), or writable by others (by the group only when it is not the
// user's own group).
bool Untrusted(const struct stat& st) {
  if (st.st_uid != getuid() && st.st_uid != 0) return true;
  if (st.st_mode & S_IWOTH) return true;
  return (st.st_mode & S_IWGRP) && st.st_gid != getgid();
}

// Opens a library file for loading, refusing one that is untrusted or whose directory is.
// Returns the descriptor, or -1 with *code set.
int OpenTrusted(const std::string& file, uintptr_t* code) {
  size_t slash = file.rfind('/');
  std::string dir = slash == 0 ? "/" : file.substr(0, slash);
  struct stat dst;
  if (stat(dir.c_str(), &dst) != 0) {
    *code = 3;
    return -1;
  }
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat fst;
  if (fd < 0 || fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
    if (fd >= 0) close(fd);
    *code = 2;
    return -1;
  }
  if (Untrusted(dst) || Untrusted(fst)) {
    close(fd);
    *code = 5;
    return -1;
  }
  return fd;
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Drops one open of a library loaded through fd. A library that stays mapped (the loader
// may keep one) keeps its descriptor, and with it its name, so that no other library is
// mistaken for it later.
void Unload(void* dl, int fd) {
  dlclose(dl);
  if (void* still = dlopen(FdPath(fd).c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
    dlclose(still);
    return;
  }
  close(fd);
}

}  // namespace

HINSTANCE WinModuleInstance(const WinModuleDescriptor* desc) {
  if (desc == nullptr) return nullptr;
  if (Module* m = Find(desc)) return ToHandle(m);
  auto m = std::make_unique<Module>();
  m->desc = desc;
  Table().modules.push_back(std::move(m));
  return ToHandle(Table().modules.back().get());
}

void WinSetProgramModule(const WinModuleDescriptor* desc) {
  Table().program = desc;
  WinModuleInstance(desc);
}

void WinForgetModule(HINSTANCE instance) {
  auto& mods = Table().modules;
  mods.erase(std::remove_if(mods.begin(), mods.end(),
                            [&](const std::unique_ptr<Module>& m) { return ToHandle(m.get()) == instance; }),
             mods.end());
}

const WinModuleDescriptor* WinModuleDescriptorOf(HINSTANCE instance) {
  Module* m = FromHandle(instance);
  return m ? m->desc : nullptr;
}

HINSTANCE WinModuleAt(size_t index) {
  auto& mods = Table().modules;
  return index < mods.size() ? ToHandle(mods[index].get()) : nullptr;
}

HMODULE GetModuleHandle(LPCSTR name) {
  if (name == nullptr) {
    Module* m = Find(Table().program);
    return m ? ToHandle(m) : nullptr;
  }
  std::string want = name;
  size_t slash = want.find_last_of("\\/:");
  if (slash != std::string::npos) want = want.substr(slash + 1);
  size_t dot = want.rfind('.');
  if (dot != std::string::npos) want = want.substr(0, dot);
  for (auto& m : Table().modules)
    if (m->desc && m->desc->name && strcasecmp(m->desc->name, want.c_str()) == 0) return ToHandle(m.get());
  return nullptr;
}

HINSTANCE LoadLibrary(LPCSTR path) {
  auto fail = [](uintptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
  if (path == nullptr || *path == 0) return fail(2);
  std::string dos = path;
  bool hasDir = dos.find_first_of("\\/:") != std::string::npos;
  std::string host;
  if (!hasDir) {
    host = WinHostPath((std::string(WinProgramDirectory()) + "/" + dos).c_str());
  } else {
    host = WinHostPath(path);
    if (host.empty() || host[0] != '/') return fail(2);  // never the current directory
  }
  std::string file = LibraryFile(host);
  if (file.empty()) return fail(2);
  // The real file (links resolved) is the one checked, loaded and remembered.
  char real[PATH_MAX];
  if (realpath(file.c_str(), real) == nullptr) return fail(2);
  file = real;

  for (auto& m : Table().modules) {
    if (m->dl && m->path == file) {
      ++m->loadCount;
      return ToHandle(m.get());
    }
  }
  // Load what was checked: the open file itself, not the name again. The dynamic loader
  // knows a library by the name it was opened under and answers a later open of the same
  // name with it, so the descriptor stays open while the library is mapped: no other
  // library can be opened under its name.
  uintptr_t code = 0;
  int fd = OpenTrusted(file, &code);
  if (fd < 0) return fail(code);
  void* dl = dlopen(FdPath(fd).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    close(fd);
    return fail(11);
  }
  auto describe = reinterpret_cast<const WinModuleDescriptor* (*)()>(dlsym(dl, "BrisleModuleDescriptor"));
  if (describe == nullptr || describe() == nullptr) {
    Unload(dl, fd);
    return fail(11);
  }
  const WinModuleDescriptor* desc = describe();
  Module* m = Find(desc);
  if (m && m->dl) {  // the same library by another name (a link): one more load of it
    Unload(dl, fd);
    ++m->loadCount;
    return ToHandle(m);
  }
  if (m == nullptr) {
    m = FromHandle(WinModuleInstance(desc));
  }
  m->dl = dl;
  m->fd = fd;
  m->path = file;
  m->loadCount = 1;
  // The library's own start: a library that cannot set itself up is not loaded.
  using LibMainProc = int (*)(HINSTANCE, WORD, WORD, LPSTR);
  if (auto init = reinterpret_cast<LibMainProc>(dlsym(dl, "LibMain"))) {
    char empty[1] = "";
    if (init(ToHandle(m), 0, 0, empty) == 0) {
      WinForgetModule(ToHandle(m));
      Unload(dl, fd);
      return fail(20);
    }
  }
  return ToHandle(m);
}

void FreeLibrary(HINSTANCE instance) {
  Module* m = FromHandle(instance);
  if (m == nullptr || m->dl == nullptr) return;
  if (--m->loadCount > 0) return;
  // The library's exit procedure runs while its module is still registered.
  using WepProc = int16_t (*)(int16_t);
  if (auto wep = reinterpret_cast<WepProc>(GetProcAddress(instance, "WEP"))) wep(0);
  void* dl = m->dl;
  const int fd = m->fd;
  WinForgetModule(instance);
  Unload(dl, fd);
}

FARPROC GetProcAddress(HINSTANCE instance, LPCSTR name) {
  Module* m = FromHandle(instance);
  if (m == nullptr || name == nullptr) return nullptr;
  if (IS_INTRESOURCE(name)) {
    WORD ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    for (size_t i = 0; i < m->desc->ordinalCount; ++i)
      if (m->desc->ordinals[i].ordinal == ordinal) return m->desc->ordinals[i].proc;
    return nullptr;
  }
  for (size_t i = 0; i < m->desc->ordinalCount; ++i)
    if (m->desc->ordinals[i].name && strcasecmp(m->desc->ordinals[i].name, name) == 0)
      return m->desc->ordinals[i].proc;
  if (m->dl) return reinterpret_cast<FARPROC>(dlsym(m->dl, name));
  return nullptr;
}

const char* WinFindString(HINSTANCE instance, UINT id) {
  Module* m = FromHandle(instance);
  if (m == nullptr || m->desc->strings == nullptr) return nullptr;
  for (size_t i = 0; i < m->desc->stringCount; ++i)
    if (m->desc->strings[i].id == id) return m->desc->strings[i].text;
  return nullptr;
}

int LoadString(HINSTANCE instance, UINT id, LPSTR buf, int size) {
  const char* text = WinFindString(instance, id);
  if (text == nullptr || buf == nullptr || size <= 0) {
    if (buf && size > 0) buf[0] = 0;
    return 0;
  }
  int n = static_cast<int>(std::min<size_t>(strlen(text), static_cast<size_t>(size - 1)));
  memcpy(buf, text, n);
  buf[n] = 0;
  return n;
}

HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type) {
  Module* m = FromHandle(instance);
  if (m == nullptr || m->desc->resources == nullptr) return nullptr;
  for (size_t i = 0; i < m->desc->resourceCount; ++i) {
    const WinResourceEntry& e = m->desc->resources[i];
    if (SameName(e.type, type) && SameName(e.name, name))
      return reinterpret_cast<HRSRC>(const_cast<WinResourceEntry*>(&e));
  }
  return nullptr;
}

HGLOBAL LoadResource(HINSTANCE, HRSRC res) { return res ? static_cast<HGLOBAL>(res) : nullptr; }

LPVOID LockResource(HGLOBAL res) {
  if (res == nullptr) return nullptr;
  return const_cast<void*>(static_cast<const WinResourceEntry*>(res)->data);
}

BOOL UnlockResource(HGLOBAL) { return FALSE; }
BOOL FreeResource(HGLOBAL) { return FALSE; }

DWORD SizeofResource(HINSTANCE, HRSRC res) {
  return res ? reinterpret_cast<const WinResourceEntry*>(res)->size : 0;
}

void WinSetProgramPath(const char* path) { Table().programPath = path ? path : ""; }

int GetModuleFileName(HINSTANCE instance, LPSTR buf, int size) {
  if (buf == nullptr || size <= 0) return 0;
  std::string path;
  Module* m = FromHandle(instance);
  if (m && !m->path.empty())
    path = m->path;
  else if (instance == nullptr || (m && m->desc == Table().program))
    path = Table().programPath.empty() ? RealProgramPath() : Table().programPath;
  else
    return 0;
  std::string dos = WinDosPath(path);
  int n = static_cast<int>(std::min<size_t>(dos.size(), static_cast<size_t>(size - 1)));
  memcpy(buf, dos.data(), n);
  buf[n] = 0;
  return n;
}

const char* WinProgramDirectory() {
  static std::string dir;
  std::string path = Table().programPath.empty() ? RealProgramPath() : Table().programPath;
  size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return dir.c_str();
}
