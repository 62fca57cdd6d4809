// Kernel services: OpenFile, temporary files, drive kinds, version information and the
// process-wide odds and ends.
#include "win/kernel.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "win/clock.h"
#include "win/paths.h"
#include "win/profile.h"
#include "win/text.h"

// Opens, creates and deletes files under DOS names, and answers queries about temporary names,
// drives, versions and the process. OpenFile turns a name into a Linux path with Locate, fills the
// caller's record with FillRecord and only then acts, through the table in gFileOps for opens and
// by unlink for deletes. Errors travel as DOS codes: an open operation returns them negated, and
// OpenFile puts them in the record. Version queries go in three calls, size, block, then value,
// and the tag in the block ties the last two together.
extern char** environ;

namespace {

// ---------------------------------------------------------------------------------------
// Files through the installed operations

int PosixOpen(const char* hostPath, UINT mode, bool create) {
  int access = (mode & 3) == OF_WRITE ? O_WRONLY : (mode & 3) == OF_READWRITE ? O_RDWR : O_RDONLY;
  int flags = access | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0);
  // O_TRUNC needs write access, so a file created with a read-only mode is opened for both reading
  // and writing.
  if (create && access == O_RDONLY) flags = (flags & ~O_ACCMODE) | O_RDWR;
  int fd = open(hostPath, flags, 0666);
  // The DOS code comes back negated, as descriptors are zero or more: a missing file in an
  // existing directory gives -2, a missing directory -3.
  if (fd < 0) return -static_cast<int>(WinDosErrorForPath(errno, hostPath));
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {  // a directory is no file to DOS
    close(fd);
    return -5;
  }
  return fd;
}

void PosixClose(int handle) { close(handle); }

const WinFileOps kPosixOps = {PosixOpen, PosixClose};
// Holds a pointer to the table, not a copy, so an installed table must stay alive while in use. It
// is never null, since WinSetFileOps puts kPosixOps in place of null.
std::atomic<const WinFileOps*> gFileOps{&kPosixOps};

bool Exists(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The absolute Linux path for a DOS-style name, and whether it had a directory.
std::string Absolute(const std::string& host) {
  if (!host.empty() && host[0] == '/') return host;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return host;
  std::string base = cwd;
  std::string rest = host;
  while (rest.rfind("./", 0) == 0) rest = rest.substr(2);
  return base == "/" ? "/" + rest : base + "/" + rest;
}

// Where OpenFile finds a file: a name with a directory as it is; a bare name, unless it
// is being created, in the search order of the header.
std::string Locate(const std::string& dosPath, bool create) {
  if (dosPath.find_first_of("\\/:") != std::string::npos || create) return Absolute(WinHostPath(dosPath.c_str()));
  const std::string dirs[] = {".", WinWindowsDirectory(), std::string(WinWindowsDirectory()) + "/SYSTEM",
                              WinProgramDirectory()};
  for (const std::string& dir : dirs) {
    std::string candidate = Absolute(WinHostPath((dir + "/" + dosPath).c_str()));
    if (Exists(candidate)) return candidate;
  }
  // Found nowhere: the path in the current directory is still returned, so the record gets a name
  // and the open reports the error.
  return Absolute(WinHostPath(dosPath.c_str()));
}

// 1 for a directory on a network file system (NFS, SMB/CIFS, AFS, Coda, 9P, Ceph), 0 for
// another, -1 when it cannot be examined.
int IsRemoteDirectory(const std::string& dir) {
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) != 0) return -1;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969: case 0x517B: case 0xFF534D42: case 0xFE534D42: case 0x5346414F:
    case 0x73757245: case 0x01021997: case 0x00C36400:
      return 1;
    default:
      return 0;
  }
}

void FillRecord(LPOFSTRUCT ofs, const std::string& hostPath) {
  ofs->cBytes = sizeof(OFSTRUCT);
  ofs->nErrCode = 0;
  memset(ofs->reserved, 0, sizeof ofs->reserved);
  std::string dos = WinDosPath(hostPath);
  // The name is cut to the field, then converted to OEM in place; OF_REOPEN in OpenFile converts
  // it back.
  lstrcpyn(ofs->szPathName, dos.c_str(), OFS_MAXPATHNAME);
  AnsiToOem(ofs->szPathName, ofs->szPathName);
  // The file may not exist yet, so its directory is examined: "/a/b.txt" asks about "/a/". A
  // directory that cannot be examined (-1) counts as fixed.
  ofs->fFixedDisk = IsRemoteDirectory(hostPath.substr(0, hostPath.rfind('/') + 1)) != 1;
}

// ---------------------------------------------------------------------------------------
// Small process state

