// CFile over the platform's DOS file handles, which keep DOS share modes: an open that
// another open of the file denies (or that denies what another open does) fails with a
// sharing violation, in this process or another. Paths are ANSI text of the system; the
// DOS calls take OEM text, so each path is converted first, as the original did.
#include <cstring>
#include <string>

#include "afx.h"
#include "dos/dos.h"
#include "win/text.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

std::string OemPath(LPCSTR lpszAnsi) {
  std::string oem(lpszAnsi ? lpszAnsi : "");
  AnsiToOemBuff(oem.data(), oem.data(), static_cast<UINT>(oem.size()));
  return oem;
}

void Check(uint16_t dosError) {
  if (dosError) CFileException::ThrowOsError(dosError);
}

int16_t Handle(int hFile) {
  if (hFile == CFile::hFileNull) AfxThrowFileException(CFileException::invalidFile, DOSERR_BAD_HANDLE);
  return static_cast<int16_t>(hFile);
}

}  // namespace

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) throw e;
}

CFile::~CFile() {
  if (m_hFile != hFileNull) Abort();
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  m_strFileName = lpszFileName;
  std::string oem = OemPath(lpszFileName);
  uint16_t share = static_cast<uint16_t>(nOpenFlags & DOS_SHARE_MASK);
  int16_t h = 0;
  uint16_t err = (nOpenFlags & modeCreate)
                     ? Int21Create(oem.c_str(), share, &h)
                     : Int21Open(oem.c_str(), static_cast<uint16_t>((nOpenFlags & 3) | share), &h);
  if (err) {
    if (pError) *pError = CFileException(CFileException::OsErrorToException(err), err);
    return FALSE;
  }
  m_hFile = h;
  return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  uint32_t got = 0;
  Check(Int21Read(Handle(m_hFile), lpBuf, nCount, &got));
  return got;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;  // a DOS write of 0 bytes would cut the file here
  uint32_t put = 0;
  Check(Int21Write(Handle(m_hFile), lpBuf, nCount, &put));
  if (put < nCount) AfxThrowFileException(CFileException::diskFull, DOSERR_DISK_FULL);
}

LONG CFile::Seek(LONG lOff, UINT nFrom) {
  int16_t h = Handle(m_hFile);
  if (nFrom == begin && lOff < 0) AfxThrowFileException(CFileException::badSeek, DOSERR_SEEK);
  uint32_t pos = 0;
  Check(Int21Seek(h, static_cast<uint32_t>(lOff), static_cast<int>(nFrom), &pos));
  return static_cast<LONG>(pos);
}

DWORD CFile::GetPosition() const {
  uint32_t pos = 0;
  Check(Int21Seek(Handle(m_hFile), 0, current, &pos));
  return pos;
}

DWORD CFile::GetLength() const {
  uint32_t size = 0;
  Check(Int21FileSize(Handle(m_hFile), &size));
  return size;
}

// The file ends at dwNewLen, and the position stands there.
void CFile::SetLength(DWORD dwNewLen) {
  int16_t h = Handle(m_hFile);
  uint32_t put;
  Check(Int21Seek(h, dwNewLen, begin, nullptr));
  Check(Int21Write(h, "", 0, &put));
}

void CFile::Flush() {
  if (m_hFile != hFileNull) Check(Int21Commit(static_cast<int16_t>(m_hFile)));
}

void CFile::Close() {
  int h = m_hFile;
  m_hFile = hFileNull;
  if (h != hFileNull) Check(Int21Close(static_cast<int16_t>(h)));
}

void CFile::Abort() {
  if (m_hFile != hFileNull) Int21Close(static_cast<int16_t>(m_hFile));
  m_hFile = hFileNull;
}

// A rename never replaces an existing file (access denied), as on DOS.
void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName) {
  Check(Int21Rename(OemPath(lpszOldName).c_str(), OemPath(lpszNewName).c_str()));
}

void CFile::Remove(LPCSTR lpszFileName) { Check(Int21Delete(OemPath(lpszFileName).c_str())); }
