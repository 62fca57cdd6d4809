// The DOS services over the host's file system.
#include "dos.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "win/clock.h"
#include "win/paths.h"

namespace {

thread_local uint16_t g_lastError = 0;

uint16_t Fail(uint16_t code) {
  g_lastError = code;
  return code;
}

uint16_t FromErrno(int e) {
  switch (e) {
    case ENOENT: return DOSERR_NOT_FOUND;
    case ENOTDIR: return DOSERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOSERR_TOO_MANY_OPEN;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP: return DOSERR_ACCESS;
    case EBADF: return DOSERR_BAD_HANDLE;
    case EEXIST: return DOSERR_EXISTS;
    case EAGAIN: return DOSERR_LOCK;
    default: return 31;  // general failure
  }
}

uint16_t Errno() { return Fail(FromErrno(errno)); }

int LockFd(int fd, short type, uint32_t offset, uint32_t length) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  int rc = fcntl(fd, F_OFD_SETLK, &fl);
  if (rc != 0 && errno == EBADF && type == F_WRLCK) {
    // A handle open for reading only takes the read form of the lock.
    fl.l_type = F_RDLCK;
    rc = fcntl(fd, F_OFD_SETLK, &fl);
  }
  return rc;
}

bool Matches(const char* pattern, const char* name) {
  // DOS wildcards over 8.3 names, case-insensitive: '*' ends its part, '?' any one character.
  auto split = [](const char* s, std::string& base, std::string& ext) {
    const char* dot = std::strrchr(s, '.');
    base.assign(s, dot ? static_cast<size_t>(dot - s) : std::strlen(s));
    ext = dot ? dot + 1 : "";
  };
  auto part = [](const std::string& p, const std::string& n) {
    size_t i = 0;
    for (; i < p.size(); ++i) {
      if (p[i] == '*') return true;
      if (i >= n.size()) return false;
      if (p[i] != '?' && toupper(static_cast<unsigned char>(p[i])) !=
                             toupper(static_cast<unsigned char>(n[i])))
        return false;
    }
    return i == n.size();
  };
  std::string pb, pe, nb, ne;
  split(pattern, pb, pe);
  split(name, nb, ne);
  return part(pb, nb) && part(pe, ne);
}

struct Search {
  std::string dir;
  std::string pattern;
  DIR* d = nullptr;
};
Search g_search;

uint16_t PackTime(const tm& t) {
  return static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}
uint16_t PackDate(const tm& t) {
  return static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

uint16_t NextMatch(uint8_t* record) {
  if (!g_search.d) return Fail(DOSERR_NO_MORE_FILES);
  while (dirent* e = readdir(g_search.d)) {
    size_t len = std::strlen(e->d_name);
    if (len > 12 || e->d_name[0] == '.') continue;
    if (!Matches(g_search.pattern.c_str(), e->d_name)) continue;
    std::string full = g_search.dir + "/" + e->d_name;
    struct stat st{};
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::memset(record, 0, DOS_FIND_RECORD);
    tm local{};
    WinLocalTime(&st.st_mtime, &local);
    record[DOS_FIND_ATTR] = 0x20;
    uint16_t t = PackTime(local), d = PackDate(local);
    record[DOS_FIND_TIME] = static_cast<uint8_t>(t);
    record[DOS_FIND_TIME + 1] = static_cast<uint8_t>(t >> 8);
    record[DOS_FIND_DATE] = static_cast<uint8_t>(d);
    record[DOS_FIND_DATE + 1] = static_cast<uint8_t>(d >> 8);
    uint32_t size = static_cast<uint32_t>(st.st_size);
    for (int i = 0; i < 4; ++i) record[DOS_FIND_SIZE + i] = static_cast<uint8_t>(size >> (8 * i));
    std::memcpy(record + DOS_FIND_NAME, e->d_name, len);
    return 0;
  }
  closedir(g_search.d);
  g_search.d = nullptr;
  return Fail(DOSERR_NO_MORE_FILES);
}

}  // namespace

uint16_t DosOpenFile(const char* path, uint16_t mode, int16_t* handle) {
  int flags = O_CLOEXEC;
  switch (mode & 0x0F) {
    case DOS_READ: flags |= O_RDONLY; break;
    case DOS_WRITE: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
  }
  int fd = open(WinHostPath(path).c_str(), flags);
  if (fd < 0) return Errno();
  if (fd > 0x7FFF) {
    close(fd);
    return Fail(DOSERR_TOO_MANY_OPEN);
  }
  *handle = static_cast<int16_t>(fd);
  return 0;
}

