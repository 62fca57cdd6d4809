// CArchive: the class library's persistent byte stream over a CFile.
//
// The byte format (little-endian throughout) is described where it is implemented, in
// archive.cpp. An archive either stores or loads; it buffers nBufSize bytes at a time.
// Every malformed input is rejected with CArchiveException (or CFileException from the
// file below), never by a crash or an allocation the file's size cannot back.
#pragma once

#include <unordered_map>
#include <vector>

#include "afx/file.h"
#include "afx/string.h"

class CDocument;

class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };

  // REQUIRES: pFile is open (for writing when storing, for reading when loading) and
  // outlives the archive. nBufSize below 128 is raised to 128. The archive always uses a
  // buffer of its own; lpBuf is accepted for the callers' sake and not used.
  CArchive(CFile* pFile, UINT nMode, int nBufSize = 512, void* lpBuf = nullptr);
  // Flushes a storing archive unless it was aborted or made with bNoFlushOnDelete;
  // errors in that flush are swallowed (call Close to see them).
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  CFile* GetFile() const { return m_pFile; }

  // Writes out the buffer of a storing archive (and flushes nothing of a loading one).
  void Flush();
  // Flush, then detach from the file (the file stays open).
  void Close();
  // Detach without writing the buffer.
  void Abort();

  // Raw bytes. Read returns the number read (less than nMax only at the end of the file).
  UINT Read(void* lpBuf, UINT nMax);
  void Write(const void* lpBuf, UINT nMax);

  CArchive& operator<<(BYTE by);
  CArchive& operator<<(WORD w);
  CArchive& operator<<(LONG l);
  CArchive& operator<<(DWORD dw);
  CArchive& operator<<(float f);
  CArchive& operator<<(double d);
  CArchive& operator<<(const CString& s);
  CArchive& operator<<(const CObject* pOb) { WriteObject(pOb); return *this; }

  // Each of these throws CArchiveException endOfFile when the data ends early.
  CArchive& operator>>(BYTE& by);
  CArchive& operator>>(WORD& w);
  CArchive& operator>>(LONG& l);
  CArchive& operator>>(DWORD& dw);
  CArchive& operator>>(float& f);
  CArchive& operator>>(double& d);
  CArchive& operator>>(CString& s);
  CArchive& operator>>(CObject*& pOb) { pOb = ReadObject(nullptr); return *this; }

  // Writes an object reference: a null tag, a reference to an object already written, or
  // the object's class (record or reference) followed by its Serialize.
  void WriteObject(const CObject* pOb);
  // Reads an object reference. The object must be of pClassRefRequested or a class
  // derived from it (any class for nullptr). A newly read object belongs to the caller;
  // a reference to one read before returns that same pointer. When the object's own
  // Serialize throws, the new object is deleted before the exception passes on (what it
  // owns goes with its destructor; elements of a list, which owns nothing, stay unowned).
  // Objects nested deeper than a file of the system ever holds are refused (generic).
  CObject* ReadObject(const CRuntimeClass* pClassRefRequested);

  // Throws endOfFile unless nCount items of at least nMinBytes bytes each can still be
  // read; used before allocating room for a stored count.
  void CheckCount(DWORD nCount, UINT nMinBytes);
  // Bytes left to read: in the buffer plus in the file after it.
  DWORD BytesRemaining() const;

  CDocument* m_pDocument = nullptr;  // the document being read or written, if any (not owned)

  // Loading, for files whose objects form a tree (every object has one owner):
  // m_pElementClass is the class that an object read without a requested class (the
  // elements of a CObList or CObArray) must be of or derive from; m_bNoObjectRefs refuses
  // a tag that refers back to an object read before (badIndex).
  const CRuntimeClass* m_pElementClass = nullptr;
  BOOL m_bNoObjectRefs = FALSE;

 private:
  void FillBuffer(UINT nBytesNeeded);
  void WriteCount(WORD w) { *this << w; }
  void MapObject(const void* p, bool isClass);
  template <class T>
  void Put(T v);
  template <class T>
  T Get();

  CFile* m_pFile;
  UINT m_nMode;
  UINT m_nBufSize;
  std::vector<BYTE> m_buf;      // the buffer, nBufSize bytes
  BYTE* m_lpBufCur;             // next byte to read or write
  BYTE* m_lpBufMax;             // end of valid data (load) or of the buffer (store)
  UINT m_nDepth = 0;            // objects being read inside one another

  // Storing: index of each class and object written. Loading: what each index stands for.
  std::unordered_map<const void*, DWORD> m_storeMap;
  struct LoadEntry {
    void* p;
    bool isClass;
  };
  std::vector<LoadEntry> m_loadArray;   // index 0 is the null entry
};
