// DOS paths: OEM text to Linux paths through the virtual current drive and directory;
// delete and rename; drives, current directories and free space.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "dos/dos.h"
#include "internal.h"
#include "win/paths.h"
#include "win/text.h"

namespace {

constexpr int kDrives = 26;

// The virtual current drive and the current directory of each drive, set by Int21SetDrive
// and Int21ChDir. A drive whose directory was never set answers from the process's
// working directory (see CurrentDirLocked).
struct DirState {
  std::mutex mutex;
  int drive = 2;  // C
  std::string dir[kDrives];
  bool dirSet[kDrives] = {};
};

DirState& State() {
  static DirState state;
  return state;
}

bool IsDriveSpec(const std::string& s) {
  return s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]));
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The Linux directory that a drive letter stands for, "" for the root (the rule of
// WinHostPath, which owns the mapping; this only reads it to place the working directory).
std::string DriveRoot(int drive) {
  std::string var = "BRISLE_DRIVE_";
  var += static_cast<char>('A' + drive);
  const char* mapped = std::getenv(var.c_str());
  std::string root = mapped ? mapped : "";
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

// The components of a DOS directory text with "." and ".." worked out (never above the
// root), joined by backslashes.
std::string NormaliseDir(const std::string& text) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = i;
    while (j < text.size() && !IsSeparator(text[j])) ++j;
    std::string part = text.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '\\';
    out += part;
  }
  return out;
}

// The current directory of drive, without drive and leading backslash. REQUIRES: the
// state's mutex is held.
std::string CurrentDirLocked(DirState& state, int drive) {
  if (state.dirSet[drive]) return state.dir[drive];
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return "";
  std::string cwd = buf;
  std::string root = DriveRoot(drive);
  if (root.empty()) return NormaliseDir(cwd);
  if (cwd == root) return "";
  if (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
      cwd[root.size()] == '/')
    return NormaliseDir(cwd.substr(root.size()));
  return "";
}

// A path in UTF-8 made absolute on its drive: "X:\dir\rest". Absolute paths without a
// drive letter stay as they are, since the program's own paths (the module file name)
// come in that form and WinHostPath reads them as Linux paths.
std::string AbsoluteDosPath(const std::string& path, int* driveOut) {
  DirState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  int drive = state.drive;
  std::string rest = path;
  bool hasDrive = IsDriveSpec(path);
  if (hasDrive) {
    drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    rest = path.substr(2);
  }
  if (driveOut) *driveOut = drive;
  if (!rest.empty() && IsSeparator(rest[0])) return path;
  std::string out;
  out += static_cast<char>('A' + drive);
  out += ":\\";
  std::string cur = CurrentDirLocked(state, drive);
  out += cur;
  if (!cur.empty() && !rest.empty()) out += '\\';
  out += rest;
  return out;
}

std::string ToUtf8(const char* path) { return WinAnsiToUtf8(DosOemToAnsi(path ? path : "")); }

std::string ToOem(const std::string& utf8) {
  std::string ansi = WinUtf8ToAnsi(utf8);
  std::string oem(ansi.size(), '\0');
  AnsiToOemBuff(ansi.data(), oem.data(), static_cast<UINT>(ansi.size()));
  return oem;
}

// The drive a number names (0 = current, 1 = A), or -1.
int DriveOf(uint16_t drive) {
  if (drive > kDrives) return -1;
  if (drive == 0) {
    DirState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.drive;
  }
  return drive - 1;
}

}  // namespace

std::string DosOemToAnsi(const std::string& oem) {
  std::string ansi(oem.size(), '\0');
  OemToAnsiBuff(oem.data(), ansi.data(), static_cast<UINT>(oem.size()));
  return ansi;
}

bool DosOemName(const std::string& hostName, std::string* oem) {
  std::string ansi = WinUtf8ToAnsi(hostName);
  if (WinAnsiToUtf8(ansi) != hostName) return false;
  *oem = ToOem(hostName);
  return DosOemToAnsi(*oem) == ansi;
}

std::string DosHostPath(const char* path) {
  std::string utf8 = ToUtf8(path);
  if (utf8.empty()) return utf8;
  return WinHostPath(AbsoluteDosPath(utf8, nullptr).c_str());
}

void DosSplitPath(const std::string& path, std::string* dir, std::string* name) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos && IsDriveSpec(path)) cut = 1;
  size_t start = cut == std::string::npos ? 0 : cut + 1;
  *dir = path.substr(0, start);
  *name = path.substr(start);
}

const char* Int21HostPath(const char* path) {
  thread_local std::string result;
  result = DosHostPath(path);
  return result.c_str();
}

uint16_t Int21Delete(const char* path) {
  std::string host = DosHostPath(path);
  if (host.empty()) return DosFail(DOSERR_NOT_FOUND);
  DosJournalBeforeChange(host);
  DosCountChange();
  if (::unlink(host.c_str()) != 0) return DosFailErrno(host);
  return 0;
}

