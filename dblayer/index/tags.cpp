// Index tags: the tag array, the tag directory and the stored key expressions of the
// companion index file, tag builds, and the key maintenance of record writes.
#include "index/tags.h"

#include <cstring>
#include <vector>

#include "core/dos.h"
#include "core/le.h"
#include "exprcodec.h"
#include "index/adxfile.h"
#include "engine/password.h"
#include "index/bulkbuild.h"
#include "index/pagecheck.h"

using namespace pages;

namespace {

constexpr uint16_t kExprKeyType = 8;

int16_t ReadAt(int16_t file, uint32_t offset, void* buffer, uint32_t n) {
  return AdxReadAt(file, offset, buffer, n) == 0 ? 0 : ADX_HEADER_READ;
}

int16_t WriteAt(int16_t file, uint32_t offset, const void* buffer, uint32_t n) {
  return AdxWriteAt(file, offset, buffer, n) == 0 ? 0 : ADX_HEADER_WRITE;
}

uint32_t DirOffset(int16_t slot) { return kAdxDirectoryStart + kAdxDirEntrySize * static_cast<uint32_t>(slot); }

int16_t ReadEntry(DbfTable* t, int16_t slot, AdxDirEntry* e) {
  uint8_t raw[kAdxDirEntrySize];
  int16_t rc = ReadAt(t->indexFile, DirOffset(slot), raw, kAdxDirEntrySize);
  if (rc == 0) AdxDirEntryDecode(raw, e);
  return rc;
}

int16_t WriteEntry(DbfTable* t, int16_t slot, const AdxDirEntry& e) {
  uint8_t raw[kAdxDirEntrySize];
  AdxDirEntryEncode(e, raw);
  return WriteAt(t->indexFile, DirOffset(slot), raw, kAdxDirEntrySize);
}

// The stored expression of an entry, verified before use: every field it names must be a
// field of this table of the type the code says, and never a memo or picture field.
struct FieldCheckData {
  const DbfTable* t;
};
bool CheckStoredField(uint8_t type, uint32_t ref, void* data) {
  const DbfTable* t = static_cast<FieldCheckData*>(data)->t;
  if (ref >= t->fieldCount) return false;
  const int16_t ft = t->fields[ref].type;
  return ft == type && ft != DB_FT_MEMO && ft != DB_FT_PICTURE;
}

int16_t ReadExpr(DbfTable* t, const AdxDirEntry& e, ExprSet** out) {
  const uint16_t length = e.kindLength >> 2;
  std::vector<uint8_t> bytes(length);
  int16_t rc = ReadAt(t->indexFile, e.keyRef, bytes.data(), length);
  if (rc != 0) return rc;
  FieldCheckData data{t};
  uint8_t* set = exprcodec::DecodeSet(bytes.data(), length, CheckStoredField, &data, nullptr);
  if (!set) return ADX_UNREADABLE;
  *out = reinterpret_cast<ExprSet*>(set);
  return 0;
}

// The fetch callback of key expressions: field ref of the record in context.
struct FetchContext {
  DbfTable* t;
  const uint8_t* record;
};
int16_t FetchKeyField(uint32_t ref, void* dest, int16_t* blank, ExprContext context) {
  auto* c = reinterpret_cast<FetchContext*>(context);
  if (ref >= c->t->fieldCount) return -2004;
  const FieldDesc& f = c->t->fields[ref];
  static uint8_t texts[8][256];  // lent to the library until its next call
  static unsigned next = 0;
  uint8_t value[256];
  bool isNull = false;
  DbfParseValue(c->t, f, c->record + f.storageOffset, value, &isNull);
  *blank = isNull ? 1 : 0;
  switch (f.type) {
    case DB_FT_TEXT: {
      uint8_t* text = texts[next++ % 8];
      std::memcpy(text, value, f.width < 255 ? f.width + 1u : 256u);
      text[255] = 0;
      *static_cast<const char**>(dest) = reinterpret_cast<const char*>(text);
      return 0;
    }
    case DB_FT_NUMBER:
      std::memcpy(dest, value, 8);
      return 0;
    case DB_FT_DATE:
    case DB_FT_TIME:
      std::memcpy(dest, value, 4);
      return 0;
    case DB_FT_LOGICAL:
      std::memcpy(dest, value, 2);
      return 0;
    default:
      return DB_BAD_TYPE;
  }
}

// EXPRFINDFLDS's callback: memo and picture fields cannot be in a key.
int16_t CheckKeyField(const uint8_t* operand, ExprContext data) {
  const auto* t = reinterpret_cast<const DbfTable*>(data);
  const uint32_t ref = LeGet32(operand + 1);
  if (ref >= t->fieldCount) return DB_FIELD_NO;
  const int16_t type = t->fields[ref].type;
  return type == DB_FT_MEMO || type == DB_FT_PICTURE ? DB_BAD_TYPE : 0;
}

uint16_t FieldKeyLength(const FieldDesc& f) { return static_cast<uint16_t>(DbFieldStorageSize(&f) + 1); }

bool SameKey(const TagEntry& e, int16_t field, const ExprSet* expr) {
  if (e.field != field) return false;
  return field >= 0 || (e.expr && expr && EXPRCMPS(e.expr, expr) == 0);
}

// Prepares the tag's tree for work on the table's companion file.
void SetUpTree(DbfTable* t, TagEntry* tag) {
  TagArray& a = IdxTags(t);
  a.store.file = t->indexFile;
  a.store.leafSize = AdxStateOf(t).leafPageSize ? AdxStateOf(t).leafPageSize : kLeafSize;
  a.store.inHeader = true;
  tag->tree.store = &a.store;
  tag->tree.keyDef.type = tag->keyType;
  tag->tree.keyDef.length = tag->keyLength;
  tag->tree.keyDef.expr = tag->expr;
}

// A new root of a tag in the directory is written into its entry at once.
int16_t RootChanged(void* context, uint32_t root) {
  auto* tag = static_cast<TagEntry*>(context);
  DbfTable* t = Engine().current;
  if (!t || tag->slot < 0) return 0;
  AdxDirEntry e{};
  int16_t rc = ReadEntry(t, tag->slot, &e);
  if (rc != 0) return rc;
  if (e.serial != tag->serial) return DB_NO_TAG;
  e.root = root;
  return WriteEntry(t, tag->slot, e);
}

// Writes the tag's directory entry, with its expression appended to the expression area.
int16_t WriteTag(DbfTable* t, TagEntry* tag) {
  if (tag->slot < 0) return 0;
  AdxDirEntry e{};
  e.serial = tag->serial;
  e.root = tag->tree.root;
  if (tag->field >= 0) {
    e.keyRef = static_cast<uint16_t>(tag->field);
    e.kindLength = tag->kind & 3;
    return WriteEntry(t, tag->slot, e);
  }
  AdxHeader h;
  int16_t rc = AdxReadHeader(t, &h, ADX_HEADER_READ);
  if (rc != 0) return rc;
  const uint8_t* block = reinterpret_cast<const uint8_t*>(tag->expr);
  const uint16_t length = exprcodec::SetSize(block);
  if (static_cast<uint32_t>(h.exprUsed) + length > h.exprCapacity || length >= 0x4000) return TAG_EXPR_AREA_FULL;
  std::vector<uint8_t> bytes(length);
  exprcodec::EncodeSet(block, bytes.data());
  const uint16_t at = static_cast<uint16_t>(h.exprOffset + h.exprUsed);
  if ((rc = WriteAt(t->indexFile, at, bytes.data(), length)) != 0) return rc;
  h.exprUsed = static_cast<uint16_t>(h.exprUsed + length);
  if ((rc = AdxWriteHeader(t, h)) != 0) return rc;
  e.keyRef = at;
  e.kindLength = static_cast<uint16_t>(length * 4 + (tag->kind & 3));
  rc = WriteEntry(t, tag->slot, e);
  if (rc != 0) {
    h.exprUsed = static_cast<uint16_t>(h.exprUsed - length);
    AdxWriteHeader(t, h);
  }
  return rc;
}

// Removes the stored expression of entry e from the expression area, closing the gap.
int16_t RemoveExpr(DbfTable* t, const AdxDirEntry& e) {
  if (AdxDirEntryIsFieldKey(e)) return 0;
  AdxHeader h;
  int16_t rc = AdxReadHeader(t, &h, ADX_HEADER_READ);
  if (rc != 0) return rc;
  const uint16_t length = e.kindLength >> 2;
  const uint32_t end = static_cast<uint32_t>(h.exprOffset) + h.exprUsed;
  if (e.keyRef < h.exprOffset || e.keyRef + length > end) return ADX_UNREADABLE;
  std::vector<uint8_t> rest(end - e.keyRef - length);
  if (!rest.empty() && (rc = ReadAt(t->indexFile, e.keyRef + length, rest.data(), static_cast<uint32_t>(rest.size()))) != 0)
    return rc;
  if (!rest.empty() && (rc = WriteAt(t->indexFile, e.keyRef, rest.data(), static_cast<uint32_t>(rest.size()))) != 0)
    return rc;
  h.exprUsed = static_cast<uint16_t>(h.exprUsed - length);
  if ((rc = AdxWriteHeader(t, h)) != 0) return rc;
  for (int16_t s = 0; s < static_cast<int16_t>(h.tagSlots); ++s) {
    AdxDirEntry other{};
    if ((rc = ReadEntry(t, s, &other)) != 0) return rc;
    if (other.serial == 0 || AdxDirEntryIsFieldKey(other) || other.keyRef <= e.keyRef) continue;
    other.keyRef = static_cast<uint16_t>(other.keyRef - length);
    if ((rc = WriteEntry(t, s, other)) != 0) return rc;
  }
  return 0;
}

// Frees the pages, the stored expression and the directory entry of tag.
int16_t FreeTagPages(DbfTable* t, TagEntry* tag) {
  if (tag->slot < 0) return 0;
  AdxDirEntry e{};
  int16_t rc = ReadEntry(t, tag->slot, &e);
  if (rc != 0) return rc;
  if (e.serial != tag->serial) return 0;
  SetUpTree(t, tag);
  tag->tree.root = e.root;
  tag->tree.rootChanged = nullptr;
  if ((rc = IdxBeginChange(t)) != 0) return rc;
  rc = tag->tree.Release();
  if (rc == 0) rc = RemoveExpr(t, e);
  if (rc == 0) rc = WriteEntry(t, tag->slot, AdxDirEntry{});
  // A failed release leaves the mark: the indexes are rebuilt at the next open.
  if (rc == 0) IdxEndChange(t);
  return rc;
}

int16_t FindFreeSlot(DbfTable* t, int16_t* slot) {
  const uint16_t slots = AdxStateOf(t).tagSlots;
  for (int16_t s = 0; s < static_cast<int16_t>(slots); ++s) {
    AdxDirEntry e{};
    int16_t rc = ReadEntry(t, s, &e);
    if (rc != 0) return rc;
    if (e.serial == 0 || (AdxDirEntryIsFieldKey(e) && e.keyRef >= t->fieldCount)) {
      *slot = s;
      return 0;
    }
  }
  return TAG_DIRECTORY_FULL;
}

// A new or reused array entry for a tag of that key.
TagEntry* NewEntry(DbfTable* t) {
  TagArray& a = IdxTags(t);
  for (auto& e : a.tags)
    if (e->state == TAG_FREE) return e.get();
  a.tags.push_back(std::make_unique<TagEntry>());
  t->tagCount = static_cast<uint16_t>(a.tags.size());
  return a.tags.back().get();
}

int16_t FreeTagPages(DbfTable* t, TagEntry* tag);

// Commits a build: the tag directory stamp, and the table checksum the build computed.
// When that differs from the stored one, records changed behind the engine's back, so the
// other tags may describe records that are no longer there: they are dropped and rebuilt
// at their next use.
int16_t Stamp(DbfTable* t, const TagEntry* built, const uint8_t checksum[kChecksumSize]) {
  AdxHeader h;
  int16_t rc = AdxReadHeader(t, &h, ADX_HEADER_READ);
  if (rc != 0) return rc;
  if (std::memcmp(h.checksum, checksum, kChecksumSize) != 0) {
    for (auto& other : IdxTags(t).tags) {
      if (other.get() == built || other->state != TAG_VALID) continue;
      if ((rc = FreeTagPages(t, other.get())) != 0) return rc;
      IdxMarkTagStale(other.get());
    }
    if ((rc = AdxReadHeader(t, &h, ADX_HEADER_READ)) != 0) return rc;
    std::memcpy(h.checksum, checksum, kChecksumSize);
  }
  AdxDateTime now;
  DosGetDateTime(now.w);
  const AdxDateTime file = AdxUnpackDosTime(DosGetFileTime(t->file));
  h.tagStamp = AdxCompareDateTime(now, file) >= 0 ? now : file;
  // Two commits inside one hundredth still differ for the other processes.
  if (AdxCompareDateTime(h.tagStamp, AdxStateOf(t).tagStamp) <= 0) {
    h.tagStamp = AdxStateOf(t).tagStamp;
    ++h.tagStamp.w[3];
  }
  AdxStateOf(t).tagStamp = h.tagStamp;
  return AdxWriteHeader(t, h);
}

// Scans the records into the bulk builder, which writes the tag's tree outside the header
// (its pages become part of the file only when the tag is committed).
int16_t BuildTree(DbfTable* t, TagEntry* tag, uint32_t* deleted, uint8_t checksum[kChecksumSize]) {
  TagArray& a = IdxTags(t);
  int16_t rc = BtLoadAlloc(&a.store);
  if (rc != 0) return rc;
  a.store.inHeader = false;
  tag->tree.root = kNoPage;
  tag->tree.rootChanged = nullptr;
  const uint32_t count = DbfReadRecCount();
  if (count == kCountUnknown) return DB_READ;
  uint32_t known = 0;  // deleted records as last counted: the live count is the estimate
  const uint32_t live = AdxGetDeletedCount(t, &known) == 0 && known <= count ? count - known : count;
  IdxBuildState* build = nullptr;
  rc = IdxBuildBegin(0, &a.store, tag->tree.keyDef, tag->field, static_cast<uint16_t>(tag->keyLength + 4), live,
                     &build);
  if (rc != 0) return rc;
  uint8_t key[kMaxKeyBuffer];
  uint8_t recno[4];
  *deleted = 0;
  std::memset(checksum, 0, kChecksumSize);
  for (uint32_t r = 1; r <= count && rc == 0; ++r) {
    if (r % 10 == 0 && DbPollCancel()) {
      rc = DB_CANCELLED;
    } else if ((rc = DbfGotoRecord(r, 0, 0)) == 0) {
      if (t->record[0] == '*') {
        ++*deleted;
      } else if ((rc = IdxRecordKey(t, tag, t->record, key)) == 0) {
        ChecksumSetPosition(static_cast<uint16_t>(r % 9));
        ChecksumAdd(checksum, t->record, t->recordLength);
        LePut32(recno, r);
        rc = IdxBuildAddKey(build, key, recno);
      }
    }
  }
  if (rc == 0) rc = IdxBuildWriteTree(build);
  if (rc != 0) {
    IdxBuildFree(build);
    return rc;
  }
  IdxBuildFinish(build, &tag->tree.root, &a.store);
  return 0;
}

}  // namespace

