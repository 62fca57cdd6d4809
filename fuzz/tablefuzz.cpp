/*
 * Gives fuzz targets a database layer running over a scratch directory, and the steps to build,
 * open and read tables through its public calls. A target calls StartLayer first, then
 * FreshTableDir for each input; that directory is shared, so a new call wipes the files of the
 * input before. CaptureDir and LayDown carry a template table from one directory to the next. The
 * readers treat a refusal by the layer as an ordinary end, while FUZZ_CHECK guards what must hold
 * even for damaged files.
 */
#include "tablefuzz.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>

#include "core/registry.h"
#include "exprconv.h"
#include "harness.h"
#include "win/harness.h"
#include "win/user_host.h"
#include "talwexpr.h"
#include "toolhost.h"
#include "win/module.h"

namespace fs = std::filesystem;

namespace fuzz {

void StartLayer() {
  StartHeadless();
  // The scratch directory is the program directory: no driver library, no driver cache.
  WinSetProgramPath(ScratchPath("talwiew").c_str());
  DbToolRegisterProgram();
  FUZZ_CHECK(DbLayerInit(nullptr, nullptr, nullptr) == 0);
  // What the layer holds goes with its end, before the leak check at exit.
  std::atexit([] { DbLayerExit(); });
}

std::string FreshTableDir() {
  // Message boxes shown headless are written down; the last input's go, so that an
  // input that frees what it took is seen to (the fuzzer checks for leaks then only).
  WinClearHeadlessLines();
  const std::string dir = ScratchPath("db");
  std::error_code ec;
  // With ec the removal does not throw, whereas create_directories below throws if the directory
  // cannot be made.
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

TableFiles CaptureDir(const std::string& dir) {
  TableFiles files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

// Files already in dir that the map does not name stay there, so callers start from an emptied
// directory.
void LayDown(const std::string& dir, const TableFiles& files) {
  for (const auto& [name, bytes] : files) WriteFile(dir + "/" + name, bytes);
}

// A refusal must come as a negative code, and success must come with a handle, which the caller
// closes with DbCloseTable.
TableHandle* OpenTable(const std::string& path, uint32_t flags) {
  TableHandle* h = nullptr;
  OpenTableInfo info{flags | DB_OPEN_QUIET, 0, {}};
  const int16_t rc = DbOpenTable(1, 0, path.c_str(), &h, &info);
  if (rc != 0) {
    FUZZ_CHECK(rc < 0);
    return nullptr;
  }
  FUZZ_CHECK(h != nullptr);
  return h;
}

// A null field answers DB_OK with an empty value, the same as an empty memo.
int16_t ReadMemoValue(TableHandle* h, const uint8_t* rec, uint16_t field, std::string* value) {
  value->clear();
  const FieldDesc& f = h->fields[field];
  if (DbValueIsNull(rec, f)) return DB_OK;
  uint8_t ref[5];
  // The reference begins one byte ahead of the value pointer, hence the - 1 and five bytes in all.
  std::memcpy(ref, DbValuePtr(rec, f) - 1, 5);
  std::vector<char> buf(256);
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint32_t size = static_cast<uint32_t>(buf.size()), got = 0;
    const int16_t rc = DbReadMemo(h, DbValueRecno(rec), field, ref, &size, buf.data(), &got, 0, 0);
    if (rc != 0) return rc;
    FUZZ_CHECK(got <= buf.size());
    // Nothing got but a nonzero size means the buffer was too small. A memo of 1000 bytes gives
    // got 0 and size 1000 on the first pass, and is read on the second once the buffer has grown
    // from 256.
    if (got != 0 || size == 0) {
      value->assign(buf.data(), got);
      return DB_OK;
    }
    // Too small: the value's size came back. Memo values are limited to what one
    // buffer of the layer holds; a larger answer is a fault.
    FUZZ_CHECK(size > buf.size() && size <= (1u << 26));
    buf.resize(size);
  }
  return DB_MEMO_READ;
}

// An error ends the walk just as the last record does, and what was read so far is returned. 40
// records come as batches of 16, 16 and 8, and the short one stops the loop. Another round follows
// only a full batch, so recnos.back() always has an element when DbReadNext needs it.
std::vector<uint32_t> ReadAll(TableHandle* h, size_t limit, bool memos) {
  constexpr uint16_t kBatch = 16;
  std::vector<uint8_t> buf(static_cast<size_t>(h->valueRecordSize) * kBatch);
  std::vector<uint32_t> recnos;
  for (bool first = true;; first = false) {
    uint16_t count = kBatch;
    const int16_t rc = first ? DbReadFirst(h, 0, &count, buf.data())
                             : DbReadNext(h, 0, nullptr, recnos.back(), &count, buf.data());
    if (rc != 0) break;
    FUZZ_CHECK(count <= kBatch);
    for (uint16_t k = 0; k < count; ++k) {
      const uint8_t* rec = buf.data() + static_cast<size_t>(k) * h->valueRecordSize;
      const uint32_t n = DbValueRecno(rec);
      // The built-in engine's record numbers ascend in record order; the foreign types'
      // record ids are theirs to choose.
      FUZZ_CHECK(h->entryIndex != -2 || recnos.empty() || n > recnos.back());
      recnos.push_back(n);
      // This also ends a walk that goes round in a circle through a damaged file.
      FUZZ_CHECK(recnos.size() <= limit);
      if (!memos) continue;
      for (uint16_t f = 0; f < h->fieldCount; ++f) {
        if (h->fields[f].type != DB_FT_MEMO && h->fields[f].type != DB_FT_PICTURE) continue;
        std::string value;
        // The result is dropped on purpose: a memo that cannot be read does not stop the walk over
        // the other records.
        ReadMemoValue(h, rec, f, &value);
      }
    }
    if (count < kBatch) break;
  }
  return recnos;
}

std::vector<uint32_t> ReadTag(TableHandle* h, uint16_t tag, uint16_t keyLength, size_t limit) {
  constexpr uint16_t kBatch = 16;
  // Each pair is a 4-byte record number followed by the key, so keys of 10 bytes give entries of
  // 14 and the sixteenth starts at offset 210.
  const size_t entry = 4u + keyLength;
  std::vector<uint8_t> pairs(entry * kBatch), lastKey(keyLength);
  std::vector<uint8_t> rows(static_cast<size_t>(h->valueRecordSize) * kBatch);
  std::vector<uint32_t> recnos;
  uint32_t last = 0;
  for (bool first = true;; first = false) {
    uint16_t count = kBatch;
    const int16_t rc = first ? DbSearchIdx(h, tag, nullptr, 5, &count, pairs.data())
                             : DbSearchNextIdx(h, tag, nullptr, lastKey.data(), &last, 5, &count, pairs.data());
    // An empty batch must leave here, because count - 1u below would wrap round.
    if (rc != 0 || count == 0) break;
    FUZZ_CHECK(count <= kBatch);
    std::vector<uint32_t> batch(count);
    for (uint16_t i = 0; i < count; ++i) std::memcpy(&batch[i], pairs.data() + i * entry, 4);
    const uint8_t* tail = pairs.data() + (count - 1u) * entry;
    // The walk resumes from key and record number together, since several records can share one
    // key.
    std::memcpy(&last, tail, 4);
    std::memcpy(lastKey.data(), tail + 4, keyLength);
    uint16_t read = count;
    // The rows are fetched only to exercise the read; the numbers returned are those the index
    // listed, whether or not their records could be read.
    DbReadRecord(h, &read, batch.data(), rows.data(), 0);
    recnos.insert(recnos.end(), batch.begin(), batch.end());
    FUZZ_CHECK(recnos.size() <= limit);
    if (count < kBatch) break;
  }
  return recnos;
}

std::vector<uint8_t> BlankRecord(TableHandle* h) {
  std::vector<uint8_t> rec(h->valueRecordSize);
  for (uint16_t i = 0; i < h->fieldCount; ++i) DbSetValueNull(rec.data(), h->fields[i]);
  return rec;
}

}  // namespace fuzz

namespace fuzz {

namespace {

// Callback for EXPRPARSE, with the table handle passed through the context. The reference is the
// field's index, and a text field of width 8 reports size 9; an unknown name answers -1.
int16_t ResolveField(const char*, const char* name, uint32_t* ref, int16_t* type, int16_t* size, int16_t* caseFlag,
                     ExprContext data) {
  const auto* h = reinterpret_cast<const TableHandle*>(data);
  for (uint16_t i = 0; i < h->fieldCount; ++i) {
    if (strcasecmp(h->fields[i].name, name) != 0) continue;
    *ref = i;
    *type = h->fields[i].type;
    *size = static_cast<int16_t>(h->fields[i].type == DB_FT_TEXT ? h->fields[i].width + 1 : 8);
    *caseFlag = 0;
    return 0;
  }
  return -1;
}

}  // namespace

TableHandle* CreateTable(const std::string& path, uint16_t type, std::vector<FieldDesc> fields) {
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  const int16_t rc = DbCreateTable(type, 0, path.c_str(), static_cast<uint16_t>(fields.size()), fields.data(), &h,
                                   &info);
  FUZZ_CHECK(rc == 0);
  return h;
}

FieldDesc MakeField(const char* name, int16_t type, uint16_t width, int16_t decimals) {
  FieldDesc f{};
  f.type = type;
  f.width = width;
  f.decimals = decimals;
  // Names must be shorter than 32 characters, as strncpy writes no terminator for longer ones.
  std::strncpy(f.name, name, 32);
  return f;
}

ExprSet* KeySet(TableHandle* h, const std::vector<const char*>& formulas) {
  ExprSet* set = nullptr;
  if (EXPRCREATES(&set) != 0) return nullptr;
  for (const char* f : formulas) {
    uint8_t code[256];
    // On entry length is the room in code, and after the parse the bytes used, so it is set afresh
    // for each formula.
    uint16_t length = sizeof code, parsed = 0;
    int16_t type = 0, size = 0;
    // The order matters: typing needs the compiled code, and adding needs its length, type and
    // size. The first failure frees the set with whatever was already added.
    if (EXPRPARSE(f, &length, code, ResolveField, nullptr, &parsed, reinterpret_cast<ExprContext>(h)) != 0 ||
        EXPRTYPE(code, &type, &size) != 0 || EXPRADDS(code, length, type, static_cast<uint16_t>(size), 1, &set) != 0) {
      EXPRDELS(set);
      return nullptr;
    }
  }
  return set;
}

uint16_t MakeTag(TableHandle* h, const std::vector<const char*>& formulas, uint16_t* keyLength) {
  ExprSet* set = KeySet(h, formulas);
  FUZZ_CHECK(set != nullptr);
  *keyLength = EXPRSIZES(set);
  uint16_t tag = 0;
  FUZZ_CHECK(DbIndex(h, 0, set, 1, 0, &tag) == 0);
  // The set still belongs to this function after DbIndex, and its key size had to be taken before
  // this.
  EXPRDELS(set);
  return tag;
}

uint32_t DayNumber(uint16_t year, uint16_t month, uint16_t day) { return exprconv::DateToDayNumber(year, month, day); }

}  // namespace fuzz

namespace fuzz {

uint16_t TypeIndex(uint32_t typeId) {
  for (uint16_t i = 0; i < RegistryCount(); ++i)
    if (Registry()[i].TypeId() == typeId) return i;
  // Fail must not return, as no value follows it.
  Fail(__FILE__, __LINE__, "no such table type");
}

TableHandle* OpenForeign(const std::string& path, uint32_t typeId, OpenTableInfo* info) {
  static WinHarness harness;
  // The handler must be in place before the open, since a modal dialog holds up that call until it
  // is answered.
  harness.OnModal([](HWND dlg, const std::string&) { SendMessage(dlg, WM_COMMAND, IDOK, 0); });
  TableHandle* h = nullptr;
  const int16_t rc = DbOpenTable(TypeIndex(typeId), 0, path.c_str(), &h, info);
  harness.OnModal(nullptr);
  if (rc != 0) {
    FUZZ_CHECK(rc < 0);
    return nullptr;
  }
  FUZZ_CHECK(h != nullptr);
  return h;
}

void ReadSheet(uint32_t typeId, const char* name, const uint8_t* data, size_t size) {
  const std::string path = FreshTableDir() + "/" + name;
  WriteFile(path, data, size);
  OpenTableInfo info{};
  if (TableHandle* h = OpenForeign(path, typeId, &info)) {
    ReadAll(h, size + 1, true);
    DbCloseTable(h);
  }
  // Read after the close, so that anything written while closing shows too; a refused file is
  // compared as well.
  const std::string after = ReadFile(path);
  FUZZ_CHECK(after.size() == size && (size == 0 || std::memcmp(after.data(), data, size) == 0));
}

}  // namespace fuzz
