// The index library: the .MDX files of the layer's tables, kept through the .MDX engine.
//
// Each open .MDX file has an IndexFile record, which is also the engine's Host for it: it
// answers field look-ups from the table's FieldDesc array, reads records of the .DBF for
// a rebuild, and hands out the file's DOS handle. The handle lives in a slot of the
// layer's open-file table (kind FILE_KIND_OTHER, the record as owner, its handle word as
// the slot's handle pointer). The layer may close that slot at any time between calls to
// reuse it; the handle word is then -1 and the slot belongs to someone else, so the
// record frees a slot only while the slot still names it as owner.
//
// The records of a table's files are kept per table, in the order they were opened; that
// is the order in which their tags are updated.
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "engine/password.h"
#include "mdx/mdx.h"
#include "talwidx4.h"
#include "win/module.h"
#include "win/text.h"

namespace {

struct SharedFiles {
  FileHandleSlot* slots = nullptr;
  uint16_t* count = nullptr;
  uint32_t* useCounter = nullptr;
  int16_t* restriction = nullptr;
  IdxCloseSlotProc closeSlot = nullptr;
};
SharedFiles g_shared;

uint16_t SlotCount() { return g_shared.count && g_shared.slots ? *g_shared.count : 0; }

int16_t ReadWord(const DbfTable* t, unsigned at) {
  int16_t v = 0;
  if (t->idxSettings) std::memcpy(&v, t->idxSettings + at, 2);
  return v;
}
void WriteWord(DbfTable* t, unsigned at, int16_t v) {
  if (t->idxSettings) std::memcpy(t->idxSettings + at, &v, 2);
}
void SetError(DbfTable* t, int16_t code) { WriteWord(t, kIdxSettingsError, code); }

bool SameName(const std::string& a, const std::string& b) {
  return lstrcmpi(a.c_str(), b.c_str()) == 0;
}

// Names of files whose key updates failed: rebuilt at their next open. Each also gets a
// mark file beside it (the name with the extension .MDR), so that the rebuild happens
// whichever process opens it next, also after this one has ended; the set covers a
// directory where the mark cannot be made.
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return lstrcmpi(a.c_str(), b.c_str()) < 0;
  }
};
std::set<std::string, NameLess> g_stale;

std::string MarkName(const std::string& mdx) {
  const size_t part = mdx.find_last_of("\\/:");
  const size_t dot = mdx.find('.', part == std::string::npos ? 0 : part + 1);
  return (dot == std::string::npos ? mdx : mdx.substr(0, dot)) + ".MDR";
}

void SetMark(const std::string& mdx) {
  int16_t h = -1;
  if (Int21CreateNew(MarkName(mdx).c_str(), DOS_DENY_NONE, &h) == 0) {
    Int21Commit(h);
    Int21Close(h);
  }
}

bool HasMark(const std::string& mdx) {
  int16_t h = -1;
  if (Int21Open(MarkName(mdx).c_str(), DOS_READ | DOS_DENY_NONE, &h) != 0) return false;
  Int21Close(h);
  return true;
}

void ClearStale(const std::string& mdx) {
  g_stale.erase(mdx);
  Int21Delete(MarkName(mdx).c_str());
}

// Takes a slot by the layer's rule; a slot in use is first closed by the layer, with the
// effects its kind has for its owner.
int16_t IdxTakeFileSlot() {
  const int victim = FileSlotPick(g_shared.slots, SlotCount());
  if (victim < 0) return DB_NO_FILE_SLOT;
  FileHandleSlot& s = g_shared.slots[victim];
  if (s.stamp != 0) {
    int16_t rc = g_shared.closeSlot ? g_shared.closeSlot(static_cast<int16_t>(victim)) : -1;
    if (rc != 0) return rc;
  }
  s = FileHandleSlot{};
  s.stamp = ++*g_shared.useCounter;
  s.busy = 0;
  return static_cast<int16_t>(victim);
}

class IndexFile : public mdx::Host {
 public:
  IndexFile(DbfTable* table, std::string name) : table_(table), name_(std::move(name)) {}
  ~IndexFile() override { Release(); }
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  const std::string& Name() const { return name_; }
  mdx::Index* Engine() const { return index_.get(); }
  bool stale = false;  // a key update missed this file; rebuilt at its next open

