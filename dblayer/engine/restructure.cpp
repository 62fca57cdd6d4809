// Restructure of a built-in table (the AlterTable entry): renaming fields in place, or
// writing the table anew with changed, dropped and added fields.
//
// A request is an array of FieldDesc entries: fieldNo names an existing field (from 0) to
// keep or change, -1 a new field; type -1 drops the named field. Fields that no entry
// names stay as they are. The new table keeps the old fields' order (dropped ones left
// out), then the new fields in request order.
//
// The new table is written under a new name beside the old one, record for record (so
// record numbers stay, deleted records stay deleted), synced, and renamed over the old
// .DBF in one step; its memo values stay in the old name's memo file. Until then the old
// table is untouched, and a failure leaves it as it was. The caller's handle stays valid
// and describes the new structure afterwards.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "compact.h"
#include "core/dos.h"
#include "core/fieldtext.h"
#include "core/le.h"
#include "core/registry.h"
#include "dbf.h"
#include "exprconv.h"
#include "index/adxfile.h"
#include "index/tags.h"
#include "memo.h"
#include "password.h"
#include "talwexpr.h"

namespace {

// Conversion of one field's stored bytes into the new record.
enum Code : uint16_t {
  kCopy = 0,
  kNumber = 2,         // number text to number or text
  kNumberToDate = 3,
  kNumberToTime = 4,
  kTextToDate = 5,
  kTextToTime = 6,
  kTimeToNumber = 7,
  kDateToNumber = 8,
  kTimeToText = 9,
  kDateToText = 10,
  kNumberToLogical = 11,
  kTextToLogical = 12,
  kLogicalToNumber = 13,
  kLogicalToText = 14,
  kMemoToText = 15,
  kTextToMemo = 16,
  kNumberToMemo = 17,
  kDateToMemo = 18,
  kTimeToMemo = 19,
  kLogicalToMemo = 20,
  kMemoToNumber = 22,
  kMemoToDate = 25,
  kMemoToTime = 26,
  kMemoToLogical = 32,
  kNone = 255,         // the new field stays blank
};

struct Change {
  uint16_t code;
  uint16_t oldField;
  uint16_t newField;
};

bool IsBinary(const FieldDesc& f) { return f.type == DB_FT_NUMBER && f.binaryFlag == -1; }

// The conversion between fields of different types (number, text, date, time, memo,
// logical, picture, binary). Pictures are carried into no other type. The values of a
// dropped memo field stay in the memo file until the next compaction: freed during the
// copy, they would be lost should the restructure then fail.
uint16_t ConversionCode(const FieldDesc& from, const FieldDesc& to) {
  const int16_t a = IsBinary(from) ? DB_FT_BINARY : from.type;
  const int16_t b = to.type;
  if (a == b) {
    if (a == DB_FT_NUMBER && (from.width != to.width || from.decimals != to.decimals))
      return kNumber;
    return kCopy;
  }
  static const uint8_t table[8][8] = {
      // number text date time memo logical picture binary
      {255, 2, 3, 4, 17, 11, 255, 255},           // number
      {2, 255, 5, 6, 16, 12, 255, 255},           // text
      {8, 10, 255, 255, 18, 255, 255, 255},       // date
      {7, 9, 255, 255, 19, 255, 255, 255},        // time
      {22, 15, 25, 26, 255, 32, 255, 255},        // memo
      {13, 14, 255, 255, 20, 255, 255, 255},      // logical
      {255, 255, 255, 255, 255, 255, 255, 255},   // picture
      {255, 255, 255, 255, 255, 255, 255, 255},   // binary
  };
  if (a < 0 || a > 7 || b < 0 || b > 7) return kNone;
  return table[a][b];
}

// Half-up rounding of a digit text to keep digits after the point (text holds the digits
// of the integer part, the point and the fraction); the result replaces text.
std::string RoundNumberText(const std::string& text, size_t keep) {
  const size_t point = text.find('.');
  if (point == std::string::npos) return text;
  std::string kept = text.substr(0, std::min(text.size(), point + 1 + keep));
  if (keep == 0) kept.pop_back();  // no point without decimals
  const size_t dropped = point + 1 + keep;
  if (dropped < text.size() && text[dropped] >= '5' && text[dropped] <= '9') {
    size_t i = kept.size();
    bool carry = true;
    while (carry && i > 0) {
      --i;
      if (kept[i] == '.') continue;
      if (kept[i] < '0' || kept[i] > '9') break;
      if (kept[i] == '9') {
        kept[i] = '0';
      } else {
        ++kept[i];
        carry = false;
      }
    }
    if (carry) {
      const size_t at = (!kept.empty() && (kept[0] == '-' || kept[0] == '+')) ? 1 : 0;
      kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), '1');
    }
  }
  return kept;
}

