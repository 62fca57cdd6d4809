// The extended error of the last failed call (function 59h) and the mapping from errno.
#include <sys/stat.h>

#include <cerrno>

#include "dos/dos.h"
#include "internal.h"

namespace {

thread_local uint16_t t_lastError = 0;

// Tests the parent of the last component: "/a/b" checks "/a", and "/b" checks "/", since cutting
// at slash 0 would leave an empty name.
bool DirectoryOfExists(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return true;  // the working directory
  std::string dir = slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Returns the code it is given so that callers can record and return in one statement. A code of 0
// leaves the earlier error in place, so success never clears it.
uint16_t DosFail(uint16_t code) {
  if (code != 0) t_lastError = code;
  return code;
}

uint16_t DosCodeForErrno(int err, const std::string& hostPath) {
  switch (err) {
    case ENOENT:
      // ENOENT alone does not tell a missing file from a missing directory, so the parent is
      // looked up: 3 when it is gone, else 2. An empty hostPath skips the lookup and gives 2.
      return !hostPath.empty() && !DirectoryOfExists(hostPath) ? DOSERR_PATH_NOT_FOUND
                                                               : DOSERR_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DOSERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOSERR_TOO_MANY_OPEN;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENOTEMPTY: return DOSERR_ACCESS;
    case EBADF: return DOSERR_BAD_HANDLE;
    case EXDEV: return DOSERR_NOT_SAME_DEVICE;
    case EAGAIN: return DOSERR_LOCK;
    case ENOLCK: return DOSERR_SHARING_BUFFER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DOSERR_DISK_FULL;
    case EEXIST: return DOSERR_EXISTS;
    case EINVAL: return DOSERR_INVALID_PARAMETER;
    default: return DOSERR_GENERAL_FAILURE;
  }
}

// Reads errno as it stands, so call it before anything else that may change errno.
uint16_t DosFailErrno(const std::string& hostPath) {
  return DosFail(DosCodeForErrno(errno, hostPath));
}

uint16_t Int21ExtendedError() { return t_lastError; }