// ----- the array -----

TagArray& IdxTags(DbfTable* t) {
  if (!t->tags) t->tags = new TagArray;
  return *static_cast<TagArray*>(t->tags);
}

void IdxFreeTags(DbfTable* t) {
  if (!t->tags) return;
  for (auto& e : IdxTags(t).tags)
    if (e->expr) EXPRDELS(e->expr);
  delete static_cast<TagArray*>(t->tags);
  t->tags = nullptr;
  t->tagCount = 0;
}

TagEntry* IdxTagOf(DbfTable* t, uint16_t n) {
  if (n == 0 || !t->tags || n > IdxTags(t).tags.size()) return nullptr;
  return IdxTags(t).tags[n - 1].get();
}

void IdxMarkTagStale(TagEntry* tag) {
  tag->slot = -1;
  tag->state = TAG_STALE;
}

void IdxCompanionReopened(DbfTable* t) {
  if (t->tags) ++IdxTags(t).generation;
}

void IdxMarkAllStale(DbfTable* t) {
  if (!t->tags) return;
  for (auto& tag : IdxTags(t).tags)
    if (tag->state == TAG_VALID || tag->state == TAG_STALE) IdxMarkTagStale(tag.get());
  IdxTags(t).saved = TagPosition{};
}

int16_t IdxRecordKey(DbfTable* t, const TagEntry* tag, const uint8_t* record, uint8_t* buffer) {
  if (tag->field >= 0) {
    const FieldDesc& f = t->fields[tag->field];
    bool isNull = false;
    DbfParseValue(t, f, record + f.storageOffset, buffer + 1, &isNull);
    buffer[0] = isNull ? 0x80 : 0;
    return 0;
  }
  FetchContext c{t, record};
  const uint8_t* key = nullptr;
  int16_t rc = EXPREVALS(tag->expr, FetchKeyField, reinterpret_cast<ExprContext>(&c), &key);
  if (rc != 0) return rc;
  std::memcpy(buffer, key, tag->keyLength);
  return 0;
}

