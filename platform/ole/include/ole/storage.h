// Structured storage: reading compound files, and streams on global memory.
//
// A compound file is a small file system inside one file: a header, a table of sector
// chains, a directory of named streams and storages, and the streams' sectors. This layer
// reads such files (through libgsf's reader of them) and offers what the system's code
// asks of them: the test whether a file is one, opening it read-only, opening one of its
// streams, a stream kept in a block of global memory, copying one stream into another and
// getting the memory block of a memory stream. Nothing is ever written to a compound file.
//
// The objects are reference counted: every object handed out starts with one reference,
// which the caller ends with Release. A stream keeps the storage it came from alive.
//
// Results are HRESULTs (0 success, negative failure). Whatever a call fails on, memory that
// cannot be had is always E_OUTOFMEMORY and an access that the file refuses (no right to
// read it) always E_ACCESSDENIED, so that a caller can tell these two from the rest;
// damaged files (a broken sector chain, a loop, a directory that does not fit) give
// STG_E_DOCFILECORRUPT or STG_E_READFAULT, never a read outside the file.
//
// Paths are ANSI text with the layer's DOS conventions; the file is opened through the DOS
// services with the share mode that the storage mode names, and held open until the
// storage's last reference ends.
#pragma once

#include <cstdint>

#include "win/types.h"

typedef LONG HRESULT;
typedef LONG SCODE;
typedef uint64_t ULARGE_INTEGER;

#ifndef S_OK
#define S_OK ((SCODE)0)
#endif
#ifndef S_FALSE
#define S_FALSE ((SCODE)1)
#endif
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

#define E_NOTIMPL ((HRESULT)0x80000001u)
#define E_OUTOFMEMORY ((HRESULT)0x80000002u)
#define E_INVALIDARG ((HRESULT)0x80000003u)
#define E_ACCESSDENIED ((HRESULT)0x80000009u)
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002u)
#define STG_E_PATHNOTFOUND ((HRESULT)0x80030003u)
#define STG_E_TOOMANYOPENFILES ((HRESULT)0x80030004u)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005u)  // writing to a stream that is only read
#define STG_E_READFAULT ((HRESULT)0x8003001Eu)
#define STG_E_SHAREVIOLATION ((HRESULT)0x80030020u)
#define STG_E_LOCKVIOLATION ((HRESULT)0x80030021u)
#define STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050u)  // the file is not a compound file
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057u)
#define STG_E_UNKNOWN ((HRESULT)0x800300FDu)
#define STG_E_INVALIDFLAG ((HRESULT)0x800300FFu)
#define STG_E_DOCFILECORRUPT ((HRESULT)0x80030109u)

// Storage and stream modes: one access, or'ed with one share mode (the values of the DOS
// open modes). Only reading is offered; a stream must be opened exclusively.
#define STGM_READ 0x00000000u
#define STGM_WRITE 0x00000001u
#define STGM_READWRITE 0x00000002u
#define STGM_SHARE_DENY_NONE 0x00000040u
#define STGM_SHARE_DENY_READ 0x00000030u
#define STGM_SHARE_DENY_WRITE 0x00000020u
#define STGM_SHARE_EXCLUSIVE 0x00000010u

// A sequence of bytes with a position.
class IStream {
 public:
  virtual ULONG AddRef() = 0;
  // Ends a reference; the last one frees the stream. Returns the references left.
  virtual ULONG Release() = 0;
  // Reads up to cb bytes at the position and moves it; *read (may be null) the bytes read,
  // fewer than cb only at the end. S_OK, or STG_E_READFAULT (nothing more can be read).
  virtual HRESULT Read(void* buffer, ULONG cb, ULONG* read) = 0;
  // Writes cb bytes at the position and moves it; *written (may be null) the bytes
  // written. STG_E_ACCESSDENIED for a stream that is only read; E_OUTOFMEMORY when a
  // memory stream cannot grow (nothing is written then).
  virtual HRESULT Write(const void* buffer, ULONG cb, ULONG* written) = 0;
  // Copies up to cb bytes from the position to dest's position (both move); *read and
  // *written (may be null) the bytes taken and put. The first failure of a read or a
  // write ends the copy and is returned.
  virtual HRESULT CopyTo(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                         ULARGE_INTEGER* written) = 0;

 protected:
  virtual ~IStream() = default;
};

// A compound file opened for reading.
class IStorage {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Opens the stream of the storage's root named name (compared without regard to the
  // case of ASCII letters). reserved1 null and reserved2 0; mode STGM_READ |
  // STGM_SHARE_EXCLUSIVE. STG_E_FILENOTFOUND when there is no stream of that name (a
  // storage of that name is not a stream); STG_E_DOCFILECORRUPT when its sectors cannot
  // be followed; STG_E_INVALIDFLAG for another mode.
  virtual HRESULT OpenStream(const char* name, void* reserved1, DWORD mode, DWORD reserved2,
                             IStream** stream) = 0;

 protected:
  virtual ~IStorage() = default;
};

// S_OK when the file at path begins as a compound file, S_FALSE when it does not (a file
// too short for the signature included); an open failure as for StgOpenStorage.
HRESULT StgIsStorageFile(const char* path);
// Opens the compound file at path: priority null, exclude null, reserved 0; mode
// STGM_READ with a share mode (none given: deny none), which the file is held open with.
// S_OK and *storage; STG_E_FILENOTFOUND, STG_E_PATHNOTFOUND, STG_E_TOOMANYOPENFILES,
// E_ACCESSDENIED, STG_E_SHAREVIOLATION, STG_E_LOCKVIOLATION; STG_E_FILEALREADYEXISTS
// when the file is not a compound file; STG_E_DOCFILECORRUPT when its header or directory
// is damaged; STG_E_READFAULT when it cannot be read; E_OUTOFMEMORY.
HRESULT StgOpenStorage(const char* path, IStorage* priority, DWORD mode, char** exclude,
                       DWORD reserved, IStorage** storage);
// The same over size bytes of a compound file held in memory (copied; the caller keeps
// bytes). For the tests and for fuzzing the reader without files.
HRESULT StgOpenStorageOnMemory(const void* bytes, DWORD size, IStorage** storage);

// A stream kept in a block of global memory: block (its whole size is the stream), or
// null for a new empty block (GMEM_MOVEABLE). With deleteOnRelease the block is freed
// with the stream's last reference; otherwise it stays the caller's. Writing past the end
// grows the block (it may move). S_OK and *stream, E_OUTOFMEMORY, E_INVALIDARG.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
// The memory block of a stream made by CreateStreamOnHGlobal (its size may be larger than
// the bytes written). S_OK and *block; E_INVALIDARG for another stream.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block);