  // Opens the file and the engine on it: 0 or -1.
  int16_t Open() {
    if (Reopen() != 0) return -1;
    std::unique_ptr<mdx::Index> index;
    int rc = mdx::Index::Open(this, table_->shared != 0, &index);
    if (rc != 0) {
      SetError(table_, static_cast<int16_t>(rc));
      Release();
      return -1;
    }
    index_ = std::move(index);
    return 0;
  }

  // Before an operation: marks the file's slot as just used, or reopens the file when the
  // layer took its handle back. 0 or the failure.
  int16_t Touch() {
    if (handle_ >= 0 && OwnsSlot()) {
      g_shared.slots[slot_].stamp = ++*g_shared.useCounter;
      return 0;
    }
    return Reopen();
  }

  // Writes and closes the file and gives up its slot: the engine's result.
  int16_t Close() {
    int rc = index_ ? index_->Close() : 0;
    index_.reset();
    Release();
    return static_cast<int16_t>(rc);
  }

  int FindField(std::string_view name, mdx::FieldInfo* field) override;
  int16_t FileHandle() override {
    if (handle_ < 0 || !OwnsSlot()) {
      if (Reopen() != 0) return -1;
    }
    return handle_;
  }
  uint32_t RecordCount() override;
  const uint8_t* ReadRecord(uint32_t recno) override;

 private:
  bool OwnsSlot() const {
    return slot_ >= 0 && slot_ < SlotCount() && g_shared.slots[slot_].stamp != 0 &&
           g_shared.slots[slot_].owner == this;
  }

  // Takes a slot and opens the file by its stored name for reading and writing, shared.
  int16_t Reopen() {
    Release();  // a slot whose handle the layer closed is given up before another is taken
    int16_t slot = IdxTakeFileSlot();
    if (slot < 0) return slot;
    int16_t h = -1;
    if (Int21Open(name_.c_str(), DOS_READWRITE | DOS_DENY_NONE, &h) != 0) {
      g_shared.slots[slot].stamp = 0;
      return -1;
    }
    handle_ = h;
    FileHandleSlot& s = g_shared.slots[slot];
    s.kind = FILE_KIND_OTHER;
    s.owner = this;
    s.handle = &handle_;
    slot_ = slot;
    return 0;
  }

  // Closes the handle and frees the slot, if it is still this file's.
  void Release() {
    if (OwnsSlot()) g_shared.slots[slot_].stamp = 0;
    if (handle_ >= 0) Int21Close(handle_);
    handle_ = -1;
    slot_ = -1;
  }

  DbfTable* table_;
  std::string name_;                   // full path, file name in upper case with extension
  int16_t handle_ = -1;                // DOS handle; -1 when the layer took it back
  int16_t slot_ = -1;                  // the open-file slot holding the handle
  std::unique_ptr<mdx::Index> index_;  // the engine on the file
  std::vector<uint8_t> record_;        // the record read for a rebuild
};

int IndexFile::FindField(std::string_view name, mdx::FieldInfo* field) {
  if (name.empty() || name.size() > 10) return mdx::kErrExpr;
  const std::string wanted(name);
  for (uint16_t i = 0; i < table_->fieldCount; ++i) {
    const FieldDesc& f = table_->fields[i];
    if (lstrcmpi(f.name, wanted.c_str()) != 0) continue;
    if (g_shared.restriction && *g_shared.restriction && !(f.binaryFlag & 0x8000))
      return mdx::kErrExpr;
    switch (f.type) {
      case DB_FT_NUMBER:
        // Binary numbers are 8 raw bytes, not digits: they cannot take part in a key.
        if (f.binaryFlag == -1) return mdx::kErrExpr;
        field->type = 'N';
        break;
      case DB_FT_TEXT:
      case DB_FT_TIME:
        field->type = 'C';
        break;
      case DB_FT_DATE:
        field->type = 'D';
        break;
      case DB_FT_LOGICAL:
        field->type = 'L';
        break;
      default:
        return mdx::kErrExpr;
    }
    // The stored width: up to the next field in the record, or the record's end.
    uint32_t end = table_->recordLength;
    for (uint16_t j = 0; j < table_->fieldCount; ++j) {
      uint32_t at = table_->fields[j].storageOffset;
      if (at > f.storageOffset && at < end) end = at;
    }
    field->offset = f.storageOffset;
    field->length = static_cast<uint16_t>(end - f.storageOffset);
    field->decimals = f.decimals > 0 ? static_cast<uint16_t>(f.decimals) : 0;
    return 0;
  }
  return mdx::kErrExpr;
}