// ----- directory -----

int16_t AdxLoadTags(DbfTable* t) {
  int16_t rc = AdxOpenCompanion(t);
  if (rc != 0) return rc;
  const uint16_t slots = AdxStateOf(t).tagSlots;
  TagArray& a = IdxTags(t);
  for (int16_t s = 0; s < static_cast<int16_t>(slots); ++s) {
    AdxDirEntry e{};
    if ((rc = ReadEntry(t, s, &e)) != 0) return rc;
    if (e.serial == 0) continue;
    int16_t field = -1;
    ExprSet* expr = nullptr;
    if (AdxDirEntryIsFieldKey(e)) {
      if (e.keyRef >= t->fieldCount) continue;
      field = static_cast<int16_t>(e.keyRef);
      const int16_t type = t->fields[field].type;
      if (type == DB_FT_MEMO || type == DB_FT_PICTURE) continue;
    } else if (ReadExpr(t, e, &expr) != 0) {
      continue;  // an expression that fails the checks is never used
    } else if (EXPRSIZES(expr) > kMaxKeyLength || EXPRSIZES(expr) > kMaxKeyBuffer) {
      EXPRDELS(expr);  // nor one whose keys are longer than a key can be
      continue;
    }
    TagEntry* tag = nullptr;
    for (auto& x : a.tags)
      if ((x->state == TAG_VALID || x->state == TAG_STALE) && SameKey(*x, field, expr)) tag = x.get();
    if (!tag) {
      tag = NewEntry(t);
      tag->expr = expr;
      tag->kind = TAG_PERMANENT;
    } else if (expr) {
      EXPRDELS(expr);
    }
    tag->slot = s;
    tag->serial = e.serial;
    tag->field = field;
    tag->kind = static_cast<uint16_t>(e.kindLength & 3);
    if (field >= 0) {
      tag->keyType = t->fields[field].type;
      tag->keyLength = FieldKeyLength(t->fields[field]);
    } else {
      tag->keyType = kExprKeyType;
      tag->keyLength = EXPRSIZES(tag->expr);
    }
    tag->tree.root = e.root;
    tag->state = TAG_VALID;
  }
  return 0;
}

