// Table passwords, scrambling and the nine-word checksum (layouts in password.h).
#include "password.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>

#include "core/le.h"
#include "core/text.h"

namespace {

// Constants of the stored format. Every build that shares tables must use the same values.
constexpr uint8_t kPasswordMask = 0x5A;
// The seed of every scramble key. A different value would derive another key from the same
// password and make the records and memo texts of existing protected tables unreadable.
constexpr uint8_t kKeyStart = 0xA7;
const uint8_t kBlockMarker[11] = {'M', 'A', 'R', 'D', 'E', 'L', 'L', 'O', 'P', 'W', 'D'};

uint16_t g_position = 0;  // checksum word for the next byte
TablePasswordPrompt g_prompt = nullptr;

inline uint8_t Rotl(uint8_t v, unsigned n) {
  return static_cast<uint8_t>((v << n) | (v >> (8 - n)));
}

// Adds (sign 1) or subtracts (sign -1) the bytes 1..n-1 word by word.
void ChecksumApply(uint8_t acc[kChecksumSize], const uint8_t* data, uint32_t n, int sign) {
  // Byte 0 is skipped, so fewer than two bytes add nothing and leave the position as it was.
  if (n < 2) return;
  uint16_t words[9];
  for (int i = 0; i < 9; ++i) words[i] = LeGet16(acc + 2 * i);
  uint16_t pos = g_position % 9;
  for (uint32_t i = 1; i < n; ++i) {
    // The words wrap modulo 65536, so subtracting the same bytes from the same starting word
    // undoes an add exactly, even after an overflow.
    words[pos] = static_cast<uint16_t>(sign > 0 ? words[pos] + data[i] : words[pos] - data[i]);
    pos = pos == 8 ? 0 : static_cast<uint16_t>(pos + 1);
  }
  g_position = pos;
  for (int i = 0; i < 9; ++i) LePut16(acc + 2 * i, words[i]);
}

uint32_t BlockOffset(const DbfTable* t) { return 32u * t->fieldCount + 33u; }

// A short read counts as a failure, so callers don't work on a partly filled buffer.
int16_t ReadExact(int16_t file, uint32_t offset, void* buffer, uint32_t n) {
  uint32_t got = n;
  const int16_t rc = DbfReadAt(file, offset, buffer, &got);
  return rc == 0 && got == n ? 0 : DB_DOS;
}

// Copies the stored password at p into out when its check at c matches.
void TakeChecked(const uint8_t* c, const uint8_t* p, uint8_t* out) {
  // On a mismatch out is left alone; it reads as absent because DbfPasswordBlock cleared its
  // length byte beforehand.
  if (!out) return;
  uint8_t check[kChecksumSize];
  PasswordCheck(p, check);
  if (std::memcmp(check, c, kChecksumSize) == 0) std::memcpy(out, p, kPasswordSize);
}

}  // namespace

void ChecksumSetPosition(uint16_t word) { g_position = word % 9; }
uint16_t ChecksumPosition() { return g_position; }

void ChecksumAdd(uint8_t acc[kChecksumSize], const uint8_t* data, uint32_t n) {
  ChecksumApply(acc, data, n, 1);
}

void ChecksumSubtract(uint8_t acc[kChecksumSize], const uint8_t* data, uint32_t n) {
  ChecksumApply(acc, data, n, -1);
}

void PasswordCheck(const uint8_t password[kPasswordSize], uint8_t out[kChecksumSize]) {
  std::memset(out, 0, kChecksumSize);
  // The position is shared by the whole process. Restoring it lets a password be checked in the
  // middle of a record checksum. The 16 bytes after the length byte fall on words 0 to 8, then 0
  // to 6.
  const uint16_t saved = g_position;
  g_position = 0;
  ChecksumAdd(out, password, kPasswordSize);
  g_position = saved;
}

void EncodePassword(const char* text, uint8_t out[kPasswordSize]) {
  std::memset(out, 0, kPasswordSize);
  uint8_t n = 0;
  for (; n < kPasswordMaxChars && text[n]; ++n)
    out[n + 1] = static_cast<uint8_t>(DbUpperChar(text[n])) ^ kPasswordMask;
  // 255 keeps an empty password distinct from 0, which means no password at all.
  out[0] = n == 0 ? 255 : n;
}