uint32_t IndexFile::RecordCount() {
  uint8_t b[4] = {};
  uint32_t got = 0;
  if (table_->file < 0 || Int21Seek(table_->file, 4, 0, nullptr) != 0 ||
      Int21Read(table_->file, b, 4, &got) != 0 || got != 4)
    return 0;
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

const uint8_t* IndexFile::ReadRecord(uint32_t recno) {
  if (recno == 0 || table_->file < 0) return nullptr;
  record_.resize(table_->recordLength);
  uint32_t got = 0;
  uint32_t at = table_->headerLength + (recno - 1) * static_cast<uint32_t>(table_->recordLength);
  if (Int21Seek(table_->file, at, 0, nullptr) != 0 ||
      Int21Read(table_->file, record_.data(), table_->recordLength, &got) != 0 ||
      got != table_->recordLength)
    return nullptr;
  // Keys are computed from the plain record, also of a protected table.
  DbfUnscrambleStored(table_, record_.data(), table_->recordLength);
  return record_.data();
}

// The open files of each table, in the order they were opened.
std::map<const DbfTable*, std::vector<std::unique_ptr<IndexFile>>> g_tables;

std::vector<std::unique_ptr<IndexFile>>* FilesOf(DbfTable* t) {
  auto it = g_tables.find(t);
  return it == g_tables.end() ? nullptr : &it->second;
}
void ForgetIfEmpty(DbfTable* t) {
  auto it = g_tables.find(t);
  if (it != g_tables.end() && it->second.empty()) g_tables.erase(it);
}

// The full name of an index file: the table's directory when the name has none, the file
// name in upper case, and ".MDX" when it has no extension. Without a name: the table's
// own name with the extension MDX.
std::string NormalName(const DbfTable* t, const char* given) {
  std::string name = given && *given ? std::string(given) : std::string(t->path);
  size_t cut = name.find_last_of("\\/:");
  size_t part = cut == std::string::npos ? 0 : cut + 1;
  if (!given || !*given) {
    size_t dot = name.find('.', part);
    if (dot != std::string::npos) name.resize(dot);
  } else if (name[0] != '\\' && name[0] != '/' && name.find(':') == std::string::npos) {
    std::string dir(t->path);
    size_t d = dir.find_last_of("\\/:");
    dir = d == std::string::npos ? std::string() : dir.substr(0, d + 1);
    part += dir.size();
    name = dir + name;
  }
  AnsiUpperBuff(name.data() + part, static_cast<UINT>(name.size() - part));
  if (name.find('.', part) == std::string::npos) name += ".MDX";
  return name;
}

IndexFile* FindFile(DbfTable* t, const std::string& name) {
  if (auto* files = FilesOf(t))
    for (auto& f : *files)
      if (SameName(f->Name(), name)) return f.get();
  return nullptr;
}

void MarkStale(IndexFile* f);

enum class Op { Close, Reindex, Flush };

// Runs one operation on every open file of the table; the last failure, else 0.
int16_t ForEachFile(DbfTable* t, Op op) {
  auto* files = FilesOf(t);
  if (!files) return 0;
  int16_t last = 0;
  for (size_t i = 0; i < files->size(); ++i) {
    IndexFile* f = (*files)[i].get();
    SetError(t, 0);
    int rc = f->Touch();
    if (rc == 0 || op == Op::Close) {
      switch (op) {
        case Op::Close: {
          int c = f->Close();
          if (rc == 0) rc = c;
          break;
        }
        case Op::Reindex:
          rc = f->Engine()->Reindex();
          if (rc == 0) rc = f->Engine()->Flush();
          if (rc == 0) {
            f->stale = false;
            ClearStale(f->Name());
          } else {
            MarkStale(f);  // its keys may describe records that moved: rebuilt when next opened
          }
          break;
        case Op::Flush:
          rc = f->Engine()->Flush();
          break;
      }
    }
    if (rc < 0) last = static_cast<int16_t>(rc);
    SetError(t, 0);
  }
  if (op == Op::Close) {
    g_tables.erase(t);
  }
  return last;
}

void MarkStale(IndexFile* f) {
  f->stale = true;
  g_stale.insert(f->Name());
  SetMark(f->Name());
}

}  // namespace

TALWIDX_API int16_t WEP(int16_t) { return 1; }