int16_t AdxRefresh(DbfTable* t) {
  AdxHeader h;
  int16_t rc = AdxReadHeader(t, &h, ADX_UNREADABLE);
  if (rc != 0) return rc;
  if (AdxCompareDateTime(h.tagStamp, AdxStateOf(t).tagStamp) != 0) {
    AdxStateOf(t).tagStamp = h.tagStamp;
    if ((rc = AdxLoadTags(t)) != 0) return rc;
  }
  if (t->tagCount != 0 && t->stampCheck) {
    const AdxDateTime written = AdxUnpackDosTime(DosGetFileTime(t->file));
    if (AdxCompareDateTime(h.dbfStamp, written) < 0) return AdxResetIndexes(t, &h);
  }
  return 0;
}

// ----- building and selecting -----

int16_t IdxCreateTag(DbfTable* t, const ExprSet* E, uint16_t kind, uint16_t* number, TagEntry* existing) {
  DbfSetCurrent(t);
  int16_t rc = AdxCheckRecordCount(t);
  if (rc != 0) return rc;
  TagArray& a = IdxTags(t);
  // The check may have reset the indexes and built the permanent tags again, this one too.
  if (existing && existing->state == TAG_VALID) {
    if (number) {
      for (size_t i = 0; i < a.tags.size(); ++i)
        if (a.tags[i].get() == existing) *number = static_cast<uint16_t>(i);
    }
    return 0;
  }
  int16_t field = -1;
  ExprSet* copy = nullptr;
  if (existing) {
    field = existing->field;
  } else {
    if (!E) return DB_BAD_ARG;
    uint32_t ref = 0;
    int16_t direction = 0;
    if (GETSORTFIELD(E, &ref, &direction, -1) == 0) {
      if (ref >= t->fieldCount) return DB_FIELD_NO;
      field = static_cast<int16_t>(ref);
      const int16_t type = t->fields[field].type;
      if (type == DB_FT_MEMO || type == DB_FT_PICTURE) return DB_BAD_TYPE;
    } else {
      if ((rc = EXPREXTRACTS(E, kExprExtractCopy, &copy, nullptr, nullptr)) != 0) return rc;
      if ((rc = EXPRFINDFLDS(copy, CheckKeyField, reinterpret_cast<ExprContext>(t))) != 0) {
        EXPRDELS(copy);
        return rc;
      }
    }
    for (size_t i = 0; i < a.tags.size(); ++i) {
      TagEntry& x = *a.tags[i];
      if (x.state != TAG_VALID || !SameKey(x, field, copy ? copy : E)) continue;
      if (copy) EXPRDELS(copy);
      if (number) *number = static_cast<uint16_t>(i);
      if (kind == TAG_PERMANENT && x.kind == TAG_TEMPORARY) {
        AdxDirEntry e{};
        if ((rc = ReadEntry(t, x.slot, &e)) != 0) return rc;
        x.kind = TAG_PERMANENT;
        if (e.serial == x.serial) {
          e.kindLength = static_cast<uint16_t>((e.kindLength & ~3) | TAG_PERMANENT);
          return WriteEntry(t, x.slot, e);
        }
      }
      return 0;
    }
  }
  if (t->indexReadOnly) {
    if (copy) EXPRDELS(copy);
    return DB_READONLY;
  }
  const uint16_t keyLength =
      field >= 0 ? FieldKeyLength(t->fields[field]) : EXPRSIZES(existing ? existing->expr : copy);
  if (keyLength > kMaxKeyLength || keyLength > kMaxKeyBuffer) {
    if (copy) EXPRDELS(copy);
    return DB_KEY_TOO_LONG;
  }
  const bool tableLock = t->shared && !t->tableLockHeld;
  if (tableLock && (rc = LockTableRegion()) != 0) {
    if (copy) EXPRDELS(copy);
    return rc;
  }
  if (t->shared) {
    // Another program may have built the tag while this one waited for the lock: the
    // directory is read again, and a tag of the key found there is taken, not built twice.
    AdxLoadTags(t);
    for (size_t i = 0; i < a.tags.size(); ++i) {
      TagEntry& x = *a.tags[i];
      const bool same = existing ? &x == existing : SameKey(x, field, copy ? copy : E);
      if (x.state != TAG_VALID || !same) continue;
      if (number) *number = static_cast<uint16_t>(i);
      if (copy) EXPRDELS(copy);
      if (tableLock) UnlockTableRegion();
      return 0;
    }
  }
  AdxHeader h;
  int16_t slot = -1;
  rc = AdxReadHeader(t, &h, ADX_HEADER_READ);
  if (rc == 0) rc = FindFreeSlot(t, &slot);
  TagEntry* tag = existing;
  bool fresh = false;
  if (rc == 0 && !tag) {
    tag = NewEntry(t);
    fresh = true;
    tag->field = field;
    tag->expr = copy;
    copy = nullptr;
    tag->kind = kind == TAG_PERMANENT ? TAG_PERMANENT : TAG_TEMPORARY;
  }
  uint32_t deleted = 0;
  uint8_t checksum[kChecksumSize];
  if (rc == 0) {
    tag->state = TAG_BUILDING;
    tag->slot = -1;
    tag->keyType = field >= 0 ? t->fields[field].type : static_cast<int16_t>(kExprKeyType);
    tag->keyLength = keyLength;
    SetUpTree(t, tag);
    rc = BuildTree(t, tag, &deleted, checksum);
  }
  if (rc == 0) {
    // Commit: the pages join the file with the allocation numbers, then the entry and the
    // serial make the tag visible.
    a.store.inHeader = true;
    tag->serial = h.tagSerial + 1;
    tag->slot = slot;
    rc = BtSaveAlloc(&a.store);
    if (rc == 0) rc = WriteTag(t, tag);
    if (rc == 0) {
      uint8_t raw[4];
      LePut32(raw, tag->serial);
      rc = WriteAt(t->indexFile, 22, raw, 4);
    }
    if (rc == 0) {
      uint32_t stored = 0;
      if (AdxGetDeletedCount(t, &stored) != 0 || stored != deleted) AdxSetDeletedCount(t, deleted);
      rc = Stamp(t, tag, checksum);
    }
    if (rc != 0) FreeTagPages(t, tag);
  }
  a.store.inHeader = true;
  if (rc == 0) {
    tag->state = TAG_VALID;
    tag->tree.rootChanged = RootChanged;
    tag->tree.context = tag;
    if (number) {
      for (size_t i = 0; i < a.tags.size(); ++i)
        if (a.tags[i].get() == tag) *number = static_cast<uint16_t>(i);
    }
  } else if (tag) {
    IdxMarkTagStale(tag);
    if (fresh) {
      if (tag->expr) EXPRDELS(tag->expr);
      tag->expr = nullptr;
      tag->state = TAG_FREE;
      while (!a.tags.empty() && a.tags.back()->state == TAG_FREE) a.tags.pop_back();
      t->tagCount = static_cast<uint16_t>(a.tags.size());
    }
  }
  if (copy) EXPRDELS(copy);
  if (tableLock) UnlockTableRegion();
  return rc;
}