namespace {

// The Linux paths of a rename (counted as a change for the crash hook); 0 or the DOS code.
uint16_t RenamePaths(const char* oldPath, const char* newPath, std::string* from,
                     std::string* to) {
  *from = DosHostPath(oldPath);
  *to = DosHostPath(newPath);
  if (from->empty()) return DosFail(DOSERR_NOT_FOUND);
  if (to->empty()) return DosFail(DOSERR_PATH_NOT_FOUND);
  DosJournalBeforeChange(*from);
  DosJournalBeforeChange(*to);
  DosCountChange();
  return 0;
}

// The DOS code of a failed rename of from.
uint16_t RenameFailed(int err, const std::string& from) {
  if (err == EEXIST || err == ENOTEMPTY || err == EISDIR) return DosFail(DOSERR_ACCESS);
  // A missing target directory is a missing path whichever of the two is missing.
  struct stat st;
  if (err == ENOENT && ::lstat(from.c_str(), &st) == 0) return DosFail(DOSERR_PATH_NOT_FOUND);
  return DosFail(DosCodeForErrno(err, from));
}

}  // namespace

uint16_t Int21Rename(const char* oldPath, const char* newPath) {
  std::string from, to;
  if (uint16_t rc = RenamePaths(oldPath, newPath, &from, &to); rc != 0) return rc;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the no-replace rename: a hard link refuses an existing target
    // just as well (files only).
    if (::link(from.c_str(), to.c_str()) != 0) {
      err = errno;
    } else {
      ::unlink(from.c_str());
      return 0;
    }
  }
  return RenameFailed(err, from);
}

uint16_t Int21Replace(const char* oldPath, const char* newPath) {
  std::string from, to;
  if (uint16_t rc = RenamePaths(oldPath, newPath, &from, &to); rc != 0) return rc;
  if (::rename(from.c_str(), to.c_str()) != 0) return RenameFailed(errno, from);
  // The new name is in place; syncing the directory makes it last. Should the sync fail,
  // the replacement has still happened, and that is what the caller must be told.
  std::string dir = to.substr(0, to.find_last_of('/') + 1);
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return 0;
}

uint16_t Int21GetDrive() {
  DirState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return static_cast<uint16_t>(state.drive);
}

uint16_t Int21SetDrive(uint16_t drive) {
  if (drive >= kDrives) return DosFail(DOSERR_INVALID_DRIVE);
  DirState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.drive = drive;
  return 0;
}

uint16_t Int21GetCurrentDir(uint16_t drive, char* buffer, uint32_t size) {
  int d = DriveOf(drive);
  if (d < 0) return DosFail(DOSERR_INVALID_DRIVE);
  std::string dir;
  {
    DirState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    dir = CurrentDirLocked(state, d);
  }
  std::string oem = ToOem(dir);
  if (buffer == nullptr || oem.size() + 1 > size) return DosFail(DOSERR_INVALID_PARAMETER);
  std::memcpy(buffer, oem.c_str(), oem.size() + 1);
  return 0;
}

uint16_t Int21ChDir(const char* path) {
  std::string utf8 = ToUtf8(path);
  if (utf8.empty()) return DosFail(DOSERR_PATH_NOT_FOUND);
  int drive = 0;
  std::string full = AbsoluteDosPath(utf8, &drive);
  std::string host = WinHostPath(full.c_str());
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DosFail(DOSERR_PATH_NOT_FOUND);
  std::string rest = IsDriveSpec(full) ? full.substr(2) : full;
  DirState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!IsDriveSpec(full)) {
    // A Linux-style absolute path: it names a directory of the current drive only when it
    // lies below the drive's root.
    std::string root = DriveRoot(drive);
    if (!root.empty()) {
      std::string probe = rest;
      std::replace(probe.begin(), probe.end(), '\\', '/');
      if (probe.compare(0, root.size(), root) != 0 ||
          (probe.size() > root.size() && probe[root.size()] != '/'))
        return DosFail(DOSERR_PATH_NOT_FOUND);
      rest = probe.substr(root.size());
    }
  }
  state.dir[drive] = NormaliseDir(rest);
  state.dirSet[drive] = true;
  return 0;
}

uint16_t Int21GetDiskFree(uint16_t drive, uint32_t* freeBytes, uint32_t* totalBytes) {
  int d = DriveOf(drive);
  if (d < 0) return DosFail(DOSERR_INVALID_DRIVE);
  std::string letter(1, static_cast<char>('A' + d));
  letter += ":";
  struct statvfs vfs;
  if (::statvfs(DosHostPath(letter.c_str()).c_str(), &vfs) != 0) return DosFail(DOSERR_INVALID_DRIVE);
  auto cap = [](unsigned long long v) {
    return static_cast<uint32_t>(std::min<unsigned long long>(v, 0xFFFFFFFFull));
  };
  if (freeBytes) *freeBytes = cap(static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize);
  if (totalBytes) *totalBytes = cap(static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize);
  return 0;
}
