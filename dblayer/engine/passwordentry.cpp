// The password check at open and the SetPassword and GetPassword entries of the built-in
// engine. A protected table (header byte 15 'L') keeps its passwords in the .DBF password
// block; an unprotected table may carry passwords in its companion header (from older
// index files), which are checked the same way but protect nothing in the file itself.
#include <cstring>

#include "compact.h"
#include "core/dos.h"
#include "dbf.h"
#include "index/adxfile.h"
#include "password.h"

namespace {

// Clears a password copy when it goes out of scope.
struct Secret {
  uint8_t bytes[kPasswordSize] = {};
  Secret() = default;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { explicit_bzero(bytes, sizeof bytes); }
};

// The companion's copies of the passwords (offsets 50 and 67); false without a companion.
bool CompanionPasswords(DbfTable* t, uint8_t* readOnly, uint8_t* full) {
  AdxHeader h;
  if (AdxOpen(t) != 0 || AdxReadHeader(t, &h, ADX_HEADER_READ) != 0) return false;
  std::memcpy(readOnly, h.readPassword, kPasswordSize);
  std::memcpy(full, h.fullPassword, kPasswordSize);
  explicit_bzero(&h, sizeof h);
  return true;
}

// Writes one of the companion's copies: kind 1 the read-only, kind 2 the full password.
int16_t PutCompanionPassword(DbfTable* t, uint16_t kind, const uint8_t* pw) {
  int16_t rc = AdxOpen(t);
  if (rc != 0) return rc;
  AdxHeader h;
  if ((rc = AdxReadHeader(t, &h, ADX_HEADER_READ)) != 0) return rc;
  std::memcpy(kind == 1 ? h.readPassword : h.fullPassword, pw, kPasswordSize);
  rc = AdxWriteHeader(t, h);
  explicit_bzero(&h, sizeof h);
  return rc;
}

bool TableIsProtected(DbfTable* t) {
  uint8_t flag = 0;
  uint32_t got = 1;
  return DbfReadAt(t->file, 15, &flag, &got) == 0 && got == 1 && flag == 'L';
}

// Opens the table for reading only, after the read-only password was given.
int16_t ReopenReadOnly(DbfTable* t, OpenTableInfo* info) {
  // The read-write handle goes first: its own share mode would refuse the new open.
  DosCloseFile(t->file);
  t->file = -1;
  const uint16_t share = t->shared ? DOS_DENY_NONE : DOS_DENY_WRITE;
  if (DosOpenFile(t->path, DOS_READ | share, &t->file) != 0) return DB_OPEN;
  t->readOnly = t->indexReadOnly = t->memoReadOnly = 1;
  if (info) info->flags |= DB_OPEN_READONLY;
  return 0;
}

}  // namespace

int16_t DbfCheckPassword(DbfTable* t, bool protectedTable, bool ask, OpenTableInfo* info) {
  SetTableScrambleKey(t, nullptr);
  Secret readOnly, full;
  if (protectedTable) {
    const int16_t rc = DbfPasswordBlock(t, readOnly.bytes, full.bytes);
    if (rc != 0) return rc;
  } else if (!ask || !CompanionPasswords(t, readOnly.bytes, full.bytes)) {
    return 0;
  }
  // A protected table cannot be read without the key its full password gives.
  if (full.bytes[0] == 0) return protectedTable ? DB_HEADER_FLAG : 0;
  if (protectedTable) {
    ScrambleKey key;
    DeriveScrambleKey(&key, full.bytes);
    SetTableScrambleKey(t, &key);
  }
  // Without asking (the engine reopening a table that was opened with its password).
  if (!ask) return 0;
  Secret typed;
  int16_t rc = AskTablePassword(t->path, typed.bytes);
  if (rc == 0 && !ComparePasswords(typed.bytes, full.bytes)) {
    if (readOnly.bytes[0] != 0 && ComparePasswords(typed.bytes, readOnly.bytes))
      rc = ReopenReadOnly(t, info);
    else
      rc = DB_READONLY;
  }
  if (rc != 0) SetTableScrambleKey(t, nullptr);
  return rc;
}

int16_t DbfChangePassword(DbfTable* t, const uint8_t pw[kPasswordSize]) {
  DbfSetCurrent(t);
  int16_t rc = 0;
  if (t->cacheBlockCount != 0 && (rc = DbfFlushInserts(t)) != 0) return rc;
  Secret current;
  if ((rc = DbfPasswordBlock(t, nullptr, current.bytes)) != 0) return rc;
  if (ComparePasswords(current.bytes, pw)) return 0;
  const bool protect = pw[0] != 0;
  ScrambleKey key;
  if (protect) DeriveScrambleKey(&key, pw);
  uint8_t block[kPasswordBlockSize];
  PasswordBlockEncode(nullptr, pw, block);

  char newPath[145];
  std::strcpy(newPath, t->path);
  if (MakeUniqueFile(newPath, "pwd", "dbf") != 0) return DB_DOS;
  if ((rc = DbfReopenExclusive(t)) != 0) {
    DosDeleteFile(newPath);
    return rc;
  }
  // The copy is the table with the new key and a companion without tags (the tags are
  // rebuilt at their next use); it takes the table's place whole or not at all.
  const bool companion = AdxOpen(t) == 0;
  rc = DbfCopyTableTo(t, newPath, protect ? &key : nullptr, block, true);
  explicit_bzero(block, sizeof block);
  if (rc == 0) rc = DbfReplaceFiles(t, newPath, t->hasMemo && !t->unknownFields, companion);
  if (rc != 0 && rc != DB_OPEN) {
    DbfReopenShared(t);
    return rc;
  }
  t->headerLength = static_cast<uint16_t>(32u * t->fieldCount + 33u +
                                          (protect ? kPasswordBlockSize : 0u));
  SetTableScrambleKey(t, protect ? &key : nullptr);
  t->recordCount = kCountUnknown;  // the copy left out the deleted records
  t->memoFreeBlock = 0;
  t->changedSinceCommit = 0;
  if (rc != 0) return rc;
  return MdxReindex();
}

int16_t DbfSetPassword(TableHandle* h, uint16_t kind, const char* password, uint16_t, uint16_t) {
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  if (kind != 1 && kind != 2) return DB_BAD_ARG;
  if (!password) return DB_BAD_ARG;
  if (t->readOnly || t->indexReadOnly) return DB_READONLY;
  const auto* pw = reinterpret_cast<const uint8_t*>(password);
  if (TableIsProtected(t) || pw[0] != 0)
    return kind == 1 ? DbfWritePassword(t, pw) : DbfChangePassword(t, pw);
  return PutCompanionPassword(t, kind, pw);
}

int16_t DbfGetPassword(TableHandle* h, uint16_t kind, uint8_t* buffer) {
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  if (kind != 1 && kind != 2) return DB_BAD_ARG;
  std::memset(buffer, 0, kPasswordSize);
  Secret readOnly, full;
  int16_t rc = 0;
  if (TableIsProtected(t))
    rc = DbfPasswordBlock(t, readOnly.bytes, full.bytes);
  else if (!CompanionPasswords(t, readOnly.bytes, full.bytes))
    return 0;  // no companion: no passwords
  // Only whether there is a password, and of what kind: never the password itself.
  buffer[0] = (kind == 1 ? readOnly : full).bytes[0];
  return rc;
}