namespace {

// IdxSelectTag; checkCount false leaves out the check for records appended by other
// programs (the key maintenance of an append checks that itself).
int16_t SelectTag(DbfTable* t, TagEntry* tag, bool mayRebuild, bool checkCount) {
  DbfSetCurrent(t);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (tag->state == TAG_VALID) {
      int16_t rc = checkCount ? AdxCheckRecordCount(t) : 0;
      if (rc != 0) return rc;
      if (!t->shared && tag->verified == IdxTags(t).generation && tag->slot >= 0) {
        // Outside shared mode no other process changes the directory: the entry read since
        // the companion was opened still holds.
        SetUpTree(t, tag);
        return 0;
      }
      AdxDirEntry e{};
      if (tag->slot >= 0 && (rc = ReadEntry(t, tag->slot, &e)) != 0) return rc;
      if (tag->slot >= 0 && e.serial == tag->serial) {
        tag->kind = static_cast<uint16_t>(e.kindLength & 3);
        SetUpTree(t, tag);
        tag->tree.root = e.root;
        tag->tree.rootChanged = RootChanged;
        tag->tree.context = tag;
        tag->verified = IdxTags(t).generation;
        return 0;
      }
      // Another program may have built the tag anew in another slot: the directory is
      // read again before the tag counts as gone, so that no second tag of the same key
      // is built beside it.
      if (attempt == 0 && t->shared && AdxLoadTags(t) == 0 && tag->state == TAG_VALID) continue;
      IdxMarkTagStale(tag);
    }
    if (tag->state != TAG_STALE || !mayRebuild || tag->kind != TAG_PERMANENT) return DB_NO_TAG;
    int16_t rc = IdxCreateTag(t, tag->expr, TAG_PERMANENT, nullptr, tag);
    if (rc != 0) return rc;
  }
  return DB_NO_TAG;
}

}  // namespace