// The first run of "0123456789+-." in the stored text.
std::string NumberRun(const char* text, uint16_t n) {
  static const char kChars[] = "0123456789+-.";
  uint16_t i = 0;
  while (i < n && !std::strchr(kChars, text[i])) ++i;
  uint16_t j = i;
  while (j < n && text[j] && std::strchr(kChars, text[j])) ++j;
  return std::string(text + i, j - i);
}

// Writes a number text into a number field of width w (stored length) with d decimals.
void StoreNumberText(std::string run, uint16_t w, int16_t d, char* out) {
  const size_t point = run.find('.');
  std::string integer = point == std::string::npos ? run : run.substr(0, point);
  std::string fraction;
  if (point != std::string::npos) {
    const std::string rounded = RoundNumberText(run, d > 0 ? static_cast<size_t>(d) : 0);
    const size_t p = rounded.find('.');
    integer = p == std::string::npos ? rounded : rounded.substr(0, p);
    if (p != std::string::npos) fraction = rounded.substr(p + 1);
  }
  if (d > 0) fraction.resize(static_cast<size_t>(d), '0');
  const size_t intWidth = d > 0 ? w - d - 1 : w;
  if (integer.size() > intWidth) {
    std::memset(out, '*', w);
    return;
  }
  std::memcpy(out + intWidth - integer.size(), integer.data(), integer.size());
  if (d > 0) {
    out[intWidth] = '.';
    std::memcpy(out + intWidth + 1, fraction.data(), fraction.size());
  }
}

void StoreNumber(double v, const FieldDesc& f, char* out) {
  char buf[40];
  DbfFormatNumber(v, DbfFieldWidth(f), f.decimals, buf);
  std::memcpy(out, buf, DbfFieldWidth(f));
}

// Puts text (up to the field's width) into a text field.
void StoreText(const char* text, uint16_t w, char* out) {
  const size_t n = std::min<size_t>(std::strlen(text), w);
  std::memcpy(out, text, n);
}

// A text field of width 255: the form memo texts are converted through.
FieldDesc LongText() {
  FieldDesc f{};
  f.type = DB_FT_TEXT;
  f.width = 255;
  return f;
}