std::atomic<UINT> gErrorMode{0};

}  // namespace

WORD WinDosErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EXDEV: return 17;
    case ENODEV: case ENXIO: return 15;
    case EIO: return 31;
    case EAGAIN: return 33;  // a lock held by another handle
    case EEXIST: return 80;
    case ENOSPC: return 39;
    case EINVAL: return 87;
    default: return 31;  // general failure
  }
}

// ENOENT stands for both a missing file and a missing directory, which DOS tells apart: for
// "/a/b.txt" the result is 2 when /a is a directory and 3 when it is not. The error comes as an
// argument, so the stat here may change errno.
WORD WinDosErrorForPath(int err, const char* hostPath) {
  if (err == ENOENT && hostPath) {
    const char* slash = strrchr(hostPath, '/');
    std::string dir = slash == nullptr ? "." : slash == hostPath ? "/" : std::string(hostPath, slash);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
  }
  return WinDosErrorFromErrno(err);
}

void WinSetFileOps(const WinFileOps* ops) { gFileOps.store(ops ? ops : &kPosixOps); }

HFILE OpenFile(LPCSTR path, LPOFSTRUCT ofs, UINT style) {
  if (ofs == nullptr) return HFILE_ERROR;
  std::string dos;
  // A reopen takes the name from the record of an earlier call and ignores path. The name is
  // copied out first because FillRecord overwrites the record.
  if (style & OF_REOPEN) {
    char ansi[OFS_MAXPATHNAME];
    OemToAnsi(ofs->szPathName, ansi);
    dos = ansi;
  } else {
    dos = path ? path : "";
  }
  if (dos.empty()) {
    ofs->cBytes = sizeof(OFSTRUCT);
    ofs->nErrCode = 2;
    return HFILE_ERROR;
  }
  bool create = (style & OF_CREATE) != 0;
  std::string host = Locate(dos, create);
  FillRecord(ofs, host);
  // Parsing ends before any file is opened or removed, even when OF_CREATE or OF_DELETE is also
  // set.
  if (style & OF_PARSE) return 0;
  // Deletion does not go through the installed operations. A bare name was looked up in the search
  // directories, so the file removed may lie outside the current one.
  if (style & OF_DELETE) {
    if (unlink(host.c_str()) == 0) return 1;
    ofs->nErrCode = WinDosErrorForPath(errno, host.c_str());
    return HFILE_ERROR;
  }
  const WinFileOps* ops = gFileOps.load();
  int h = ops->open(host.c_str(), style & 0x00FF, create);
  if (h < 0) {
    ofs->nErrCode = static_cast<WORD>(-h);
    return HFILE_ERROR;
  }
  // The test is a real open, so with the default operations OF_CREATE still creates or empties the
  // file. The result is 1, not a handle.
  if (style & OF_EXIST) {
    ops->close(h);
    return 1;
  }
  return h;
}

// ---------------------------------------------------------------------------------------
// Temporary files

