// The exception classes, their throw helpers and the mapping of DOS and C runtime errors
// to file causes.
#include <cerrno>

#include "afx.h"

// Exceptions are thrown by value, so a handler that catches a CException by reference still sees
// the derived class. File errors take one of two routes: ThrowOsError maps a DOS code and sends
// the code along with the cause, while ThrowErrno maps a C runtime errno and sends the cause
// alone. Both return quietly on zero, so a caller can hand over a result without testing it.
// CFile::Open uses the DOS mapping directly, to fill in an exception that it reports instead of
// throwing.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowNotSupportedException() { throw CNotSupportedException(); }
void AfxThrowResourceException() { throw CResourceException(); }
void AfxThrowUserException() { throw CUserException(); }
void AfxThrowFileException(int cause, LONG lOsError) { throw CFileException(cause, lOsError); }
void AfxThrowArchiveException(int cause) { throw CArchiveException(cause); }

// Several errno values share one cause, so the errno can't be recovered from the result. A value
// without a case, such as EINTR, becomes generic.
int CFileException::ErrnoToException(int nErrno) {
  switch (nErrno) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: return removeCurrentDir;
    case ENOTEMPTY: return accessDenied;
    case ESPIPE:
    case EOVERFLOW: return badSeek;
    case EIO:
    case ENXIO:
    case ENODEV: return hardIO;
    case EAGAIN: return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    default: return generic;
  }
}

int CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case 0: return none;
    case 2: return fileNotFound;
    case 3: return badPath;
    case 4: return tooManyOpenFiles;
    case 5: return accessDenied;
    case 6: return invalidFile;
    case 15: return badPath;           // invalid drive
    case 16: return removeCurrentDir;
    case 18: return directoryFull;     // no more files
    case 19: return accessDenied;      // write protected
    case 25: return badSeek;
    case 21:                           // drive not ready
    case 23:                           // CRC error
    case 29:                           // write fault
    case 30:                           // read fault
    case 31: return hardIO;            // general failure
    case 32: return sharingViolation;
    case 33: return lockViolation;
    case 36: return sharingViolation;  // sharing buffer exceeded
    case 38: return endOfFile;
    case 39:
    case 112: return diskFull;
    case 80: return accessDenied;      // file exists
    case 82: return accessDenied;      // cannot make directory entry
    default: return generic;
  }
}

// Codes with the same cause stay distinguishable through lOsError: 32 and 36 both throw
// sharingViolation, but each passes its own number.
void CFileException::ThrowOsError(LONG lOsError) {
  if (lOsError != 0) AfxThrowFileException(OsErrorToException(lOsError), lOsError);
}

// An errno follows another numbering than the DOS codes, so it is not passed on as lOsError.
void CFileException::ThrowErrno(int nErrno) {
  if (nErrno != 0) AfxThrowFileException(ErrnoToException(nErrno));
}