int16_t IdxSelectTag(DbfTable* t, TagEntry* tag, bool mayRebuild) { return SelectTag(t, tag, mayRebuild, true); }

int16_t IdxDeleteTag(DbfTable* t, TagEntry* tag) {
  int16_t rc = 0;
  if (!t->indexReadOnly) {
    const bool lock = t->shared && !t->tableLockHeld;
    if (lock && (rc = LockTableRegion()) != 0) return rc;
    rc = FreeTagPages(t, tag);
    if (lock) UnlockTableRegion();
  }
  IdxMarkTagStale(tag);
  return rc;
}

// ----- key maintenance -----

int16_t AdxMarkTreeChange(DbfTable* t, bool on) {
  const uint8_t mark = on ? 1 : 0;
  return WriteAt(t->indexFile, kAdxOffTreeMark, &mark, 1);
}

int16_t IdxBeginChange(DbfTable* t) {
  TagArray& a = IdxTags(t);
  if (a.changeDepth == 0) {
    int16_t rc = AdxOpenCompanion(t);
    if (rc == 0) rc = AdxMarkTreeChange(t, true);
    if (rc != 0) return rc;
  }
  ++a.changeDepth;
  return 0;
}

void IdxEndChange(DbfTable* t) {
  TagArray& a = IdxTags(t);
  if (a.changeDepth == 0 || --a.changeDepth != 0) return;
  if (AdxOpenCompanion(t) == 0) AdxMarkTreeChange(t, false);
}