const char* WinTempDirectory() {
  // The string is rebuilt on each call, so the pointer is good only until the next one;
  // GetTempFileName copies it at once. An empty string means that there is no usable directory.
  static std::mutex lock;
  static std::string dir;
  std::lock_guard<std::mutex> guard(lock);
  const char* base = getenv("TMPDIR");
  std::string want = std::string(base && *base == '/' ? base : "/tmp") + "/brisle-" + std::to_string(getuid());
  struct stat st;
  if (mkdir(want.c_str(), 0700) != 0 && errno != EEXIST) return "";
  // Ours only: a directory (not a link to one) that belongs to this user and no one else
  // can write to.
  if (lstat(want.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return "";
  if ((st.st_mode & 0077) != 0 && chmod(want.c_str(), 0700) != 0) return "";
  dir = want;
  return dir.c_str();
}

UINT GetTempFileName(BYTE, LPCSTR prefix, UINT unique, LPSTR tempFile) {
  if (tempFile == nullptr) return 0;
  tempFile[0] = 0;
  std::string dir = WinTempDirectory();
  if (dir.empty()) return 0;
  std::string pre;
  for (const char* p = prefix ? prefix : ""; *p && pre.size() < 3; ++p) {
    char c = *p;
    if (c == '/' || c == '\\' || c == ':' || c == '.') break;  // a prefix names no directory
    pre += WinUpperChar(c);
  }
  // Prefix "ABC" and number 0x2A give "~ABC002A.TMP", which fits the 8.3 form.
  auto name = [&](UINT n) {
    char buf[16];
    snprintf(buf, sizeof buf, "%04X", n & 0xFFFF);
    return dir + "/~" + pre + buf + ".TMP";
  };
  auto give = [&](UINT n) {
    std::string dos = WinDosPath(name(n));
    lstrcpyn(tempFile, dos.c_str(), 144);
    return n;
  };
  // A number given by the caller only makes a name; no file is created or looked for.
  if (unique != 0) return give(unique & 0xFFFF);
  UINT start = GetTickCount() & 0xFFFF;
  for (UINT i = 0; i < 0xFFFF; ++i) {
    // The numbers skip 0, which means failure: from a start of 0xFFFF the first two tries are
    // 0xFFFF and 1.
    UINT n = ((start - 1 + i) % 0xFFFF) + 1;  // 1..0xFFFF
    // O_EXCL makes test and creation one step, so two processes cannot both be given the name. The
    // empty file stays behind to hold it.
    int fd = open(name(n).c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return give(n);
    }
    if (errno != EEXIST) return 0;
  }
  return 0;
}

BYTE GetTempDrive(char) { return 'C'; }

// ---------------------------------------------------------------------------------------
// Drives

UINT GetDriveType(int drive) {
  if (drive < 0 || drive > 25) return 0;
  char letter = static_cast<char>('A' + drive);
  std::string var = std::string("BRISLE_DRIVETYPE_") + letter;
  // The environment decides first, drive 3 by BRISLE_DRIVETYPE_D; an unknown value falls through
  // to the examination of the directory.
  if (const char* kind = getenv(var.c_str())) {
    if (strcasecmp(kind, "remote") == 0) return DRIVE_REMOTE;
    if (strcasecmp(kind, "removable") == 0) return DRIVE_REMOVABLE;
    if (strcasecmp(kind, "fixed") == 0) return DRIVE_FIXED;
  }
  std::string root = std::string(1, letter) + ":\\";
  switch (IsRemoteDirectory(WinHostPath(root.c_str()))) {
    case 0: return DRIVE_FIXED;
    case 1: return DRIVE_REMOTE;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------
// Versions

DWORD GetVersion() { return 0x06000A03u; }

namespace {

// The block that GetFileVersionInfo hands out: a tag, then the fixed information.
constexpr DWORD kVersionTag = 0x4E565242;  // "BRVN"
struct VersionBlock {
  DWORD tag;
  VS_FIXEDFILEINFO fixed;
};

// Loads the library to reach its descriptor, so the library's own start and exit code may run.
bool ReadVersion(LPCSTR file, VS_FIXEDFILEINFO* out) {
  HINSTANCE lib = LoadLibrary(file);
  if (reinterpret_cast<uintptr_t>(lib) < 32) return false;
  const WinModuleDescriptor* desc = WinModuleDescriptorOf(lib);
  bool have = desc && desc->version;
  // Copied before FreeLibrary, which may unmap the library and the descriptor with it.
  if (have) *out = *desc->version;
  FreeLibrary(lib);
  return have;
}

}  // namespace

DWORD GetFileVersionInfoSize(LPCSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  VS_FIXEDFILEINFO info;
  return ReadVersion(file, &info) ? sizeof(VersionBlock) : 0;
}

BOOL GetFileVersionInfo(LPCSTR file, DWORD, DWORD len, LPVOID data) {
  VersionBlock block{kVersionTag, {}};
  if (data == nullptr || len < sizeof block || !ReadVersion(file, &block.fixed)) return FALSE;
  memcpy(data, &block, sizeof block);
  return TRUE;
}

// Knows the root block "\" only. The result points into data, so it lives no longer than the
// caller's buffer.
BOOL VerQueryValue(LPCVOID data, LPCSTR block, LPVOID* buffer, UINT* len) {
  if (data == nullptr || block == nullptr || buffer == nullptr || len == nullptr) return FALSE;
  const auto* b = static_cast<const VersionBlock*>(data);
  if (b->tag != kVersionTag || strcmp(block, "\\") != 0) return FALSE;
  *buffer = const_cast<VS_FIXEDFILEINFO*>(&b->fixed);
  *len = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// Process services

UINT SetHandleCount(UINT count) { return count > 255 ? 255 : count; }

UINT SetErrorMode(UINT mode) { return gErrorMode.exchange(mode); }

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) { return proc; }
void FreeProcInstance(FARPROC) {}

LPSTR GetDOSEnvironment() {
  static std::once_flag once;
  static std::string block;
  // The block is built once, as "A=1", 0, "B=2", 0, 0, and later changes to the environment do not
  // show in it.
  std::call_once(once, [] {
    for (char** e = environ; e && *e; ++e) {
      block += *e;
      block += '\0';
    }
    block += '\0';
  });
  return block.data();
}

HTASK GetCurrentTask() {
  static int task;
  return reinterpret_cast<HTASK>(&task);
}

void Yield() {}
