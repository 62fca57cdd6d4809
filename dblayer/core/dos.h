// The DOS services the built-in engine works through: file handles with access and share
// modes, byte-range locks with DOS semantics, find first/next with the 43-byte find
// record, file times in DOS packed form, rename that refuses an existing target, commit,
// the extended error of the last failure and the clock with hundredths.
//
// Every call that can fail returns 0 or a DOS error code, and remembers it as the last
// extended error (DosExtendedError). Paths are DOS-style (turned into host paths by the
// platform's one path conversion).
#pragma once

#include <cstdint>

enum : uint16_t {
  DOSERR_NOT_FOUND = 2,
  DOSERR_PATH_NOT_FOUND = 3,
  DOSERR_TOO_MANY_OPEN = 4,
  DOSERR_ACCESS = 5,
  DOSERR_BAD_HANDLE = 6,
  DOSERR_NO_MORE_FILES = 18,
  DOSERR_SHARING = 32,
  DOSERR_LOCK = 33,
  DOSERR_EXISTS = 80,
};

// Open modes: one access value or'ed with one share value.
enum : uint16_t {
  DOS_READ = 0x00,
  DOS_WRITE = 0x01,
  DOS_READWRITE = 0x02,
  DOS_SHARE_COMPAT = 0x00,
  DOS_DENY_ALL = 0x10,
  DOS_DENY_WRITE = 0x20,
  DOS_DENY_READ = 0x30,
  DOS_DENY_NONE = 0x40,
};

uint16_t DosOpenFile(const char* path, uint16_t mode, int16_t* handle);
// Creates or truncates a file for reading and writing, exclusive; a link is not followed.
uint16_t DosCreateFile(const char* path, int16_t* handle);
// Creates a new file that must not exist yet (no link is followed), mode 0600; 80 when
// the name is taken.
uint16_t DosCreateNewFile(const char* path, int16_t* handle);
uint16_t DosCloseFile(int16_t handle);
// Reads up to n bytes at the file position; *got the bytes read. A range that another
// handle holds locked fails with 33.
uint16_t DosReadFile(int16_t handle, void* buffer, uint32_t n, uint32_t* got);
uint16_t DosWriteFile(int16_t handle, const void* buffer, uint32_t n, uint32_t* put);
// Moves the file position to offset from the start; *pos the new position.
uint16_t DosSeekFile(int16_t handle, uint32_t offset, uint32_t* pos);
uint16_t DosDeleteFile(const char* path);
// Renames; an existing target is refused (5).
uint16_t DosRename(const char* oldPath, const char* newPath);
uint16_t DosCommitFile(int16_t handle);
// Locks and unlocks a byte range of a handle. A range that overlaps a lock held through
// another handle fails with 33. Length 0 does nothing.
uint16_t DosLockRegion(int16_t handle, uint32_t offset, uint32_t length);
uint16_t DosUnlockRegion(int16_t handle, uint32_t offset, uint32_t length);
// DOS time in the low word, DOS date in the high word; 0xFFFFFFFF on error.
uint32_t DosGetFileTime(int16_t handle);
uint16_t DosSetFileTime(int16_t handle, uint16_t time, uint16_t date);
// The 43-byte find record: 21 reserved bytes (zero), attribute, time, date, 32-bit size,
// 13-byte name (upper case as the directory holds it, NUL-terminated).
enum : uint16_t { DOS_FIND_RECORD = 43, DOS_FIND_ATTR = 21, DOS_FIND_TIME = 22,
                  DOS_FIND_DATE = 24, DOS_FIND_SIZE = 26, DOS_FIND_NAME = 30 };
uint16_t DosFindFirst(const char* pattern, uint16_t attributes, uint8_t* record);
uint16_t DosFindNext(uint8_t* record);
uint16_t DosExtendedError();

// Time of day in hundredths of a second since midnight (0..8639999), from the platform's
// one clock (tests run it virtual, so waits take no real time).
uint32_t DosTimeHundredths();
// Waits until the time of day reaches now + count (a target past midnight ends at once).
void DosDelay(uint32_t count);
// Year; month (high byte) and day; hours (high) and minutes; seconds (high) and hundredths.
void DosGetDateTime(uint16_t out[4]);