uint16_t DosCreateFile(const char* path, int16_t* handle) {
  int fd = open(WinHostPath(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                0644);
  if (fd < 0) return Errno();
  *handle = static_cast<int16_t>(fd);
  return 0;
}

uint16_t DosCreateNewFile(const char* path, int16_t* handle) {
  int fd = open(WinHostPath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0600);
  if (fd < 0) return Errno();
  *handle = static_cast<int16_t>(fd);
  return 0;
}

uint16_t DosCloseFile(int16_t handle) { return close(handle) == 0 ? 0 : Errno(); }

uint16_t DosReadFile(int16_t handle, void* buffer, uint32_t n, uint32_t* got) {
  *got = 0;
  if (n == 0) return 0;
  off_t pos = lseek(handle, 0, SEEK_CUR);
  if (pos < 0) return Errno();
  // Locks are mandatory for reads: a range held through another handle cannot be read.
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = pos;
  fl.l_len = n;
  if (fcntl(handle, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) return Fail(DOSERR_LOCK);
  ssize_t r = read(handle, buffer, n);
  if (r < 0) return Errno();
  *got = static_cast<uint32_t>(r);
  return 0;
}

uint16_t DosWriteFile(int16_t handle, const void* buffer, uint32_t n, uint32_t* put) {
  *put = 0;
  ssize_t r = write(handle, buffer, n);
  if (r < 0) return Errno();
  *put = static_cast<uint32_t>(r);
  return 0;
}

uint16_t DosSeekFile(int16_t handle, uint32_t offset, uint32_t* pos) {
  off_t r = lseek(handle, static_cast<off_t>(offset), SEEK_SET);
  if (r < 0) return Errno();
  *pos = static_cast<uint32_t>(r);
  return 0;
}

uint16_t DosDeleteFile(const char* path) {
  return unlink(WinHostPath(path).c_str()) == 0 ? 0 : Errno();
}

uint16_t DosRename(const char* oldPath, const char* newPath) {
  std::string from = WinHostPath(oldPath), to = WinHostPath(newPath);
  // link + unlink refuses an existing target, as DOS does.
  if (link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? Fail(DOSERR_ACCESS) : Errno();
  if (unlink(from.c_str()) != 0) {
    uint16_t e = Errno();
    unlink(to.c_str());
    return e;
  }
  return 0;
}

uint16_t DosCommitFile(int16_t handle) { return fsync(handle) == 0 ? 0 : Errno(); }

uint16_t DosLockRegion(int16_t handle, uint32_t offset, uint32_t length) {
  if (length == 0) return 0;
  return LockFd(handle, F_WRLCK, offset, length) == 0 ? 0 : Errno();
}

uint16_t DosUnlockRegion(int16_t handle, uint32_t offset, uint32_t length) {
  if (length == 0) return 0;
  return LockFd(handle, F_UNLCK, offset, length) == 0 ? 0 : Errno();
}

uint32_t DosGetFileTime(int16_t handle) {
  struct stat st{};
  if (fstat(handle, &st) != 0) {
    Errno();
    return 0xFFFFFFFFu;
  }
  tm local{};
  WinLocalTime(&st.st_mtime, &local);
  return static_cast<uint32_t>(PackTime(local)) | (static_cast<uint32_t>(PackDate(local)) << 16);
}

uint16_t DosSetFileTime(int16_t handle, uint16_t time, uint16_t date) {
  tm local{};
  local.tm_year = (date >> 9) + 80;
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  local.tm_isdst = -1;
  timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = mktime(&local);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  return futimens(handle, ts) == 0 ? 0 : Errno();
}

uint16_t DosFindFirst(const char* pattern, uint16_t /*attributes*/, uint8_t* record) {
  if (g_search.d) closedir(g_search.d);
  g_search = Search{};
  std::string host = WinHostPath(pattern);
  size_t slash = host.rfind('/');
  g_search.dir = slash == std::string::npos ? "." : host.substr(0, slash == 0 ? 1 : slash);
  g_search.pattern = slash == std::string::npos ? host : host.substr(slash + 1);
  g_search.d = opendir(g_search.dir.c_str());
  if (!g_search.d) return Errno() == DOSERR_NOT_FOUND ? Fail(DOSERR_PATH_NOT_FOUND) : g_lastError;
  uint16_t rc = NextMatch(record);
  return rc == DOSERR_NO_MORE_FILES ? Fail(DOSERR_NOT_FOUND) : rc;
}

uint16_t DosFindNext(uint8_t* record) { return NextMatch(record); }

uint16_t DosExtendedError() { return g_lastError; }

uint32_t DosTimeHundredths() {
  WinDateTime now{};
  WinGetLocalDateTime(&now);
  return static_cast<uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 +
                               now.hundredths);
}

void DosDelay(uint32_t count) {
  uint32_t target = DosTimeHundredths() + count;
  if (target >= 8640000u) target -= 8640000u;
  while (DosTimeHundredths() < target) WinWait(1);
}

void DosGetDateTime(uint16_t out[4]) {
  WinDateTime now{};
  WinGetLocalDateTime(&now);
  out[0] = static_cast<uint16_t>(now.year);
  out[1] = static_cast<uint16_t>((now.month << 8) | now.day);
  out[2] = static_cast<uint16_t>((now.hour << 8) | now.minute);
  out[3] = static_cast<uint16_t>((now.second << 8) | now.hundredths);
}