TALWIDX_API int16_t DBIDXINIT4(FileHandleSlot* slots, uint16_t* slotCount, uint32_t* useCounter,
                               int16_t* restriction, IdxCloseSlotProc closeSlot) {
  g_shared = SharedFiles{slots, slotCount, useCounter, restriction, closeSlot};
  return 0;
}

TALWIDX_API int16_t DBIDXOPEN4(DbfTable* t, const char* name) {
  if (!t || !t->idxSettings) return -1;
  std::string full = NormalName(t, name);
  if (FindFile(t, full)) return 0;
  SetError(t, 0);
  auto file = std::make_unique<IndexFile>(t, full);
  if (file->Open() != 0) return -1;
  if (g_stale.count(full) || HasMark(full)) {
    // Its keys missed a change of the table: rebuild it before it is used.
    if (file->Engine()->Reindex() != 0 || file->Engine()->Flush() != 0) {
      file->Close();
      return -1;
    }
    ClearStale(full);
  }
  g_tables[t].push_back(std::move(file));
  WriteWord(t, kIdxSettingsOpenCount, static_cast<int16_t>(ReadWord(t, kIdxSettingsOpenCount) + 1));
  return 0;
}

TALWIDX_API int16_t DBIDXCLOSE4(DbfTable* t, const char* name) {
  if (!t) return 0;
  auto* files = FilesOf(t);
  if (!files) return 0;
  const std::string full = NormalName(t, name);
  for (auto it = files->begin(); it != files->end(); ++it) {
    if (!SameName((*it)->Name(), full)) continue;
    SetError(t, 0);
    (*it)->Touch();
    int16_t rc = (*it)->Close();
    files->erase(it);
    ForgetIfEmpty(t);
    WriteWord(t, kIdxSettingsOpenCount, static_cast<int16_t>(ReadWord(t, kIdxSettingsOpenCount) - 1));
    return rc;
  }
  return 0;
}

TALWIDX_API int16_t DBIDXCLOSEALL4(DbfTable* t) { return t ? ForEachFile(t, Op::Close) : 0; }
TALWIDX_API int16_t DBIDXREINDEX4(DbfTable* t) { return t ? ForEachFile(t, Op::Reindex) : 0; }
TALWIDX_API int16_t DBIDXFLUSH4(DbfTable* t) { return t ? ForEachFile(t, Op::Flush) : 0; }

TALWIDX_API int16_t DBIDXWRITE4(DbfTable* t, const uint8_t* oldRecord, const uint8_t* newRecord,
                                uint32_t recno) {
  if (!t) return 0;
  auto* files = FilesOf(t);
  if (!files || files->empty()) return 0;
  if (oldRecord && newRecord && std::memcmp(oldRecord, newRecord, t->recordLength) == 0) return 0;
  SetError(t, 0);
  // Files already marked are rebuilt later anyway; a file that cannot be had misses the
  // change and is marked.
  int16_t result = 0;
  static std::vector<IndexFile*> live;  // reused: no allocation per record
  static std::vector<mdx::Index*> engines;
  live.clear();
  engines.clear();
  for (auto& f : *files) {
    if (f->stale) continue;
    if (int16_t rc = f->Touch(); rc != 0) {
      MarkStale(f.get());
      result = rc;
      continue;
    }
    live.push_back(f.get());
    engines.push_back(f->Engine());
  }
  int rc = engines.empty() ? 0 : mdx::UpdateRecord(engines, oldRecord, newRecord, recno);
  if (rc != 0) {
    // Every tag is as before the call, so none of these files holds the record's change.
    for (IndexFile* f : live) MarkStale(f);
    result = static_cast<int16_t>(rc);
  }
  SetError(t, result < 0 ? result : 0);
  return result;
}

namespace {

#define ORD(n, fn) {n, #fn, reinterpret_cast<FARPROC>(&fn)}
const WinOrdinalEntry kOrdinals[] = {
    ORD(1, WEP),           ORD(2, DBIDXOPEN4),    ORD(3, DBIDXCLOSEALL4), ORD(4, DBIDXCLOSE4),
    ORD(5, DBIDXWRITE4),   ORD(6, DBIDXREINDEX4), ORD(7, DBIDXINIT4),     ORD(8, DBIDXFLUSH4),
};
#undef ORD

const WinModuleDescriptor kModule = {
    "TALWIDX4", nullptr, 0, nullptr, 0, kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0],
};

}  // namespace

BRISLE_MODULE(kModule)
