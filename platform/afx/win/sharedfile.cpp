// CSharedFile: a memory file in a global memory block.
#include "afxpriv.h"

IMPLEMENT_DYNAMIC(CSharedFile, CMemFile)

CSharedFile::CSharedFile(UINT nAllocFlags, UINT nGrowBytes) : CMemFile(nGrowBytes), m_nAllocFlags(nAllocFlags) {}

// The base's destructor no longer reaches this class's Free.
CSharedFile::~CSharedFile() {
  if (m_hGlobalMemory != nullptr && !m_bAutoDelete) Detach();  // a block it only read
  Close();
}

BYTE* CSharedFile::Alloc(DWORD nBytes) {
  HGLOBAL h = ::GlobalAlloc(m_nAllocFlags, nBytes);
  if (h == nullptr) return nullptr;
  m_hGlobalMemory = h;
  return static_cast<BYTE*>(::GlobalLock(h));
}

BYTE* CSharedFile::Realloc(BYTE*, DWORD nBytes) {
  ::GlobalUnlock(m_hGlobalMemory);
  HGLOBAL h = ::GlobalReAlloc(m_hGlobalMemory, nBytes, m_nAllocFlags);
  if (h == nullptr) {
    ::GlobalLock(m_hGlobalMemory);  // the old block stays the file's
    return nullptr;
  }
  m_hGlobalMemory = h;
  return static_cast<BYTE*>(::GlobalLock(h));
}

void CSharedFile::Free(BYTE*) {
  if (m_hGlobalMemory == nullptr) return;
  ::GlobalUnlock(m_hGlobalMemory);
  ::GlobalFree(m_hGlobalMemory);
  m_hGlobalMemory = nullptr;
}

HGLOBAL CSharedFile::Detach() {
  HGLOBAL h = m_hGlobalMemory;
  if (h != nullptr) ::GlobalUnlock(h);
  m_hGlobalMemory = nullptr;
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = TRUE;
  return h;
}

void CSharedFile::SetHandle(HGLOBAL hGlobalMemory, BOOL bAllowGrow) {
  Close();
  m_hGlobalMemory = hGlobalMemory;
  m_lpBuffer = static_cast<BYTE*>(::GlobalLock(hGlobalMemory));
  m_nBufferSize = m_nFileSize = ::GlobalSize(hGlobalMemory);
  m_nPosition = 0;
  // Growing reallocates the block, which stays the owner's; the file never frees it.
  if (!bAllowGrow) m_nGrowBytes = 0;
  m_bAutoDelete = FALSE;
}
