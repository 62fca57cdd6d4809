// The DOS services of the layer: a thin wrapper over the platform's DOS calls that takes
// the layer's paths (ANSI text) to the OEM character set at the call, and adds the
// layer's delay and time-of-day routines. Every call that can fail returns 0 or a DOS
// error code (DOSERR_*) and leaves it as the last extended error.
#pragma once

#include <cstdint>
#include <string>

#include "dos/dos.h"

uint16_t DosOpenFile(const char* path, uint16_t mode, int16_t* handle);
// Creates or truncates a file for reading and writing, denying every other open.
uint16_t DosCreateFile(const char* path, int16_t* handle);
// Creates a new file that must not exist yet (no link followed), mode 0600; 80 when taken.
uint16_t DosCreateNewFile(const char* path, int16_t* handle);
// As DosCreateNewFile, for a file that others read too (a table's file): the user's
// default permissions, denying every other open while it is being written.
uint16_t DosCreateNewSharedFile(const char* path, int16_t* handle);
uint16_t DosCloseFile(int16_t handle);
// Reads up to n bytes at the file position; 33 when another handle locks any of them.
uint16_t DosReadFile(int16_t handle, void* buffer, uint32_t n, uint32_t* got);
uint16_t DosWriteFile(int16_t handle, const void* buffer, uint32_t n, uint32_t* put);
// Moves the file position to offset from the start.
uint16_t DosSeekFile(int16_t handle, uint32_t offset, uint32_t* pos);
uint16_t DosDeleteFile(const char* path);
// Renames; an existing target is refused (5).
uint16_t DosRename(const char* oldPath, const char* newPath);
// Puts newFile in place of target in one step (target replaced atomically, the directory
// synced); only where a replacement is meant.
uint16_t DosReplaceFile(const char* newFile, const char* target);
uint16_t DosCommitFile(int16_t handle);
// The caller holds the handle's file alone (a table opened without sharing, and its
// companion): its bytes are served from memory from now on (see Int21HoldFile).
uint16_t DosHoldFile(int16_t handle);
bool DosIsHeld(int16_t handle);
// Starts the write-back of a handle's changes without waiting (see Int21StartCommit).
uint16_t DosStartCommitFile(int16_t handle);
// Locks and unlocks a byte range of a handle (33 on a conflict). Length 0 does nothing.
uint16_t DosLockRegion(int16_t handle, uint32_t offset, uint32_t length);
uint16_t DosUnlockRegion(int16_t handle, uint32_t offset, uint32_t length);
// DOS time in the low word, DOS date in the high word; 0xFFFFFFFF on error.
uint32_t DosGetFileTime(int16_t handle);
uint16_t DosSetFileTime(int16_t handle, uint16_t time, uint16_t date);
// The 43-byte find record of the platform (DOS_FIND_*); a search goes on through the
// same record.
uint16_t DosFindFirst(const char* pattern, uint16_t attributes, uint8_t* record);
uint16_t DosFindNext(uint8_t* record);
uint16_t DosExtendedError();
// The Linux path that a path of the layer names.
std::string LayerHostPath(const char* path);

// The registers of a DOS call, in the order AX, BX, CX, DX, SI, DI.
struct DosRegisters {
  uint16_t ax, bx, cx, dx, si, di;
};
// Runs DOS function AH with the registers given and writes the registers back; 1 when
// the call succeeded (carry clear), else 0 with the error code in AX. Only functions
// whose arguments are all in registers are served (date, time, close, seek, file times,
// extended error, region locks, commit); one that takes a buffer or a path answers error
// 1 (invalid function), as a flat address does not fit a register here.
int DosCall(DosRegisters* r);

// Time of day in hundredths of a second since midnight (0..8639999), from the platform's
// one clock (tests run it virtual, so waits take no real time).
uint32_t DosTimeHundredths();
// Waits until the time of day reaches now + count (a target past midnight ends at once).
void DosDelay(uint32_t count);
// Year; month (high byte) and day; hours (high) and minutes; seconds (high) and hundredths.
void DosGetDateTime(uint16_t out[4]);
