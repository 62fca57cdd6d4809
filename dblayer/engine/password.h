// Table passwords, the scramble key of protected tables, and the nine-word checksum that
// the companion index keeps over a table's records.
//
// A stored password is 17 bytes: byte 0 the number of characters (1 to 16), 255 for an
// empty password, 0 for none; bytes 1 to 16 the characters, upper-cased and combined with
// a fixed mask. The form is shared with every other program that opens these tables, so
// it is kept as it is. It hides a password from a casual look at the file, nothing more:
// anyone who can read the file can recover it. Passwords are never logged or shown.
//
// Password block in the .DBF header of a protected table (header byte 15 'L'), at
// P = 32 x fields + 33, right behind the descriptor terminator; such a header is
// 32 x fields + 114 bytes long:
//
//   offset  length  content
//   P       11      marker text
//   P + 11  18      checksum of the read-only password (kind 1)
//   P + 29  17      read-only password
//   P + 46  18      checksum of the full password (kind 2)
//   P + 64  17      full password
//
// A password whose checksum does not match is taken as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "table.h"

constexpr uint16_t kPasswordSize = 17;
constexpr uint16_t kChecksumSize = 18;
constexpr uint16_t kPasswordBlockSize = 81;
constexpr uint16_t kPasswordMaxChars = 16;

// ----- checksum -----
// The accumulator is nine unsigned 16-bit words, kept in the 18-byte little-endian form
// in which the companion index stores it. Adding starts at the current position (a word
// index, process-wide: the caller sets it, word 0 for passwords, record number mod 9 for
// records), skips byte 0 of the data (a deletion flag or a password's length byte) and
// moves one word per byte, word 8 being followed by word 0; the position is left behind
// the last byte.
void ChecksumSetPosition(uint16_t word);
uint16_t ChecksumPosition();
void ChecksumAdd(uint8_t accumulator[kChecksumSize], const uint8_t* data, uint32_t n);
void ChecksumSubtract(uint8_t accumulator[kChecksumSize], const uint8_t* data, uint32_t n);
// The check stored beside a password: the sum of its 17 bytes from zero, word 0.
void PasswordCheck(const uint8_t password[kPasswordSize], uint8_t out[kChecksumSize]);

// ----- stored passwords -----
// The stored form of the first 16 characters of text (255 in byte 0 for an empty text).
void EncodePassword(const char* text, uint8_t out[kPasswordSize]);
// 1 when the two stored forms name the same password (case-blind), else 0.
int16_t ComparePasswords(const uint8_t a[kPasswordSize], const uint8_t b[kPasswordSize]);

// ----- scrambling -----
struct ScrambleKey {
  uint8_t mask = 0;
  uint8_t shift = 1;  // rotation count, 1 to 7
};
// The key of a table protected with the stored full password p.
void DeriveScrambleKey(ScrambleKey* out, const uint8_t p[kPasswordSize]);
// Transform n bytes in place: scrambling xors with the mask and rotates left; unscrambling
// reverses it. Inline: the index library, which links nothing of the layer, reads records
// of protected tables too.
inline void ScrambleBytes(const ScrambleKey& key, uint8_t* buffer, uint32_t n) {
  const unsigned s = key.shift & 7u;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t b = buffer[i] ^ key.mask;
    buffer[i] = static_cast<uint8_t>((b << s) | (b >> ((8 - s) & 7u)));
  }
}
inline void UnscrambleBytes(const ScrambleKey& key, uint8_t* buffer, uint32_t n) {
  const unsigned s = key.shift & 7u;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t b = buffer[i];
    buffer[i] = static_cast<uint8_t>(((b >> s) | (b << ((8 - s) & 7u))) ^ key.mask);
  }
}
// The key kept in the table block of a protected table.
inline ScrambleKey TableScrambleKey(const DbfTable* t) {
  ScrambleKey k;
  k.mask = t->scrambleMask;
  k.shift = t->scrambleShift;
  return k;
}
void SetTableScrambleKey(DbfTable* t, const ScrambleKey* key);  // null: unprotected

