// The layer's DOS services over the platform's DOS calls.
#include "dos.h"

#include <cstring>

#include "core/text.h"
#include "win/clock.h"

namespace {

// A path of the layer in the OEM character set, as DOS takes it.
struct OemPath {
  // Sized for 259 bytes of path plus the terminator.
  char text[260];
  // Cuts a path of 260 bytes or more to its first 259, converts that many bytes, then adds the
  // terminator itself, because the conversion is given a length that leaves the zero out.
  explicit OemPath(const char* ansi) {
    size_t n = std::strlen(ansi);
    if (n >= sizeof text) n = sizeof text - 1;
    DbAnsiToOem(ansi, text, n);
    text[n] = 0;
  }
};

}  // namespace

// The temporary OemPath lives until the end of the full expression, so its text stays valid for
// the whole call; the other path functions here rely on the same rule. The result is 0 on success,
// otherwise an error code.
uint16_t DosOpenFile(const char* path, uint16_t mode, int16_t* handle) {
  return Int21Open(OemPath(path).text, mode, handle);
}

uint16_t DosCreateFile(const char* path, int16_t* handle) {
  return Int21Create(OemPath(path).text, DOS_READWRITE | DOS_DENY_ALL, handle);
}

uint16_t DosCreateNewFile(const char* path, int16_t* handle) {
  return Int21CreateNew(OemPath(path).text, DOS_READWRITE | DOS_DENY_NONE | DOS_CREATE_PRIVATE,
                        handle);
}

uint16_t DosCreateNewSharedFile(const char* path, int16_t* handle) {
  return Int21CreateNew(OemPath(path).text, DOS_READWRITE | DOS_DENY_ALL, handle);
}

uint16_t DosCloseFile(int16_t handle) { return Int21Close(handle); }

uint16_t DosReadFile(int16_t handle, void* buffer, uint32_t n, uint32_t* got) {
  return Int21Read(handle, buffer, n, got);
}

uint16_t DosWriteFile(int16_t handle, const void* buffer, uint32_t n, uint32_t* put) {
  return Int21Write(handle, buffer, n, put);
}

uint16_t DosSeekFile(int16_t handle, uint32_t offset, uint32_t* pos) {
  // Origin 0 counts the offset from the start of the file; DosCall passes the caller's origin
  // instead.
  return Int21Seek(handle, offset, 0, pos);
}

uint16_t DosDeleteFile(const char* path) { return Int21Delete(OemPath(path).text); }

uint16_t DosRename(const char* oldPath, const char* newPath) {
  return Int21Rename(OemPath(oldPath).text, OemPath(newPath).text);
}

uint16_t DosReplaceFile(const char* newFile, const char* target) {
  return Int21Replace(OemPath(newFile).text, OemPath(target).text);
}

uint16_t DosCommitFile(int16_t handle) { return Int21Commit(handle); }
uint16_t DosHoldFile(int16_t handle) { return Int21HoldFile(handle); }
bool DosIsHeld(int16_t handle) { return Int21IsHeld(handle); }
uint16_t DosStartCommitFile(int16_t handle) { return Int21StartCommit(handle); }

uint16_t DosLockRegion(int16_t handle, uint32_t offset, uint32_t length) {
  // An empty region succeeds without reaching the platform call. DosCall has no such shortcut and
  // hands a zero length on.
  return length == 0 ? 0 : Int21LockRegion(handle, offset, length);
}

uint16_t DosUnlockRegion(int16_t handle, uint32_t offset, uint32_t length) {
  return length == 0 ? 0 : Int21UnlockRegion(handle, offset, length);
}

