// Class library internals that programs use: the shared memory file (clipboard data).
#pragma once

#include "afxwin.h"

#ifndef GMEM_DDESHARE
#define GMEM_DDESHARE GMEM_SHARE
#endif

// A memory file in a global memory block, so that the block can go to the clipboard
// (Detach) or be read from it (SetHandle). It grows by nGrowBytes at a time.
class CSharedFile : public CMemFile {
  DECLARE_DYNAMIC(CSharedFile)
 public:
  explicit CSharedFile(UINT nAllocFlags = GMEM_DDESHARE | GMEM_MOVEABLE, UINT nGrowBytes = 4096);
  ~CSharedFile() override;

  // Gives up the block (unlocked); the caller (the clipboard) owns it. The file is empty.
  HGLOBAL Detach();
  // Reads (and, with bAllowGrow, writes) the block; its whole size is the file's length.
  // The file does not own it: Detach gives it back.
  void SetHandle(HGLOBAL hGlobalMemory, BOOL bAllowGrow = TRUE);

 protected:
  BYTE* Alloc(DWORD nBytes) override;
  BYTE* Realloc(BYTE* lpMem, DWORD nBytes) override;
  void Free(BYTE* lpMem) override;

  UINT m_nAllocFlags;
  HGLOBAL m_hGlobalMemory = nullptr;
};