// The stored form of record bytes: scrambled in a protected table, as they are in any
// other. The checksum and the index keys are always computed from the plain record.
inline void DbfScrambleStored(const DbfTable* t, uint8_t* bytes, uint32_t n) {
  if (t->isProtected) ScrambleBytes(TableScrambleKey(t), bytes, n);
}
inline void DbfUnscrambleStored(const DbfTable* t, uint8_t* bytes, uint32_t n) {
  if (t->isProtected) UnscrambleBytes(TableScrambleKey(t), bytes, n);
}

// ----- the password prompt -----
// Shortens a path for the prompt: at most 32 characters are copied; a longer path becomes
// drive, "\...\", the last directory with its backslash, and the file name. out holds at
// least 145 bytes.
void ShortenPath(const char* path, char* out);
// What the host shows to ask for a table's password: the shortened path in, up to 16
// characters of the typed text out (NUL-terminated, buffer of 17). 1 OK, 0 cancelled,
// -1 when the prompt could not be shown. The program's is the password dialog; tools use
// TerminalPasswordPrompt; tests their own.
using TablePasswordPrompt = int (*)(const char* shortPath, char* text);
void SetTablePasswordPrompt(TablePasswordPrompt prompt);
// A path (or another long text) as a static control can show it: cut in the middle with
// "..." until it fits the control's width in its font.
std::string FittedPath(HWND control, const std::string& path);
// Reads a password from the controlling terminal with echo off; -1 without a terminal.
int TerminalPasswordPrompt(const char* shortPath, char* text);
// Shows prompt on the controlling terminal and reads one line, at most max characters of
// it into text (max + 1 bytes), with or without echo. 1 read, 0 at the end of input, -1
// without a terminal.
int TerminalReadLine(const char* prompt, bool echo, char* text, size_t max);
// Asks for the password of the table at path: 0 and the stored form in out;
// DB_CANCELLED; DB_NO_MEMORY when no prompt is installed or it failed. The typed text is
// wiped before returning.
int16_t AskTablePassword(const char* path, uint8_t out[kPasswordSize]);

// ----- the .DBF password block of table t -----
// Reads the two passwords (either pointer may be null); each is cleared first and stays
// cleared when the table is not protected, the block has no marker, or its check fails.
// 0, or DB_DOS on a failed read.
int16_t DbfPasswordBlock(DbfTable* t, uint8_t readOnly[kPasswordSize],
                         uint8_t full[kPasswordSize]);
// Writes the read-only password into the block. DB_BAD_ARG when the table has no full
// password (unless pw is none as well, which is 0); DB_DOS on a failed read or write.
int16_t DbfWritePassword(DbfTable* t, const uint8_t pw[kPasswordSize]);
// The password check of an open; the passwords of an unprotected table come from its
// companion (opened here when there is one). A protected table always needs its full password, whatever the state of the companion:
// DB_HEADER_FLAG when its block holds none. With ask the user is asked (AskTablePassword):
// the full password opens the table as asked, the read-only password reopens it for
// reading only (DB_OPEN_READONLY in info), anything else is DB_READONLY; the prompt's
// DB_CANCELLED or DB_NO_MEMORY is returned. Without ask (a reopen by the engine) only the
// key is derived. A protected table gets its scramble key.
int16_t DbfCheckPassword(DbfTable* t, bool protectedTable, bool ask, OpenTableInfo* info);
// Protects (pw not none), re-keys or unprotects (pw none) the table by a copy that then
// replaces its files; the same password again does nothing. 0 or the result of the .MDX
// rebuild; DB_IN_USE when a shared table is open elsewhere; DB_DOS and the copy's codes.
// A failure leaves the table's files as they were.
int16_t DbfChangePassword(DbfTable* t, const uint8_t pw[kPasswordSize]);

// Encodes a whole password block for the given passwords (either may be null: none).
void PasswordBlockEncode(const uint8_t* readOnly, const uint8_t* full,
                         uint8_t out[kPasswordBlockSize]);