// Converts the stored bytes of old field a (at in) into new field b (at out, blank). Memo
// values are read from and written to the memo file of the current table (the old one).
void Convert(uint16_t code, const FieldDesc& a, const FieldDesc& b, const char* in, char* out) {
  const uint16_t wa = DbfFieldWidth(a), wb = DbfFieldWidth(b);
  const ExprEnv* env = LayerExprEnv();
  std::string text(in, wa);
  int16_t isNull = 0, error = 0;
  char buf[300] = {};
  switch (code) {
    case kCopy:
      std::memcpy(out, in, std::min(wa, wb));
      break;
    case kNumber: {
      const std::string run = NumberRun(in, wa);
      if (run.empty()) break;
      if (b.type == DB_FT_TEXT)
        StoreText(run.c_str(), wb, out);
      else
        StoreNumberText(run, wb, b.decimals, out);
      break;
    }
    case kNumberToDate:
    case kNumberToTime: {
      const double v = DbfParseNumber(text.c_str(), wa, a.decimals, &isNull);
      if (isNull || v < 0) break;
      if (code == kNumberToDate && v <= 2700000) DbfFormatDate(static_cast<uint32_t>(v), out);
      if (code == kNumberToTime && v < 8640000) DbfFormatTime(static_cast<uint32_t>(v), out);
      break;
    }
    case kTextToDate:
    case kTextToTime: {
      if (!env) break;
      const uint32_t v = code == kTextToDate ? exprconv::ParseDateText(*env, text.c_str(), &error)
                                             : exprconv::ParseTimeText(*env, text.c_str(), &error);
      if (error) break;
      if (code == kTextToDate)
        DbfFormatDate(v, out);
      else
        DbfFormatTime(v, out);
      break;
    }
    case kTimeToNumber:
    case kDateToNumber: {
      if (text.find_first_not_of(' ') == std::string::npos) break;
      const uint32_t v = code == kDateToNumber ? DbfParseDate(in) : DbfParseTime(in);
      StoreNumber(v, b, out);
      break;
    }
    case kTimeToText:
    case kDateToText: {
      if (!env || text.find_first_not_of(' ') == std::string::npos) break;
      if (code == kDateToText)
        exprconv::FormatDateText(*env, DbfParseDate(in), wb, buf, &error, wb >= 10);
      else
        exprconv::FormatTimeText(*env, DbfParseTime(in), static_cast<uint16_t>(wb + 1), 2, buf,
                                 &error);
      if (!error) StoreText(buf, wb, out);
      break;
    }
    case kNumberToLogical:
      for (int i = wa - 1; i >= 0 && in[i] != ' '; --i) {
        if (in[i] >= '1' && in[i] <= '9') {
          *out = 'T';
          break;
        }
        if (in[i] == '0') *out = 'F';
      }
      break;
    case kTextToLogical:
      if (std::strchr("0FNfn", in[0]) && in[0]) *out = 'F';
      else if (std::strchr("123456789TYty", in[0]) && in[0]) *out = 'T';
      break;
    case kLogicalToNumber:
      if (in[0] == ' ') break;
      StoreNumber(in[0] == 'T' ? 1 : 0, b, out);
      break;
    case kLogicalToText: {
      if (!env || (in[0] != 'T' && in[0] != 'F')) break;
      const char* word = in[0] == 'T' ? env->trueWord : env->falseWord;
      if (std::strlen(word) > wb)
        *out = word[0];
      else
        StoreText(word, wb, out);
      break;
    }
    case kMemoToText:
    case kMemoToNumber:
    case kMemoToDate:
    case kMemoToTime:
    case kMemoToLogical: {
      // The memo text (up to 256 bytes) as a text field of width 255.
      const uint32_t block = ParseDigitsLong(in, wa);
      uint16_t length = 256;
      if (block == 0 || MemoReadText(block, &length, buf) != 0 || length == 0) break;
      std::string memo(buf, length - 1u);
      memo.resize(255, ' ');
      const FieldDesc text = LongText();
      static const uint16_t kThen[] = {kCopy, kNumber, kTextToDate, kTextToTime, kTextToLogical};
      const uint16_t then = code == kMemoToText     ? kThen[0]
                            : code == kMemoToNumber ? kThen[1]
                            : code == kMemoToDate   ? kThen[2]
                            : code == kMemoToTime   ? kThen[3]
                                                    : kThen[4];
      Convert(then, text, b, memo.c_str(), out);
      break;
    }
    case kTextToMemo:
    case kNumberToMemo:
    case kDateToMemo:
    case kTimeToMemo:
    case kLogicalToMemo: {
      // The text the conversion to a text field would give, as a new memo value.
      std::string value(in, wa);
      if (code != kTextToMemo) {
        char text[256];
        std::memset(text, ' ', 255);
        text[255] = 0;
        const uint16_t to = code == kNumberToMemo ? kNumber
                            : code == kDateToMemo ? kDateToText
                            : code == kTimeToMemo ? kTimeToText
                                                  : kLogicalToText;
        Convert(to, a, LongText(), in, text);
        value = text;
      }
      value.erase(value.find_last_not_of(' ') + 1);
      if (value.empty()) break;
      uint32_t block = 0;
      if (MemoWrite(&block, static_cast<uint32_t>(value.size() + 1), value.c_str(), false) == 0 &&
          block != 0)
        DbfFormatLong(block, out, wb);
      break;
    }
    default:
      break;
  }
}

