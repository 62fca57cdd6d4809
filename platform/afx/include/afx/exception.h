// The exception classes of the class library.
//
// Exceptions are thrown by value and caught by reference:
//   try { ... } catch (CFileException& e) { ... e.m_cause ... }
// They are CObjects, so a handler that takes any CException can still tell them apart with
// IsKindOf (the error reporting of the shell does so).
#pragma once

#include "afx/object.h"

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  CException() = default;
  CException(const CException&) : CObject() {}
  CException& operator=(const CException&) { return *this; }
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
};

class CResourceException : public CException {
  DECLARE_DYNAMIC(CResourceException)
};

// Thrown to end an operation quietly, after the user has already been told (or asked).
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  // The causes; their numbers are what the error messages are indexed by.
  enum {
    none = 0,
    generic = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit CFileException(int cause = none, LONG lOsError = -1)
      : m_cause(cause), m_lOsError(lOsError) {}

  int m_cause;       // one of the causes above
  LONG m_lOsError;   // the operating system's error number: the DOS error code, -1 when none

  // The cause that a DOS error code stands for (generic for unknown codes).
  static int OsErrorToException(LONG lOsError);
  // The cause that a C runtime errno value stands for (generic for unknown values).
  static int ErrnoToException(int nErrno);

  // Throw a CFileException for a DOS error code (ThrowOsError) or an errno value
  // (ThrowErrno, which keeps -1 as the OS error); nothing is thrown for 0.
  static void ThrowOsError(LONG lOsError);
  static void ThrowErrno(int nErrno);
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum {
    none = 0,
    generic = 1,
    readOnly = 2,      // storing into a loading archive
    endOfFile = 3,     // the data ended early
    writeOnly = 4,     // loading from a storing archive
    badIndex = 5,      // a tag refers to an index not yet read, or too many entries
    badClass = 6,      // unknown class, name too long, or not of the expected class
    badSchema = 7,     // the stored schema differs from the program's
  };

  explicit CArchiveException(int cause = none) : m_cause(cause) {}

  int m_cause;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1);
[[noreturn]] void AfxThrowArchiveException(int cause);