int16_t ComparePasswords(const uint8_t a[kPasswordSize], const uint8_t b[kPasswordSize]) {
  if (a[0] != b[0]) return 0;
  if (a[0] == 255 || a[0] == 0) return 1;
  // The second bound keeps the loop inside the 17 bytes when a length byte read from a file
  // exceeds 16.
  for (uint8_t i = 1; i <= a[0] && i <= kPasswordMaxChars; ++i) {
    // The mask has to come off first, because upper-casing works on characters, not on masked
    // bytes.
    const char ca = DbUpperChar(static_cast<char>(a[i] ^ kPasswordMask));
    const char cb = DbUpperChar(static_cast<char>(b[i] ^ kPasswordMask));
    if (ca != cb) return 0;
  }
  return 1;
}

void DeriveScrambleKey(ScrambleKey* out, const uint8_t p[kPasswordSize]) {
  // Rotating before each addition makes the order of the characters count. For an empty password,
  // 0xA7 rotated is 0x4F, plus 255 is 0x4E (78) in eight bits; 78 % 7 + 1 gives shift 2.
  uint8_t v = static_cast<uint8_t>(Rotl(kKeyStart, 1) + p[0]);
  if (p[0] != 255)
    for (uint8_t i = 1; i <= p[0] && i <= kPasswordMaxChars; ++i)
      v = static_cast<uint8_t>(Rotl(v, 1) + p[i]);
  out->mask = v;
  out->shift = static_cast<uint8_t>(v % 7 + 1);
}

void SetTableScrambleKey(DbfTable* t, const ScrambleKey* key) {
  t->isProtected = key ? 1 : 0;
  t->scrambleMask = key ? key->mask : 0;
  t->scrambleShift = key ? key->shift : 0;
}

void ShortenPath(const char* path, char* out) {
  const size_t n = std::strlen(path);
  if (n <= 32) {
    std::memcpy(out, path, n + 1);
    return;
  }
  std::string text;
  // For example, C:\DATA\SALES\YEAR\NORTH\CUSTOMER.DBF has 37 characters and becomes
  // C:\...\NORTH\CUSTOMER.DBF.
  if (n >= 2 && path[1] == ':') text.append(path, 2);
  text += "\\...\\";
  const char* name = FileNamePart(path);
  // The last directory: the component before the file name.
  if (name > path + 1) {
    const char* end = name - 1;  // the separator before the name
    const char* start = end;
    while (start > path && start[-1] != '\\' && start[-1] != '/' && start[-1] != ':') --start;
    if (start < end) text.append(start, static_cast<size_t>(end - start)) += '\\';
  }
  text += name;
  // A long directory or file name is cut at 144 characters; 145 must match the buffer of
  // AskTablePassword.
  std::snprintf(out, 145, "%s", text.c_str());
}

void SetTablePasswordPrompt(TablePasswordPrompt prompt) { g_prompt = prompt; }

int TerminalReadLine(const char* prompt, bool echo, char* text, size_t max) {
  // The terminal is opened directly, so the prompt works even when standard input or output is
  // redirected.
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    close(fd);
    return -1;
  }
  struct termios quiet = saved;
  // ECHONL goes too, as it would echo the newline in line mode even without ECHO.
  if (!echo) quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  quiet.c_lflag |= ICANON;
  if (write(fd, prompt, std::strlen(prompt)) < 0) {}
  // TCSAFLUSH discards anything typed before the prompt; the restoring call below likewise drops
  // what is left of an overlong line.
  tcsetattr(fd, TCSAFLUSH, &quiet);
  char line[256];
  ssize_t got = read(fd, line, sizeof line);
  tcsetattr(fd, TCSAFLUSH, &saved);
  if (!echo && write(fd, "\n", 1) < 0) {}
  close(fd);
  int result = 1;
  // A failed read is reported like the end of input, so AskTablePassword turns it into
  // DB_CANCELLED.
  if (got <= 0) {
    result = 0;
    got = 0;
  }
  size_t n = 0;
  while (n < static_cast<size_t>(got) && line[n] != '\n' && line[n] != '\r') ++n;
  if (n > max) n = max;
  std::memcpy(text, line, n);
  text[n] = 0;
  // Unlike a plain memset of a buffer that is about to go away, this call is not optimized out.
  explicit_bzero(line, sizeof line);
  return result;
}