// A tag of the old table that goes on in the new one, its key over the new field numbers.
struct CarriedTag {
  int16_t field = -1;       // one-field key: the new field; -1 for an expression key
  ExprSet* expr = nullptr;  // expression key with its field references renumbered
};

// The field map of a restructure: per old field its new number when its values stay as
// they are, else -1; and whether its stored width stays too.
struct FieldMap {
  std::vector<int16_t> to;
  std::vector<bool> sameWidth;
  bool lost = false;  // an expression names a field without a new number
};

int16_t RenumberField(const uint8_t* operand, ExprContext data) {
  auto* map = reinterpret_cast<FieldMap*>(data);
  const uint32_t ref = LeGet32(operand + 1);
  // The compiled code holds the field's size: a field of another width cannot stay.
  if (ref >= map->to.size() || map->to[ref] < 0 || !map->sameWidth[ref]) {
    map->lost = true;
    return 0;
  }
  // The walk runs over this restructure's own copy of the expression.
  LePut32(const_cast<uint8_t*>(operand + 1), static_cast<uint32_t>(map->to[ref]));
  return 0;
}

// The permanent tags of the old table whose fields all survive.
std::vector<CarriedTag> TagsToCarry(DbfTable* t, FieldMap& map) {
  std::vector<CarriedTag> carried;
  if (!t->tags) return carried;
  for (const auto& e : IdxTags(t).tags) {
    if (e->kind != TAG_PERMANENT || (e->state != TAG_VALID && e->state != TAG_STALE)) continue;
    if (e->field >= 0) {
      if (e->field < static_cast<int16_t>(map.to.size()) && map.to[e->field] >= 0)
        carried.push_back({map.to[e->field], nullptr});
      continue;
    }
    ExprSet* copy = nullptr;
    if (!e->expr || EXPREXTRACTS(e->expr, kExprExtractCopy, &copy, nullptr, nullptr) != 0) continue;
    map.lost = false;
    if (EXPRFINDFLDS(copy, RenumberField, reinterpret_cast<ExprContext>(&map)) != 0 || map.lost) {
      EXPRDELS(copy);
      continue;
    }
    carried.push_back({-1, copy});
  }
  return carried;
}

// Builds the carried tags over the new records, under the tree-change mark: a process
// killed on the way leaves the mark, and the next open resets the indexes. A tag that
// cannot be built stays stale and is rebuilt at its next use.
void BuildCarriedTags(DbfTable* t, std::vector<CarriedTag>& carried) {
  DbfSetCurrent(t);
  const bool marked = !carried.empty() && !t->indexReadOnly && IdxBeginChange(t) == 0;
  TagArray& a = IdxTags(t);
  for (CarriedTag& c : carried) {
    if (!marked) {
      if (c.expr) EXPRDELS(c.expr);
      continue;
    }
    a.tags.push_back(std::make_unique<TagEntry>());
    t->tagCount = static_cast<uint16_t>(a.tags.size());
    TagEntry* tag = a.tags.back().get();
    tag->field = c.field;
    tag->expr = c.expr;  // the tag owns it now
    tag->kind = TAG_PERMANENT;
    tag->state = TAG_STALE;
    IdxCreateTag(t, nullptr, TAG_PERMANENT, nullptr, tag);
  }
  carried.clear();
  if (marked) IdxEndChange(t);
}