// Packs the date into the high word and the time into the low word, so date 0x5A21 and time 0x6000
// give 0x5A216000. A failed call gives 0xFFFFFFFF, which callers must test before splitting the
// value.
uint32_t DosGetFileTime(int16_t handle) {
  uint16_t time = 0, date = 0;
  if (Int21GetFileTime(handle, &time, &date) != 0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(time) | (static_cast<uint32_t>(date) << 16);
}

uint16_t DosSetFileTime(int16_t handle, uint16_t time, uint16_t date) {
  return Int21SetFileTime(handle, time, date);
}

uint16_t DosFindFirst(const char* pattern, uint16_t attributes, uint8_t* record) {
  return Int21FindFirst(OemPath(pattern).text, attributes, record);
}

uint16_t DosFindNext(uint8_t* record) { return Int21FindNext(record); }

uint16_t DosExtendedError() { return Int21ExtendedError(); }

std::string LayerHostPath(const char* path) { return Int21HostPath(OemPath(path).text); }

// Hundredths of a second since midnight: 01:02:03.04 gives ((1 * 60 + 2) * 60 + 3) * 100 + 4 =
// 372304. The count falls back to 0 at midnight, so two readings can be subtracted directly only
// within one day.
uint32_t DosTimeHundredths() {
  uint8_t h = 0, m = 0, s = 0, c = 0;
  Int21GetTime(&h, &m, &s, &c);
  return ((h * 60u + m) * 60u + s) * 100u + c;
}

void DosDelay(uint32_t count) {
  uint32_t target = DosTimeHundredths() + count;
  if (target >= 8640000u) target -= 8640000u;
  while (DosTimeHundredths() < target) WinWait(1);
}

void DosGetDateTime(uint16_t out[4]) {
  uint16_t year = 0;
  uint8_t month = 0, day = 0, h = 0, m = 0, s = 0, c = 0;
  Int21GetDate(&year, &month, &day, nullptr);
  Int21GetTime(&h, &m, &s, &c);
  out[0] = year;
  // The high byte holds the month and the low byte the day, so 25 December is 0x0C19; the two time
  // words are packed the same way.
  out[1] = static_cast<uint16_t>((month << 8) | day);
  out[2] = static_cast<uint16_t>((h << 8) | m);
  out[3] = static_cast<uint16_t>((s << 8) | c);
}

// Dispatches on AH and takes arguments from the registers as an INT 21h caller sets them. Returns
// 1 on success with any results in the registers, or 0 with the error code in AX. Functions
// without a case fail with error 1.
int DosCall(DosRegisters* r) {
  const uint8_t al = static_cast<uint8_t>(r->ax);
  const int16_t handle = static_cast<int16_t>(r->bx);
  // Joins a register pair into 32 bits: high 0x0001 and low 0x0200 make 0x00010200.
  const auto dword = [](uint16_t high, uint16_t low) { return (static_cast<uint32_t>(high) << 16) | low; };
  uint16_t err = 0;
  switch (r->ax >> 8) {
    case 0x2A: {
      uint16_t year = 0;
      uint8_t month = 0, day = 0, weekday = 0;
      Int21GetDate(&year, &month, &day, &weekday);
      // Only AL takes the weekday; AH keeps the function number.
      r->ax = static_cast<uint16_t>((r->ax & 0xFF00) | weekday);
      r->cx = year;
      r->dx = static_cast<uint16_t>((month << 8) | day);
      return 1;
    }
    case 0x2C: {
      uint8_t h = 0, m = 0, sec = 0, c = 0;
      Int21GetTime(&h, &m, &sec, &c);
      r->cx = static_cast<uint16_t>((h << 8) | m);
      r->dx = static_cast<uint16_t>((sec << 8) | c);
      return 1;
    }
    case 0x3E: err = Int21Close(handle); break;
    case 0x42: {
      uint32_t position = 0;
      // Origins run from 0 to 2; a larger one is refused before the file position can move.
      if (al > 2) {
        err = 1;
        break;
      }
      if (!(err = Int21Seek(handle, dword(r->cx, r->dx), al, &position))) {
        // The new position goes back in DX:AX, replacing the function number, and only when the
        // seek succeeded.
        r->dx = static_cast<uint16_t>(position >> 16);
        r->ax = static_cast<uint16_t>(position);
        return 1;
      }
      break;
    }
    case 0x57:
      // AL 0 reads the stamp into CX and DX, AL 1 sets it from them, and other values fail with
      // error 1.
      if (al == 0) {
        uint16_t time = 0, date = 0;
        if (!(err = Int21GetFileTime(handle, &time, &date))) {
          r->cx = time;
          r->dx = date;
        }
      } else {
        err = al == 1 ? Int21SetFileTime(handle, r->cx, r->dx) : 1;
      }
      break;
    case 0x59: r->ax = Int21ExtendedError(); return 1;
    case 0x5C:
      // AL 0 locks and AL 1 unlocks, with the offset in CX:DX and the length in SI:DI.
      if (al > 1) err = 1;
      else if (al == 0) err = Int21LockRegion(handle, dword(r->cx, r->dx), dword(r->si, r->di));
      else err = Int21UnlockRegion(handle, dword(r->cx, r->dx), dword(r->si, r->di));
      break;
    case 0x68: err = Int21Commit(handle); break;
    default: err = 1;
  }
  // Cases that break out meet here; on success AX is left as the caller set it.
  if (err) {
    r->ax = err;
    return 0;
  }
  return 1;
}
