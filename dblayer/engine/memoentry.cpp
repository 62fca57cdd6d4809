// The memo entries of the built-in engine, ReadMemo and WriteMemo, and the release of a
// deleted record's memo values.
//
// The memo reference of the entries is the field's value: a flag byte (0x80 null) and the
// 32-bit block number. A rewritten value reaches the files in this order: the value (in
// place, or complete at its new place), the record with the new block number, then the
// old blocks go back to the free chain. A killed process thus leaves the record pointing
// at a complete old or new value; at worst some blocks are lost.
#include <cstring>
#include <vector>

#include "core/fieldtext.h"
#include "core/text.h"
#include "dbf.h"
#include "memo.h"
#include "table.h"

namespace {

bool IsMemoField(const FieldDesc& f) { return f.type == DB_FT_MEMO || f.type == DB_FT_PICTURE; }

uint32_t StoredBlock(const DbfTable* t, const FieldDesc& f) {
  return ParseDigitsLong(reinterpret_cast<const char*>(t->record + f.storageOffset),
                         DbfFieldWidth(f));
}

void SetReference(void* memoRef, uint32_t block) {
  if (!memoRef) return;
  auto* ref = static_cast<uint8_t*>(memoRef);
  ref[0] = block == 0 ? 0x80 : 0;
  std::memcpy(ref + 1, &block, 4);
}

// The field of a memo entry: -1027 beyond the fields, -1038 for a field without memo.
int16_t MemoField(const DbfTable* t, uint16_t field, const FieldDesc** f) {
  if (field >= t->fieldCount) return DB_FIELD_NO;
  *f = &t->fields[field];
  return IsMemoField(**f) ? 0 : DB_BAD_TYPE;
}

}  // namespace

// position: in the buffer's size, out the value's size (also when it does not fit);
// length: out the bytes delivered (a text with its zero byte), 0 when it did not fit.
int16_t DbfReadMemo(TableHandle* h, uint32_t recno, uint16_t field, void* memoRef,
                    uint32_t* position, void* buffer, uint32_t* length, uint16_t, uint16_t) {
  if (!h || !position || !length) return DB_BAD_ARG;
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  const FieldDesc* f = nullptr;
  int16_t rc = MemoField(t, field, &f);
  if (rc != 0) return rc;
  uint32_t block = 0;
  bool locked = false;
  if (!t->shared || t->lockedRecord == recno) {
    const auto* ref = static_cast<const uint8_t*>(memoRef);
    if (ref && !(ref[0] & 0x80)) std::memcpy(&block, ref + 1, 4);
  } else {
    // Another program may have rewritten the value: the block comes from the stored record.
    rc = DbfGotoRecord(recno, 1, 0);
    if (rc != 0) return rc == DB_END ? DB_RECNO : rc;
    locked = true;
    if (t->record[0] == '*') {
      UnlockRecordRegion(recno);
      return DB_RECNO;
    }
    block = StoredBlock(t, *f);
    SetReference(memoRef, block);
  }
  uint32_t size = 0, delivered = *position;
  rc = MemoRead(block, &delivered, buffer, &size, f->type == DB_FT_PICTURE, nullptr);
  if (locked) UnlockRecordRegion(recno);
  *position = size;
  *length = delivered;
  if (rc == 0 && f->type == DB_FT_MEMO && !t->ansiText && delivered > 1) {
    char* text = static_cast<char*>(buffer);
    DbOemToAnsi(text, text, delivered - 1);
  }
  return rc;
}

// length: a text counts its zero byte; a picture its data bytes. 0 removes the value.
int16_t DbfWriteMemo(TableHandle* h, uint32_t recno, uint16_t field, void* memoRef,
                     uint32_t length, const void* buffer) {
  if (!h || (length && !buffer)) return DB_BAD_ARG;
  DbfTable* t = AsDbf(h);
  if (t->readOnly || t->memoReadOnly) return DB_READONLY;
  DbfSetCurrent(t);
  const FieldDesc* f = nullptr;
  int16_t rc = MemoField(t, field, &f);
  if (rc != 0) return rc;
  const bool picture = f->type == DB_FT_PICTURE;
  const bool heldBefore = t->shared && t->lockedRecord == recno;
  rc = DbfGotoRecord(recno, 1, heldBefore ? 1 : 0);
  if (rc != 0) return rc == DB_END ? DB_RECNO : rc;
  auto unlockRecord = [&](int16_t result) {
    if (t->shared && !heldBefore) UnlockRecordRegion(recno);
    return result;
  };
  if (t->record[0] == '*') return unlockRecord(DB_RECNO);
  const uint32_t old = StoredBlock(t, *f);

  // A text of a table that stores OEM text is converted in a copy: the caller's buffer
  // stays as given.
  const void* data = buffer;
  std::vector<char> oem;
  if (!picture && !t->ansiText && length > 1) {
    oem.assign(static_cast<const char*>(buffer), static_cast<const char*>(buffer) + length);
    DbAnsiToOem(oem.data(), oem.data(), length - 1);
    data = oem.data();
  }

  if (t->shared && (rc = LockHeaderRegion(0)) != 0) return unlockRecord(rc);
  uint32_t block = old;
  MemoRun oldRun;
  rc = MemoWrite(&block, length, data, picture, &oldRun);
  t->memoWritten = 1;
  if (t->shared) UnlockHeaderRegion();
  if (rc != 0) return unlockRecord(rc);

  if (block != old) {
    // A block number that the field cannot hold leaves the record and the old value as
    // they were; the new value's blocks stay unused.
    rc = DbfStoreFieldValue(field, reinterpret_cast<const uint8_t*>(&block), block == 0);
    if (rc != 0) return unlockRecord(rc);
    rc = DbfWriteRecord(recno, t->shared ? 1 : 0, heldBefore ? 1 : 0);
    // The record still points at the old value, which stays whole.
    if (rc != 0) return rc;
  } else {
    unlockRecord(0);
  }
  SetReference(memoRef, block);
  if (oldRun.count == 0) return 0;
  if (t->shared && (rc = LockHeaderRegion(0)) != 0) return 0;  // the old blocks stay unused
  MemoReleaseRun(oldRun);
  if (t->shared) UnlockHeaderRegion();
  return 0;
}

void MemoTakeRecordValues(MemoValueList* values) {
  DbfTable* t = Engine().current;
  values->clear();
  if (!t || MemoOpenFile() != 0 || t->memoReadOnly) return;
  for (uint16_t i = 0; i < t->fieldCount; ++i) {
    const FieldDesc& f = t->fields[i];
    if (!IsMemoField(f)) continue;
    const uint32_t block = StoredBlock(t, f);
    if (block == 0) continue;
    values->push_back(MemoValue{block, f.type == DB_FT_PICTURE});
    std::memset(t->record + f.storageOffset, '0', DbfFieldWidth(f));
  }
}

void MemoFreeValues(const MemoValueList& values) {
  DbfTable* t = Engine().current;
  if (!t || values.empty()) return;
  if (t->shared && LockHeaderRegion(0) != 0) return;  // the blocks stay unused
  // A value that cannot be given back only leaves its blocks unused.
  for (const MemoValue& v : values) {
    uint32_t block = v.block;
    MemoWrite(&block, 0, nullptr, v.picture);
  }
  if (t->shared) UnlockHeaderRegion();
}