// Opens the listed .MDX files again with their key expressions held to the fields that
// come from the old table (the first fromOld fields): a tag naming a new field of an old
// name would describe other values. A file that fails to open so leaves the list.
void RestrictListedMdx(DbfTable* t, uint16_t fromOld) {
  DbfSetCurrent(t);
  uint16_t size = 0, needed = 0;
  char probe[1];
  if (AdxGetExtIdx(t, &size, &needed, probe) != 0 || needed <= 1) return;
  std::vector<char> list(needed + 1u, 0);
  size = needed;
  if (AdxGetExtIdx(t, &size, &needed, list.data()) != 0 || size == 0) return;
  std::vector<int16_t> flags(t->fieldCount);
  for (uint16_t f = 0; f < t->fieldCount; ++f) {
    flags[f] = t->fields[f].binaryFlag;
    t->fields[f].binaryFlag = static_cast<int16_t>(f < fromOld ? flags[f] | 0x8000 : flags[f] & 0x7FFF);
  }
  MdxCloseAll();
  FileTableRestrictFields(true);
  AdxSetExtIdx(t, static_cast<uint16_t>(needed - 1), list.data());
  FileTableRestrictFields(false);
  for (uint16_t f = 0; f < t->fieldCount; ++f) t->fields[f].binaryFlag = flags[f];
}

// True when every entry names an existing field with its type and width unchanged.
bool RenameOnly(const DbfTable* t, uint16_t count, const FieldDesc* req) {
  for (uint16_t i = 0; i < count; ++i) {
    const FieldDesc& r = req[i];
    if (r.fieldNo < 0 || r.fieldNo >= t->fieldCount || r.type == -1) return false;
    const FieldDesc& f = t->fields[r.fieldNo];
    if (ConversionCode(f, r) != kCopy || DbfFieldWidth(f) != DbfFieldWidth(r)) return false;
  }
  return true;
}

// Rewrites the descriptors' names in the .DBF header (the records are not touched).
int16_t RenameInPlace(DbfTable* t, uint16_t count, const FieldDesc* req) {
  int16_t rc = DbfReopenExclusive(t);
  if (rc != 0) return rc;
  const uint32_t n = 32u * t->fieldCount;
  std::vector<uint8_t> d(n);
  uint32_t got = n;
  rc = DbfReadAt(t->file, 32, d.data(), &got) == 0 && got == n ? 0 : DB_RESTRUCT_IN_USE;
  if (rc == 0) {
    for (uint16_t i = 0; i < count; ++i) {
      const uint16_t f = static_cast<uint16_t>(req[i].fieldNo);
      std::memset(d.data() + 32 * f, 0, 11);
      DbfMakeFieldName(req[i].name, f, t->fieldCount, d.data(), req[i].type);
      std::snprintf(t->fields[f].name, sizeof t->fields[f].name, "%s", req[i].name);
    }
    rc = DbfWriteAt(t->file, 32, d.data(), n) == 0 ? 0 : DB_RESTRUCT_IN_USE;
  }
  // The companion's copy of the field definitions follows, so that the next open does not
  // take the rename for another program's change (which would empty the indexes). It keeps
  // the names as the table reads them back: without the "TM9" and "PC9" that mark time and
  // picture fields in the .DBF.
  for (uint16_t f = 0; rc == 0 && f < t->fieldCount; ++f) {
    if (t->fields[f].type != DB_FT_TIME && t->fields[f].type != DB_FT_PICTURE) continue;
    char* name = reinterpret_cast<char*>(d.data() + 32 * f);
    const size_t len = strnlen(name, 11);
    if (len > 3) std::memset(name + len - 3, 0, 3);
  }
  if (rc == 0 && AdxOpen(t) == 0 && !t->indexReadOnly)
    rc = AdxWriteFieldDefs(t, reinterpret_cast<const char(*)[32]>(d.data()));
  const int16_t reopened = DbfReopenShared(t);
  return rc != 0 ? rc : reopened;
}

}  // namespace