int16_t AdxCheckTreeMark(DbfTable* t) {
  uint8_t mark = 0;
  if (t->indexReadOnly || ReadAt(t->indexFile, kAdxOffTreeMark, &mark, 1) != 0 || mark == 0) return 0;
  // The tags are learnt from the directory before it is emptied, and the permanent ones
  // are rebuilt before the mark goes.
  AdxLoadTags(t);
  int16_t rc = AdxResetIndexes(t, nullptr);
  if (rc != 0) return rc;
  IdxRebuildPermanentTags(t);
  return AdxMarkTreeChange(t, false);
}

void IdxRebuildPermanentTags(DbfTable* t) {
  if (!t->tags || t->indexReadOnly) return;
  // A build reads the records through the current record: the record a write is about to
  // store (the reset may come from its own check) is kept aside meanwhile.
  std::vector<uint8_t> pending(t->record, t->record + t->recordLength + 1);
  TagArray& a = IdxTags(t);
  for (size_t i = 0; i < a.tags.size(); ++i) {
    TagEntry* tag = a.tags[i].get();
    if (tag->state == TAG_STALE && tag->kind == TAG_PERMANENT) IdxCreateTag(t, tag->expr, TAG_PERMANENT, nullptr, tag);
  }
  std::memcpy(t->record, pending.data(), pending.size());
}

namespace {

// Runs change on each valid tag under the tree-change mark; a tag whose change fails is
// dropped from the file.
template <typename Change>
int16_t EachTag(DbfTable* t, bool checkCount, Change change) {
  if (!t->tags || t->indexReadOnly) return 0;
  TagArray& a = IdxTags(t);
  bool marked = false;
  for (size_t i = 0; i < a.tags.size(); ++i) {
    TagEntry* tag = a.tags[i].get();
    if (tag->state != TAG_VALID) continue;
    if (SelectTag(t, tag, false, checkCount && !marked) != 0) continue;
    if (!marked) {
      if (IdxBeginChange(t) != 0) return 0;
      marked = true;
      a.saved = TagPosition{};
    }
    const int16_t rc = change(tag);
    if (rc == 1) break;  // the indexes were reset
    if (rc != 0 && rc != DB_NO_TAG) IdxDeleteTag(t, tag);
  }
  if (marked) IdxEndChange(t);
  return 0;
}

}  // namespace

int16_t IdxAddKeys(DbfTable* t, const uint8_t* record, uint32_t recno) {
  if (!t->tags || t->indexReadOnly) return 0;
  // The companion has counted every record before this one unless another program
  // appended records: then the tags miss those and are rebuilt.
  uint8_t stored[4];
  if (AdxOpenCompanion(t) != 0 || AdxReadAt(t->indexFile, kAdxOffRecordCount, stored, 4) != 0) return 0;
  if (LeGet32(stored) + 1 < recno) {
    // The rebuild reads this record too: it is in the file before its keys.
    if (AdxLoadTags(t) == 0 && AdxResetIndexes(t, nullptr) == 0) IdxRebuildPermanentTags(t);
    return 0;
  }
  uint8_t key[kMaxKeyBuffer];
  return EachTag(t, false, [&](TagEntry* tag) -> int16_t {
    int16_t rc = IdxRecordKey(t, tag, record, key);
    return rc != 0 ? rc : tag->tree.Insert(key, recno);
  });
}

