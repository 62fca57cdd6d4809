// CMemFile: a file in a block of memory that grows as it is written.
#include <cstdlib>
#include <cstring>

#include "afx.h"

// The file lives in one block, described by its size, the file size and the position. Write and
// SetLength call GrowFile before they touch the block, which keeps the file size within the block
// size; the position alone may lie past the end, after a Seek. m_bAutoDelete records ownership:
// Close frees the block only when it is set, and Attach clears it.
IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {}

// Attach begins with Close, which reads m_lpBuffer and m_bAutoDelete, so both need their initial
// values before this body runs.
CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : m_nGrowBytes(0) {
  Attach(lpBuffer, nBufferSize, nGrowBytes);
}

// Calls made from here reach CMemFile's own Close and Free, even if a derived class overrides
// them.
CMemFile::~CMemFile() { Close(); }

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
  Close();
  m_lpBuffer = lpBuffer;
  m_nBufferSize = nBufferSize;
  // With nGrowBytes 0 a block of 100 bytes is a file of 100 bytes that can't grow. Otherwise the
  // file starts empty and the block is only room to write in; it must then come from malloc,
  // because GrowFile may pass it to Realloc.
  m_nFileSize = nGrowBytes == 0 ? nBufferSize : 0;
  m_nGrowBytes = nGrowBytes;
  m_nPosition = 0;
  m_bAutoDelete = FALSE;
}

// The caller takes over the block. m_nGrowBytes stays, so a growing file can be written again and
// gets a new block.
BYTE* CMemFile::Detach() {
  BYTE* p = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = TRUE;
  return p;
}

BOOL CMemFile::Open(LPCSTR, UINT, CFileException* pError) {
  if (pError) *pError = CFileException(CFileException::generic);
  return FALSE;
}

BYTE* CMemFile::Alloc(DWORD nBytes) { return static_cast<BYTE*>(std::malloc(nBytes)); }
BYTE* CMemFile::Realloc(BYTE* lpMem, DWORD nBytes) {
  return static_cast<BYTE*>(std::realloc(lpMem, nBytes));
}
void CMemFile::Free(BYTE* lpMem) { std::free(lpMem); }

void CMemFile::GrowFile(DWORD dwNewLen) {
  if (dwNewLen <= m_nBufferSize) return;
  if (m_nGrowBytes == 0) AfxThrowMemoryException();  // an attached fixed block
  DWORD nNewSize = m_nBufferSize;
  // Grows in whole steps: from 0 with steps of 1024, a length of 2500 gives 3072. A sum that wraps
  // round throws.
  while (nNewSize < dwNewLen) {
    DWORD next = nNewSize + m_nGrowBytes;
    if (next < nNewSize) AfxThrowMemoryException();
    nNewSize = next;
  }
  // A failed realloc leaves the old block valid, so m_lpBuffer is replaced only after the check.
  BYTE* p = m_lpBuffer ? Realloc(m_lpBuffer, nNewSize) : Alloc(nNewSize);
  if (!p) AfxThrowMemoryException();
  m_lpBuffer = p;
  m_nBufferSize = nNewSize;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
  // Also guards the subtraction below, which would wrap for a position past the end.
  if (m_nPosition >= m_nFileSize) return 0;
  UINT n = nCount < m_nFileSize - m_nPosition ? nCount : m_nFileSize - m_nPosition;
  std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return n;
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  DWORD end = m_nPosition + nCount;
  if (end < m_nPosition) AfxThrowFileException(CFileException::diskFull);
  // Must precede the copying: if it throws, contents, size and position are unchanged.
  GrowFile(end);
  if (m_nPosition > m_nFileSize)  // written after a seek past the end: the gap reads as zero
    std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
  m_nPosition = end;
  if (end > m_nFileSize) m_nFileSize = end;
}

LONG CMemFile::Seek(LONG lOff, UINT nFrom) {
  long long base = nFrom == begin ? 0 : nFrom == current ? m_nPosition : m_nFileSize;
  long long pos = base + lOff;
  // The upper bound is the largest position that the LONG result can hold.
  if (pos < 0 || pos > 0x7FFFFFFF) AfxThrowFileException(CFileException::badSeek);
  m_nPosition = static_cast<DWORD>(pos);
  return static_cast<LONG>(pos);
}

void CMemFile::SetLength(DWORD dwNewLen) {
  GrowFile(dwNewLen);
  // A block cut from 100 bytes to 10 still holds the old 90, which must not reappear when the file
  // grows again.
  if (dwNewLen > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, dwNewLen - m_nFileSize);
  m_nFileSize = dwNewLen;
  if (m_nPosition > dwNewLen) m_nPosition = dwNewLen;
}

void CMemFile::Close() {
  if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = TRUE;
}

void CMemFile::Abort() { Close(); }