int16_t DbfAlterTable(TableHandle** handle, uint16_t count, FieldDesc* req) {
  if (!handle || !*handle || (count && !req)) return DB_BAD_ARG;
  DbfTable* t = AsDbf(*handle);
  if (t->unknownFields) return DB_UNSERVED_TYPES;
  if (t->useCount > 1) return DB_IN_USE;
  if (t->readOnly) return DB_READONLY;
  if (t->source) return DB_BAD_ARG;
  DbfSetCurrent(t);
  int16_t rc = DbfEnsureOpen(t);
  if (rc != 0) return rc;
  if (t->cacheBlockCount != 0 && (rc = DbfFlushInserts(t)) != 0) return rc;
  if (RenameOnly(t, count, req)) return RenameInPlace(t, count, req);

  // The merged field list and the change of each field.
  std::vector<FieldDesc> merged;
  std::vector<Change> changes;
  FieldMap map{std::vector<int16_t>(t->fieldCount, -1), std::vector<bool>(t->fieldCount, false)};
  for (uint16_t i = 0; i < count; ++i)
    if (req[i].type == -1 && (req[i].fieldNo < 0 || req[i].fieldNo >= t->fieldCount))
      return DB_RESTRUCT_FIELD;
  for (uint16_t f = 0; f < t->fieldCount; ++f) {
    const FieldDesc* r = nullptr;
    for (uint16_t i = 0; i < count; ++i)
      if (req[i].fieldNo == f) r = &req[i];
    if (r && r->type == -1) continue;  // dropped
    FieldDesc d = r ? *r : t->fields[f];
    if (!r && IsBinary(d)) d.type = DB_FT_BINARY;
    const uint16_t code = ConversionCode(t->fields[f], d);
    if (code != kNone) changes.push_back({code, f, static_cast<uint16_t>(merged.size())});
    if (code == kCopy) {
      map.to[f] = static_cast<int16_t>(merged.size());
      map.sameWidth[f] = DbfFieldWidth(t->fields[f]) == DbfFieldWidth(d);
    }
    merged.push_back(d);
  }
  const uint16_t fromOld = static_cast<uint16_t>(merged.size());
  for (uint16_t i = 0; i < count; ++i)
    if (req[i].fieldNo < 0 && req[i].type != -1) merged.push_back(req[i]);
  if (merged.empty()) return DB_NO_FIELD;
  bool memoFields = false;
  for (const FieldDesc& d : merged)
    memoFields = memoFields || d.type == DB_FT_MEMO || d.type == DB_FT_PICTURE;

  // The new table, empty, beside the old one, under the old table's key and passwords.
  char newPath[145];
  std::strcpy(newPath, t->path);
  if (MakeUniqueFile(newPath, "dbf", "dbf") != 0) return DB_DOS;
  TableHandle* nh = nullptr;
  OpenTableInfo info{};
  info.typeId = static_cast<uint32_t>(t->memoKind);
  info.flags = t->ansiText ? 0 : DB_OPEN_OEM;
  rc = DbfCreateTable(info.typeId, newPath, static_cast<uint16_t>(merged.size()), merged.data(),
                      &nh, &info, t->owner);
  if (rc != 0) {
    DosDeleteFile(newPath);
    return rc;
  }
  DbfTable* nt = AsDbf(nh);
  auto discard = [&](int16_t code) {
    DbfSetCurrent(nt);
    nt->temporary = 1;  // its files go with the block
    DbfCloseTable(nh);
    DbfSetCurrent(t);
    return code;
  };
  // Its memo values live in the old name's memo file.
  MemoDeleteFile(nt->memoKind, nt->path);
  nt->hasMemo = 0;
  if (t->isProtected) {
    uint8_t readOnly[kPasswordSize], full[kPasswordSize];
    rc = DbfPasswordBlock(t, readOnly, full);
    if (rc == 0) rc = DbfChangePassword(nt, full);
    if (rc == 0 && readOnly[0] != 0) rc = DbfWritePassword(nt, readOnly);
    explicit_bzero(readOnly, sizeof readOnly);
    explicit_bzero(full, sizeof full);
    if (rc != 0) return discard(rc);
  }
  if ((rc = DbfReopenExclusive(t)) != 0) return discard(rc);
  if (memoFields && !t->hasMemo) MemoCreateFile(t->memoKind, t->path);

  // Record for record: deleted records stay deleted at their numbers. Both tables are
  // held alone now: no region locks, a read cache and an insert buffer.
  DbfSetCurrent(t);
  const uint32_t total = DbfReadRecCount();
  DbfHoldInserts(1, 8192);
  DbfSetCurrent(nt);
  if (DbfHoldInserts(1, 4096) == 0) nt->appendsIntoCache = 1;
  for (uint32_t n = 1; rc == 0 && n <= total; ++n) {
    DbfSetCurrent(t);
    rc = DbfGotoRecord(n, 0, 0);
    if (rc != 0) break;
    std::memset(nt->record, ' ', nt->recordLength);
    if (t->record[0] == '*') {
      nt->record[0] = '*';
    } else {
      for (const Change& c : changes) {
        const FieldDesc& a = t->fields[c.oldField];
        const FieldDesc& b = nt->fields[c.newField];
        Convert(c.code, a, b, reinterpret_cast<const char*>(t->record + a.storageOffset),
                reinterpret_cast<char*>(nt->record + b.storageOffset));
      }
    }
    DbfSetCurrent(nt);
    uint32_t recno = 0;
    rc = DbfAppendRecord(&recno);
  }
  DbfSetCurrent(nt);
  if (const int16_t flushed = DbfFlushInserts(nt); rc == 0) rc = flushed;
  if (rc == 0 && DosCommitFile(nt->file) != 0) rc = DB_DOS;
  DbfSetCurrent(t);
  DbfFlushInserts(t);  // the read cache
  if (rc != 0) {
    DbfReopenShared(t);
    return discard(rc);
  }
  DbfSetCurrent(nt);
  DbfCloseTable(nh);
  char newIndex[145];
  SetFileExt(newIndex, newPath, ".ADX");
  DosDeleteFile(newIndex);  // the old table's companion goes on (below)

  // In place of the old .DBF, then the old block is opened again on the new structure.
  // The tags describe the old records: they go first. Those over surviving fields are
  // built again over the new records once the new table is in place.
  DbfSetCurrent(t);
  std::vector<CarriedTag> carried = TagsToCarry(t, map);
  auto dropCarried = [&] {
    for (CarriedTag& c : carried)
      if (c.expr) EXPRDELS(c.expr);
    carried.clear();
  };
  if ((rc = DbfResetCompanion(t, total, nullptr)) != 0) {
    dropCarried();
    DosDeleteFile(newPath);
    DbfReopenShared(t);
    return rc;
  }
  rc = DbfReplaceFiles(t, newPath, false, false);
  if (rc == DB_RENAME) {
    dropCarried();
    DosDeleteFile(newPath);
    DbfReopenShared(t);
    return DB_RESTRUCT_NAME;
  }
  if (t->hasMemo && !memoFields) {
    // No field of the new structure points into the memo file any more.
    MemoCloseFile(t);
    MemoDeleteFile(t->memoKind, t->path);
  }
  // The companion stays: opened again, it finds the fields changed, lays its field area out
  // anew (keeping options, the external list and the sequences of unchanged fields) and
  // empties its indexes.
  const uint16_t uses = t->useCount;
  DbfFlushHeader();
  OpenTableInfo again{};
  rc = DbfOpenFile(t, &again, 0);
  t->useCount = uses;
  if (rc == 0) {
    RestrictListedMdx(t, fromOld);
    BuildCarriedTags(t, carried);
  }
  dropCarried();
  return rc;
}