int16_t IdxUpdateKeys(DbfTable* t, const uint8_t* oldRecord, const uint8_t* newRecord, uint32_t recno) {
  uint8_t oldKey[kMaxKeyBuffer], newKey[kMaxKeyBuffer];
  const bool deleted = newRecord[0] == '*';
  return EachTag(t, true, [&](TagEntry* tag) -> int16_t {
    int16_t rc = IdxRecordKey(t, tag, oldRecord, oldKey);
    if (rc == 0 && !deleted) rc = IdxRecordKey(t, tag, newRecord, newKey);
    if (rc != 0) return rc;
    if (!deleted && std::memcmp(oldKey, newKey, tag->keyLength) == 0) return 0;
    rc = tag->tree.Remove(oldKey, recno);
    if (rc == BT_NOT_FOUND) {
      // The tree does not describe the table: every index is rebuilt, at once, from the
      // records as they are now (this one's new form is in the file already).
      if (AdxLoadTags(t) == 0 && AdxResetIndexes(t, nullptr) == 0) IdxRebuildPermanentTags(t);
      return 1;
    }
    if (rc != 0 || deleted) return rc;
    return tag->tree.Insert(newKey, recno);
  });
}

// ----- tag locks -----

int16_t IdxLockTagShared(DbfTable* t, const TagEntry* tag, uint32_t* offset) {
  *offset = 0;
  if (!t->shared || tag->slot < 0) return 0;
  // One byte of the tag's 32, swept from the time, so that readers rarely meet; a writer
  // holds the table region, which covers them all.
  const uint32_t base = kTagLockBase + 32u * static_cast<uint32_t>(tag->slot);
  const uint32_t first = DosTimeHundredths() % 32;
  for (uint32_t i = 0; i < 32; ++i) {
    const uint32_t at = base + (first + i) % 32;
    if (DosLockRegion(t->file, at, 1) == 0) {
      *offset = at;
      return 0;
    }
  }
  if (LockRegionRetry(t->file, base + first, 1) != 0) return DB_SHARING;
  *offset = base + first;
  return 0;
}

void IdxUnlockTag(DbfTable* t, uint32_t offset) {
  if (offset != 0) DosUnlockRegion(t->file, offset, 1);
}

// ----- remembered positions -----

void IdxForgetPosition(DbfTable* t) {
  if (t->tags) IdxTags(t).saved = TagPosition{};
}

void IdxSavePosition(DbfTable* t, TagEntry* tag, const uint8_t* key, uint32_t recno, int16_t kind, bool atEnd) {
  TagPosition& p = IdxTags(t).saved;
  p.tag = tag;
  p.kind = kind;
  p.recno = recno;
  p.slot = atEnd ? -1 : tag->tree.slot;
  p.page = tag->tree.page;
  p.pos = tag->tree.pos;
  const uint16_t length = key ? tag->tree.keyDef.Stored(key) : 0;
  p.key.assign(key, key + length);
}

namespace {
int KindGroup(int16_t kind) {
  switch (kind) {
    case 0: return 0;
    case 3: case 4: return 1;
    case 6: return 2;
    case 1: case 2: case 5: case 7: return 3;
    default: return -1;
  }
}
}  // namespace

int16_t IdxRestorePosition(DbfTable* t, TagEntry* tag, const uint8_t* key, uint32_t recno, int16_t kind) {
  TagPosition& p = IdxTags(t).saved;
  if (p.tag != tag || p.recno == 0 || p.recno != recno || !key) return 0;
  if (KindGroup(p.kind) < 0 || KindGroup(p.kind) != KindGroup(kind)) return 0;
  if (p.key.size() != tag->tree.keyDef.Stored(key) || std::memcmp(p.key.data(), key, p.key.size()) != 0) return 0;
  Btree& tree = tag->tree;
  if (p.slot < 0) {
    tree.slot = -1;
    return 1;
  }
  if (BtReadTreePage(tree.store, tree.keyDef, p.page, false, tree.leaf) != 0) return 0;
  if (FreeRunIs(tree.leaf) || p.slot >= LeafCount(tree.leaf) ||
      p.pos >= LeafEntryRecnos(tree.leaf, static_cast<uint16_t>(p.slot)))
    return 0;
  tree.page = p.page;
  tree.slot = p.slot;
  tree.pos = p.pos;
  if (tree.CompareCurrent(key) != 0 || tree.Recno() != recno) {
    tree.slot = -1;
    return 0;
  }
  return 1;
}
