// Kernel services: files by OpenFile, temporary files, drives, versions, the environment,
// error modes and the small calls that are identities or no-ops here.
#pragma once

#include "win/module.h"
#include "win/types.h"

// ---------------------------------------------------------------------------------------
// OpenFile

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_SEARCH 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000

#define OFS_MAXPATHNAME 128

// The open-file record. szPathName holds the full DOS-form path, in OEM characters.
struct OFSTRUCT {
  BYTE cBytes;      // sizeof(OFSTRUCT)
  BYTE fFixedDisk;  // nonzero for a file on a fixed (not remote) drive
  WORD nErrCode;    // DOS error code of the last failure, 0 after success
  BYTE reserved[4];
  CHAR szPathName[OFS_MAXPATHNAME];
};
typedef OFSTRUCT* LPOFSTRUCT;

// Opens, creates, tests, deletes or parses the file named by path (or, with OF_REOPEN, by
// ofs->szPathName), as the OF_* bits in style say. A name without a directory is created
// in the current directory and looked for in the current directory, the Windows
// directory, its SYSTEM directory and the program directory, in that order. Fills ofs.
// Returns: the file handle for an open or create; for OF_EXIST a positive value (the file
// is closed again); for OF_DELETE 1; for OF_PARSE 0; HFILE_ERROR on failure, with the DOS
// error code (2 file not found, 3 path not found, 4 too many open files, 5 access denied,
// 32 sharing violation) in ofs->nErrCode.
HFILE OpenFile(LPCSTR path, LPOFSTRUCT ofs, UINT style);

// How OpenFile reaches files. The built-in operations are plain POSIX files without share
// modes; the DOS layer installs its own, whose handles carry share modes and region locks,
// so that OpenFile's handles are its handles.
struct WinFileOps {
  // Opens the Linux path with the access and share bits of mode (OF_READ/OF_WRITE/
  // OF_READWRITE, OF_SHARE_*); with create, creates it or cuts it to length 0 first.
  // Returns a handle >= 0, or minus a DOS error code.
  int (*open)(const char* hostPath, UINT mode, bool create);
  // Closes a handle that open returned.
  void (*close)(int handle);
};
// Installs ops (nullptr: the built-in ones again). REQUIRES: ops lives for the process.
void WinSetFileOps(const WinFileOps* ops);

// The DOS error code for an errno value (2, 3, 4, 5, 19, 32, 80 ...; 31 for the rest).
WORD WinDosErrorFromErrno(int err);
// The same for a failed access to hostPath: a missing file in a missing directory is 3.
WORD WinDosErrorForPath(int err, const char* hostPath);

// ---------------------------------------------------------------------------------------
// Temporary files

#define TF_FORCEDRIVE 0x80

// Builds the name of a temporary file in the private temporary directory, in DOS form:
// "\tmp\brisle-1000\~MRD1A2B.TMP" ('~', the first three characters of prefix in upper
// case, four hexadecimal digits of the number, ".TMP"). With unique 0 a free number is
// chosen and the file is created empty (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600); otherwise
// the name is only built. The drive is ignored: there is one temporary directory.
// Returns the number used, 0 on failure. REQUIRES: tempFile holds 144 bytes.
UINT GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR tempFile);
// The drive letter of the temporary directory ('C').
BYTE GetTempDrive(char drive);
// The private temporary directory (Linux path): $TMPDIR (or /tmp) + "/brisle-<uid>", mode
// 0700, owned by this user; made when missing. Empty when it cannot be had safely.
const char* WinTempDirectory();

// ---------------------------------------------------------------------------------------
// Drives

#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4

// The kind of drive number drive (0 = A:), by the file system of the directory the drive
// maps to (win/paths.h): network file systems are remote. The environment variable
// BRISLE_DRIVETYPE_<letter> = "remote", "fixed" or "removable" overrides. 0 when the
// directory cannot be examined.
UINT GetDriveType(int drive);

// ---------------------------------------------------------------------------------------
// Versions

// Windows 3.10 in the low word (major in the low byte), DOS 6.0 in the high word.
DWORD GetVersion();

// The version record of a library's module descriptor.
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u

// The size of the version information of a library (loaded by LoadLibrary's rules), or
// 0 when it has none. *handle is set to 0.
DWORD GetFileVersionInfoSize(LPCSTR file, LPDWORD handle);
// Copies the version information into data (at most len bytes). FALSE when there is none.
BOOL GetFileVersionInfo(LPCSTR file, DWORD handle, DWORD len, LPVOID data);
// Finds a value in version information: only the root block "\" (the VS_FIXEDFILEINFO) is
// held. *buffer points into data, *len is its size. FALSE for any other block.
BOOL VerQueryValue(LPCVOID data, LPCSTR block, LPVOID* buffer, UINT* len);

// ---------------------------------------------------------------------------------------
// Process services

// The number of file handles asked for (at most 255); nothing else changes.
UINT SetHandleCount(UINT count);
// Sets the error mode and returns the previous one. Nothing here shows critical-error
// boxes, so the mode is only remembered.
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000
UINT SetErrorMode(UINT mode);

// Callable addresses of procedures: the procedure itself (there are no data segments to
// bind), and nothing to free.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);

// The environment block: "NAME=value" texts, each ended by a NUL, the block by a second.
LPSTR GetDOSEnvironment();
// The one task of the process.
HTASK GetCurrentTask();
// Lets other tasks run: there are none, so it returns at once.
void Yield();
