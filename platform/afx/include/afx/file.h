// CFile: a binary file of the system, opened by a DOS-style path; CMemFile: the same
// interface over a block of memory.
//
// Every failure throws CFileException (cause and DOS error code), except Open, which
// reports through its return value and the optional exception record. Positions and
// lengths are 32-bit, as the files of the system are. Share modes conflict as on DOS,
// between the opens of this process and those of other processes alike: an open that an
// earlier open denies, or that denies what an earlier open does, fails with
// sharingViolation; a read of bytes another handle has locked fails with lockViolation.
#pragma once

#include "afx/exception.h"
#include "afx/string.h"

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  // Open flags: one access mode, one share mode, optionally modeCreate.
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,   // create, or truncate an existing file
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };
  enum { hFileNull = -1 };

  CFile() = default;
  // Opens at once; throws CFileException on failure.
  CFile(LPCSTR lpszFileName, UINT nOpenFlags);
  ~CFile() override;

  // Opens the file at the DOS-style path (ANSI text). modeCreate creates or truncates the
  // file and opens it for reading and writing. Returns FALSE on failure and, when pError
  // is given, fills it with the cause and the DOS error code.
  // REQUIRES: the object has no open file.
  virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

  // Reads up to nCount bytes; returns the number read (0 at the end of the file).
  virtual UINT Read(void* lpBuf, UINT nCount);
  // Writes nCount bytes; a short write (disk full) throws diskFull.
  virtual void Write(const void* lpBuf, UINT nCount);
  // Moves the position; returns the new one. A negative resulting position throws badSeek.
  virtual LONG Seek(LONG lOff, UINT nFrom);
  void SeekToBegin() { Seek(0, begin); }
  DWORD SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }
  virtual DWORD GetPosition() const;
  virtual DWORD GetLength() const;
  virtual void SetLength(DWORD dwNewLen);
  // Writes the file's data through to the disk.
  virtual void Flush();
  // Closes the file; a failure throws.
  virtual void Close();
  // Closes the file without flushing and without throwing, whatever its state.
  virtual void Abort();

  // The path given to Open.
  CString GetFilePath() const { return m_strFileName; }

  static void Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);
  static void Remove(LPCSTR lpszFileName);

  int m_hFile = hFileNull;   // the DOS handle, hFileNull when closed

 protected:
  CString m_strFileName;
};

// A file held in memory; it grows in steps of nGrowBytes as it is written. Derived classes
// can take their memory elsewhere by overriding Alloc, Realloc and Free; such a class
// calls Close in its own destructor, since the base destructor no longer reaches them.
class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  explicit CMemFile(UINT nGrowBytes = 1024);
  // Reads (and, with nGrowBytes > 0, writes into) the given block without owning it.
  CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  ~CMemFile() override;

  // Uses a block the caller owns; with nGrowBytes 0 the file cannot grow past it.
  void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  // Gives up the block and returns it; the caller owns it afterwards. The file is empty.
  BYTE* Detach();

  BOOL Open(LPCSTR, UINT, CFileException* = nullptr) override;  // not supported
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  LONG Seek(LONG lOff, UINT nFrom) override;
  DWORD GetPosition() const override { return m_nPosition; }
  DWORD GetLength() const override { return m_nFileSize; }
  void SetLength(DWORD dwNewLen) override;
  void Flush() override {}
  void Close() override;
  void Abort() override;

 protected:
  virtual BYTE* Alloc(DWORD nBytes);
  virtual BYTE* Realloc(BYTE* lpMem, DWORD nBytes);
  virtual void Free(BYTE* lpMem);
  void GrowFile(DWORD dwNewLen);

  UINT m_nGrowBytes;
  DWORD m_nPosition = 0;
  DWORD m_nBufferSize = 0;
  DWORD m_nFileSize = 0;
  BYTE* m_lpBuffer = nullptr;
  BOOL m_bAutoDelete = TRUE;   // the block is ours to free
};
