// CFile over a Linux file descriptor. Paths are DOS-style and go through WinHostPath.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "afx.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

// The exception for a failed call on hostPath. A missing file in a missing directory is a
// bad path rather than a missing file, as DOS tells the two apart.
CFileException ExceptionForPath(int err, const std::string& hostPath) {
  int cause = CFileException::OsErrorToException(err);
  if (err == ENOENT) {
    size_t slash = hostPath.rfind('/');
    std::string dir = slash == std::string::npos ? "." : hostPath.substr(0, slash ? slash : 1);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) cause = CFileException::badPath;
  }
  return CFileException(cause, err);
}

[[noreturn]] void ThrowForPath(int err, const std::string& hostPath) { throw ExceptionForPath(err, hostPath); }

}  // namespace

// TODO(dos): share modes (shareExclusive, shareDenyWrite, ...) conflict only once the DOS
// share emulation of platform/dos is used here; until then they are accepted and ignored.

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) throw e;
}

CFile::~CFile() {
  if (m_hFile != hFileNull) Abort();
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  int flags = O_CLOEXEC;
  switch (nOpenFlags & 3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default:
      if (pError) *pError = CFileException(CFileException::generic, EINVAL);
      return FALSE;
  }
  if (nOpenFlags & modeCreate) flags |= O_CREAT | O_TRUNC;
  m_strFileName = lpszFileName;
  std::string hostPath = WinHostPath(lpszFileName);
  int fd;
  do {
    fd = ::open(hostPath.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    if (pError) *pError = ExceptionForPath(err, hostPath);
    return FALSE;
  }
  m_hFile = fd;
  return TRUE;
}

void CFile::ThrowLastError() const { CFileException::ThrowOsError(errno ? errno : EIO); }

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, EBADF);
  UINT done = 0;
  while (done < nCount) {
    ssize_t n = ::read(m_hFile, static_cast<char*>(lpBuf) + done, nCount - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLastError();
    }
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, EBADF);
  UINT done = 0;
  while (done < nCount) {
    ssize_t n = ::write(m_hFile, static_cast<const char*>(lpBuf) + done, nCount - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLastError();
    }
    if (n == 0) AfxThrowFileException(CFileException::diskFull, ENOSPC);
    done += static_cast<UINT>(n);
  }
}

LONG CFile::Seek(LONG lOff, UINT nFrom) {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, EBADF);
  int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(m_hFile, lOff, whence);
  if (pos < 0) {
    if (errno == EINVAL) AfxThrowFileException(CFileException::badSeek, EINVAL);
    ThrowLastError();
  }
  return static_cast<LONG>(pos);
}

DWORD CFile::GetPosition() const {
  off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
  if (pos < 0) ThrowLastError();
  return static_cast<DWORD>(pos);
}

DWORD CFile::GetLength() const {
  struct stat st;
  if (::fstat(m_hFile, &st) != 0) ThrowLastError();
  return static_cast<DWORD>(st.st_size);
}

void CFile::SetLength(DWORD dwNewLen) {
  if (::ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0) ThrowLastError();
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  if (::fsync(m_hFile) != 0 && errno != EINVAL) ThrowLastError();
}

void CFile::Close() {
  int fd = m_hFile;
  m_hFile = hFileNull;
  if (fd != hFileNull && ::close(fd) != 0 && errno != EINTR) ThrowLastError();
}

void CFile::Abort() {
  if (m_hFile != hFileNull) ::close(m_hFile);
  m_hFile = hFileNull;
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName) {
  std::string from = WinHostPath(lpszOldName), to = WinHostPath(lpszNewName);
  // A rename never replaces an existing file, as on DOS.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) ThrowForPath(errno, errno == ENOENT ? from : to);
  if (::link(from.c_str(), to.c_str()) != 0) ThrowForPath(errno, from);
  if (::unlink(from.c_str()) != 0) ThrowForPath(errno, from);
}

void CFile::Remove(LPCSTR lpszFileName) {
  std::string hostPath = WinHostPath(lpszFileName);
  if (::unlink(hostPath.c_str()) != 0) ThrowForPath(errno, hostPath);
}