int TerminalPasswordPrompt(const char* shortPath, char* text) {
  // Enough for the longest shortened path: 13 + 144 + 2 characters and the zero byte make 160.
  char prompt[200];
  std::snprintf(prompt, sizeof prompt, "Password for %s: ", shortPath);
  return TerminalReadLine(prompt, false, text, kPasswordMaxChars);
}

void DbUseTerminalPasswordPrompt() { SetTablePasswordPrompt(TerminalPasswordPrompt); }

int16_t AskTablePassword(const char* path, uint8_t out[kPasswordSize]) {
  out[0] = 0;
  if (!g_prompt) return DB_NO_MEMORY;
  char shortPath[145];
  ShortenPath(path, shortPath);
  char text[kPasswordMaxChars + 1] = {};
  const int r = g_prompt(shortPath, text);
  // Ends the text even if an installed prompt filled all 17 bytes.
  text[kPasswordMaxChars] = 0;
  int16_t rc = DB_NO_MEMORY;
  if (r == 1) {
    EncodePassword(text, out);
    rc = 0;
  } else if (r == 0) {
    rc = DB_CANCELLED;
  }
  explicit_bzero(text, sizeof text);
  return rc;
}

int16_t DbfPasswordBlock(DbfTable* t, uint8_t readOnly[kPasswordSize],
                         uint8_t full[kPasswordSize]) {
  // Cleared before the first read, so every early return leaves both passwords as none.
  if (readOnly) readOnly[0] = 0;
  if (full) full[0] = 0;
  uint8_t flag = 0;
  if (ReadExact(t->file, 15, &flag, 1) != 0) return DB_DOS;
  if (flag != 'L') return 0;
  uint8_t block[kPasswordBlockSize];
  if (ReadExact(t->file, BlockOffset(t), block, kPasswordBlockSize) != 0) return DB_DOS;
  if (std::memcmp(block, kBlockMarker, sizeof kBlockMarker) != 0) return 0;
  TakeChecked(block + 11, block + 29, readOnly);
  TakeChecked(block + 46, block + 64, full);
  explicit_bzero(block, sizeof block);
  return 0;
}

int16_t DbfWritePassword(DbfTable* t, const uint8_t pw[kPasswordSize]) {
  uint8_t full[kPasswordSize];
  int16_t rc = DbfPasswordBlock(t, nullptr, full);
  if (rc != 0) return rc;
  const bool hasFull = full[0] != 0;
  explicit_bzero(full, sizeof full);
  if (!hasFull) return pw[0] == 0 ? 0 : DB_BAD_ARG;
  // Check and password lie side by side in the block, so one 35-byte write at P + 11 replaces both
  // and stops just before the full password's check at P + 46.
  uint8_t part[kChecksumSize + kPasswordSize];
  PasswordCheck(pw, part);
  std::memcpy(part + kChecksumSize, pw, kPasswordSize);
  rc = DbfWriteAt(t->file, BlockOffset(t) + 11, part, sizeof part);
  explicit_bzero(part, sizeof part);
  return rc == 0 ? 0 : DB_DOS;
}

void PasswordBlockEncode(const uint8_t* readOnly, const uint8_t* full,
                         uint8_t out[kPasswordBlockSize]) {
  static const uint8_t kNone[kPasswordSize] = {};
  std::memcpy(out, kBlockMarker, sizeof kBlockMarker);
  const uint8_t* pw[2] = {readOnly ? readOnly : kNone, full ? full : kNone};
  for (int i = 0; i < 2; ++i) {
    // Each entry takes 18 + 17 = 35 bytes, which puts the second one at offset 46, where
    // DbfPasswordBlock looks for it.
    uint8_t* at = out + 11 + 35 * i;
    PasswordCheck(pw[i], at);
    std::memcpy(at + kChecksumSize, pw[i], kPasswordSize);
  }
}
