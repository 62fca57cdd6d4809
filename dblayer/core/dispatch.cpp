// The public table interface: one dispatcher per driver slot.
//
// A table-level call dispatches on the handle's entry-table index: -2 calls the built-in
// engine directly, any other index calls through that driver entry table's slot, and an
// empty slot gives the slot's fixed answer. A type-level call checks the type index, loads
// the type's driver on first use and dispatches the same way on the type's record.
// Operations with a retry rule reset DbLockTimeout after every call and turn a sharing
// conflict (-3) into DbAskRetry: Cancel gives -999, Retry puts the kept in/out argument
// back and calls again.
#include <algorithm>
#include <cstring>
#include <string>
#include <sys/statvfs.h>
#include <type_traits>

#include "core/host.h"
#include "core/registry.h"
#include "core/text.h"
#include "dblayer.h"
#include "engine/dbf.h"
#include "foreign/foreign.h"
#include "win/kernel.h"

// Routes each public call to the built-in engine or to a loaded driver, using two shared sources:
// the registry of types and the entry tables of the drivers. Opening or creating a table goes
// through the registry, and AdoptHandle then stamps the type's entry index into the new handle;
// from there on table calls need the handle alone. A table therefore has to be opened, created or
// selected here before a table call can find its functions. Opening a server table can also end in
// LocalCopy, which puts a local copy in place of the handle. The lock timeout and the copy budget
// are process-wide and outlive the calls.
int32_t DbLockTimeout = 500;
// Bytes that local copies may still use. All bits set means that nothing has been measured yet;
// LocalCopy then lowers it to the free disk space and takes off the size of each copy it makes.
uint32_t DbCopyBudget = 0xFFFFFFFFu;

namespace {

// The value that WithRetry puts back, the same as the starting value of DbLockTimeout.
constexpr int32_t kLockTimeout = 500;

// Keeps a parameter out of template deduction. In CallTable the argument types then come from the
// built-in function's signature alone, and the caller's arguments convert to them; deducing from
// both would fail to compile wherever they differ slightly.
template <class T>
using Same = std::type_identity_t<T>;

// Calls attempt until it ends with something other than a sharing conflict or the user
// cancels. restore runs before every repeated attempt.
template <class Attempt, class Restore>
int16_t WithRetry(const char* path, Attempt attempt, Restore restore) {
  for (;;) {
    int16_t rc = attempt();
    // Reset before the result is looked at, so a timeout set by the caller covers the first
    // attempt only; a repeated attempt already runs with the standard value.
    DbLockTimeout = kLockTimeout;
    if (rc != DB_SHARING) return rc;
    if (!DbAskRetry(path)) return DB_CANCELLED;
    // Runs only when another attempt follows. After success, cancel or another failure the
    // arguments stay as the last attempt left them.
    restore();
  }
}
// For calls that have no in/out argument to put back.
template <class Attempt>
int16_t WithRetry(const char* path, Attempt attempt) {
  return WithRetry(path, attempt, [] {});
}

// Keeps a 16-bit in/out count and puts it back.
struct KeepCount {
  uint16_t* p;
  uint16_t saved;
  // A read that asks for 100 records and meets a conflict may leave 0 in the count; without the
  // saved 100 the repeated call would ask for nothing. A null count is accepted and left alone.
  explicit KeepCount(uint16_t* c) : p(c), saved(c ? *c : 0) {}
  void operator()() const {
    if (p) *p = saved;
  }
};

// Null both when the entry table does not exist and when the slot is empty; callers treat the two
// alike and give the slot's fixed answer.
FARPROC TableSlot(const TableHandle* h, uint16_t slot) {
  DriverEntryTable* t = EntryTable(h->entryIndex);
  return t ? t->slot[slot] : nullptr;
}

// One table-level call: the built-in function, the driver's slot, or the fixed answer.
template <class... A>
int16_t CallTable(uint16_t slot, int16_t noEntry, int16_t (*builtin)(TableHandle*, A...),
                  TableHandle* h, Same<A>... a) {
  // Tested first, because the dispatch reads the entry index out of the handle.
  if (!h) return DB_BAD_ARG;
  if (h->entryIndex == ENTRY_BUILTIN) return builtin ? builtin(h, a...) : noEntry;
  FARPROC p = TableSlot(h, slot);
  if (!p) return noEntry;
  // The slot holds an untyped pointer, so nothing checks this cast: the driver's function must
  // have the same parameters as the built-in one whose signature was used.
  return reinterpret_cast<int16_t (*)(TableHandle*, A...)>(p)(h, a...);
}

// A table-level slot that no built-in type implements.
template <class... A>
int16_t CallDriverOnly(uint16_t slot, int16_t builtinAnswer, int16_t noEntry, TableHandle* h,
                       A... a) {
  // With no built-in function to take a signature from, the parameter types are those of the
  // arguments as passed. A caller has to pass exactly the types the driver's function expects,
  // since no conversion happens on the way.
  if (!h) return DB_BAD_ARG;
  if (h->entryIndex == ENTRY_BUILTIN) return builtinAnswer;
  FARPROC p = TableSlot(h, slot);
  if (!p) return noEntry;
  return reinterpret_cast<int16_t (*)(TableHandle*, A...)>(p)(h, a...);
}

// Finds and, on first use, loads a type. 0 and the record, or the failure.
int16_t PrepareType(uint16_t type, CategoryRecord** record) {
  // Types are positions in the registry, so the range is checked before the record is touched.
  if (type >= RegistryCount()) return DB_NO_ENTRY;
  if (Registry()[type].EntryIndex() == ENTRY_NOT_LOADED) {
    int16_t rc = LoadTypeDriver(type);
    // The caller's record pointer is left unset on a failed load; it may be used only after a
    // result of 0.
    if (rc != 0) return rc;
  }
  *record = &Registry()[type];
  return 0;
}

// Uses the entry index of the type's record, so the type has to be loaded first; PrepareType sees
// to that on the usual path.
FARPROC TypeSlot(const CategoryRecord* r, uint16_t slot) {
  DriverEntryTable* t = EntryTable(r->EntryIndex());
  return t ? t->slot[slot] : nullptr;
}

// A type-level slot that no built-in type implements: builtinAnswer for those.
template <class... A>
int16_t CallTypeDriverOnly(uint16_t type, uint16_t slot, int16_t builtinAnswer, int16_t noEntry,
                           A... a) {
  CategoryRecord* r = nullptr;
  // Loading comes before the built-in test, because the entry index tells the two apart only once
  // the type is loaded.
  int16_t rc = PrepareType(type, &r);
  if (rc != 0) return rc;
  if (r->EntryIndex() == ENTRY_BUILTIN) return builtinAnswer;
  FARPROC p = TypeSlot(r, slot);
  if (!p) return noEntry;
  return reinterpret_cast<int16_t (*)(A...)>(p)(a...);
}

// Callers use this while building the argument list, before PrepareType has checked the type. It
// therefore needs its own range check; the 0 for a bad type is not passed on, since the call then
// ends with DB_NO_ENTRY.
uint32_t TypeIdOf(uint16_t type) {
  return type < RegistryCount() ? Registry()[type].TypeId() : 0;
}

// Writes the owner and entry index into a new handle's head and counts a use.
void AdoptHandle(CategoryRecord* r, TableHandle* h) {
  // An open may succeed without giving a handle; then nothing is stamped and no use is counted.
  if (!h) return;
  h->owner = LayerInstance();
  // This is the value every later table call dispatches on.
  h->entryIndex = r->EntryIndex();
  r->SetWord(CR_USE_COUNT, static_cast<int16_t>(r->Word(CR_USE_COUNT) + 1));
}

// The dBASE level of a built-in type id (0 III+, 1 IV, 2 FoxPro), or -1.
int LevelOf(uint32_t typeId) {
  // Any other id, also the stored-query id 10, has no level. Open and create turn the -1 into
  // DB_BAD_ARG.
  switch (typeId) {
    case 1: return 0;
    case 7: return 1;
    case 9: return 2;
    default: return -1;
  }
}

void SetLevel(OpenTableInfo* info, int level) {
  // Only the low 16 bits are replaced: 0x00050007 with level 1 becomes 0x00050001.
  info->typeId = (info->typeId & 0xFFFF0000u) | static_cast<uint16_t>(level);
}

// The local-copy settings (every one answers -1 in this system).
struct CopySettings {
  // The members are read in this order when the object is made. textWidth depends on two settings:
  // the width itself counts only when its switch is not zero, otherwise it is -1.
  int16_t enabled, sizeLimitK, option, rowLimit, textWidth;
  CopySettings()
      : enabled(GetCfgInt(38050, 38051, 1)),
        sizeLimitK(GetCfgInt(38050, 38052, 20000)),
        option(GetCfgInt(38050, 38053, 1)),
        rowLimit(GetCfgInt(38050, 38054, 500)),
        textWidth(GetCfgInt(38050, 38055, 1) ? GetCfgInt(38050, 38056, 60) : int16_t(-1)) {}
};

// Free bytes where local copies go, or false when they cannot be had.
bool TempFreeSpace(uint64_t* bytes) {
  // Uses the blocks open to ordinary users, not those reserved for root. The output is written on
  // success only, so a caller must test the result first.
  struct statvfs vfs{};
  const char* dir = WinTempDirectory();
  if (!dir[0] || statvfs(dir, &vfs) != 0) return false;
  *bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

// Makes a local dBASE copy of a server table (opened: *handle is the open server table,
// which stays open when no copy is made). 0, or the failure when nothing was open.
int16_t LocalCopy(uint16_t type, uint32_t typeId, const char* path, TableHandle** handle,
                  OpenTableInfo* info, const OpenTableInfo& kept, bool opened) {
  // The settings are read afresh for each copy. When the server table is open, every way out that
  // makes no copy returns 0 with the handle untouched, so the caller goes on with the server
  // table.
  const CopySettings cfg;
  TableHandle* server = opened ? *handle : nullptr;
  std::string selection(200, '\0');
  // The buffer starts at 200 bytes. If the driver needs more, say 350, the buffer grows to 350 and
  // the selection is asked for a second time.
  uint16_t size = 200, needed = 0;
  // Stays 0 unless the server table is open, as only then is an estimate asked for.
  uint32_t rows = 0;
  int16_t rc = DbMakeSelect(type, typeId, path, &size, &needed, selection.data(), server,
                            opened ? &rows : nullptr);
  if (rc == 0 && needed > size) {
    selection.assign(needed, '\0');
    size = needed;
    rc = DbMakeSelect(type, typeId, path, &size, &needed, selection.data(), server,
                      opened ? &rows : nullptr);
  }
  // The server table is open already: without a selection it is used where it is.
  if (rc != 0) return opened ? 0 : rc;
  if (opened) {
    // Bytes per record that shortening wide text fields would save. With a width of 60, a text
    // field of 200 saves 140, and one of 50 saves nothing. The width is held between 40 and 255,
    // so a setting of -1 counts as 40.
    int64_t reduction = 0;
    const int clamped = cfg.textWidth < 40 ? 40 : cfg.textWidth > 255 ? 255 : cfg.textWidth;
    for (uint16_t i = 0; i < server->fieldCount; ++i)
      if (server->fields[i].type == DB_FT_TEXT && server->fields[i].width > clamped)
        reduction += server->fields[i].width - clamped;
    // For 1,000 rows of 300 bytes with 140 saved this gives 1,000 * (300 - 140 + 4) = 164,000
    // bytes. The sum is done in 64 bits so that large tables do not overflow it.
    const int64_t estimate = static_cast<int64_t>(rows) * (server->valueRecordSize - reduction + 4);
    uint64_t freeBytes = 0;
    // The limit is in units of 1,000 bytes: 20,000 allows 20,000,000. A setting of -1 gives a
    // limit of -1,000, which any estimate of zero or more exceeds, so no copy is made then.
    if (estimate > static_cast<int64_t>(cfg.sizeLimitK) * 1000 || !TempFreeSpace(&freeBytes)) return 0;
    // The budget has 32 bits, so free space beyond 4 GB is cut to the largest value instead of
    // wrapping to a small one.
    const uint32_t freeCapped = freeBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(freeBytes);
    // Taking the smaller value lets the budget shrink when the disk fills up, but not grow back
    // when space is freed.
    DbCopyBudget = DbCopyBudget == 0xFFFFFFFFu ? freeCapped : std::min(DbCopyBudget, freeCapped);
    if (estimate >= static_cast<int64_t>(DbCopyBudget)) return 0;
  } else {
    *info = kept;
  }
  TableHandle* copy = nullptr;
  // Without an open server table there is no row estimate, and the row limit and text width are
  // switched off with 0 and -1.
  rc = QryRunSelect(type, typeId, &copy, selection.c_str(), info, server,
                    opened ? static_cast<uint16_t>(cfg.rowLimit) : 0, static_cast<uint16_t>(cfg.option),
                    opened ? cfg.textWidth : int16_t(-1), rows, typeId == 201);
  // A failed copy is no failure of the open when the server table is there to fall back on;
  // without one the result of the query is all there is to return.
  if (rc != 0 || !copy) return opened ? 0 : rc;
  // The type whose entry index the copy will carry: 7, a dBASE table, when the server table was
  // open, or 10, the stored-query type, when it was not.
  uint32_t asType = 7;
  if (opened) {
    // Checked again with the real record size of the copy, which may differ from the estimate. A
    // copy that does not fit is closed and the server table stays in use.
    const uint64_t copySize = static_cast<uint64_t>(rows) * copy->valueRecordSize;
    if (copySize >= DbCopyBudget) {
      QryCloseResult(copy);
      return 0;
    }
    // Cannot go below zero, because a copy as large as the budget was turned away just before.
    DbCopyBudget -= static_cast<uint32_t>(copySize);
    info->typeId = 7;
  } else {
    info->typeId = Registry()[type].TypeId();
    asType = 10;
  }
  // The registry position of a type is not fixed, so the first record with the wanted id is
  // searched for and loaded if need be. Adopting the copy through that record makes later table
  // calls go to its functions and not to the server's driver.
  for (uint16_t i = 0; i < RegistryCount(); ++i) {
    if (Registry()[i].TypeId() != asType) continue;
    if (Registry()[i].EntryIndex() == ENTRY_NOT_LOADED && LoadTypeDriver(i) != 0) break;
    AdoptHandle(&Registry()[i], copy);
    break;
  }
  *handle = copy;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Type-level operations
// ---------------------------------------------------------------------------------------

int16_t DbHasEntry(uint16_t type, uint16_t slot) {
  // Out-of-range types and slots have no entry; this is an answer, not an error code.
  if (type >= RegistryCount() || slot >= DRIVER_SLOT_COUNT) return 0;
  // The first four types count as having every slot. Asking also loads them as a side effect, and
  // the answer is 1 whatever the load returns.
  if (type < 4) {
    if (Registry()[type].EntryIndex() == ENTRY_NOT_LOADED) LoadTypeDriver(type);
    return 1;
  }
  const CategoryRecord& r = Registry()[type];
  uint32_t id = r.TypeId();
  // These two ids are answered before the map is looked at, so a set bit for altering tables has
  // no effect for them.
  if ((id == 200 || id == 201) && slot == SLOT_AlterTable) return 0;
  // Reads a bit map kept in the registry record, so the question can be answered without loading
  // the driver.
  return TestCapabilityBit(r.image + CR_ENTRY_MAP, slot) ? 1 : 0;
}

int16_t DbExecEnd() {
  if (RegistryCount() == 0) return 0;
  // The built-in engine and every driver commit even when one of them failed; the first
  // failure is the result.
  int16_t result = 0;
  // The first four types share one engine, so it is committed once: the first of them with a
  // module ends the loop.
  for (uint16_t i = 0; i < 4 && i < RegistryCount(); ++i) {
    if (Registry()[i].Word(CR_MODULE) != 0) {
      result = DbfExecEnd();
      break;
    }
  }
  for (uint16_t i = 4; i < RegistryCount(); ++i) {
    CategoryRecord& r = Registry()[i];
    // Skips unused records and drivers that are not loaded, since a commit must not load anything.
    // The module word is compared unsigned, where -1 would turn into 65535 and pass for a loaded
    // module, hence the separate test.
    if (r.ShortName()[0] == 0 || static_cast<uint16_t>(r.Word(CR_MODULE)) < MODULE_LOADED ||
        r.Word(CR_MODULE) == -1)
      continue;
    FARPROC p = TypeSlot(&r, SLOT_ExecEnd);
    if (!p) continue;
    const int16_t rc = reinterpret_cast<int16_t (*)()>(p)();
    // Keeps the first failure: with results 0, -5 and -7 the caller gets -5, though all three
    // drivers were called.
    if (result == 0) result = rc;
  }
  return result;
}

int16_t DbOpenTable(uint16_t type, uint32_t typeId, const char* path, TableHandle** handle,
                    OpenTableInfo* info) {
  if (!info || !handle) return DB_BAD_ARG;
  // Read before the first attempt, because the open functions get this structure to write to.
  const bool quiet = (info->flags & DB_OPEN_QUIET) != 0;
  // Used twice: to undo what a failed attempt wrote before a retry, and to start a local copy from
  // the caller's original request.
  const OpenTableInfo kept = *info;
  CategoryRecord* r = nullptr;
  int16_t rc = PrepareType(type, &r);
  if (rc != 0) return rc;
  auto attempt = [&]() -> int16_t {
    // Looked up again for each attempt instead of holding the pointer across the retry question.
    r = &Registry()[type];
    if (r->EntryIndex() == ENTRY_BUILTIN) {
      uint32_t own = r->TypeId();
      if (own == 10) return QryOpenFile(path, handle, info);
      int level = LevelOf(own);
      if (level < 0) return DB_BAD_ARG;
      // Writes the level into the caller's structure before the open, which is one reason why it
      // has to be put back before a retry.
      SetLevel(info, level);
      return DbfOpenTable(typeId, path, handle, info, LayerInstance());
    }
    FARPROC p = TypeSlot(r, SLOT_OpenTable);
    if (!p) return DB_NO_ENTRY;
    // A type id of 0 stands for the type's own id; any other value goes to the driver as given.
    return reinterpret_cast<int16_t (*)(uint32_t, const char*, TableHandle**, OpenTableInfo*,
                                        HINSTANCE)>(p)(typeId ? typeId : r->TypeId(), path,
                                                       handle, info, LayerInstance());
  };
  // The stored-query type answers for itself: its result is returned as it is.
  if (r->EntryIndex() == ENTRY_BUILTIN && r->TypeId() == 10) return attempt();
  rc = WithRetry(path, attempt, [&] { *info = kept; });
  r = &Registry()[type];
  if (rc == 0) {
    // Has to happen before LocalCopy, whose work on the open server table relies on a handle that
    // can be dispatched.
    AdoptHandle(r, *handle);
    const uint32_t own = r->TypeId();
    // Only ids 200 and 201 are considered for a local copy, and a quiet open keeps the server
    // table.
    if (quiet || (own != 200 && own != 201)) return 0;
    if (CopySettings().enabled == 0) return 0;
    return LocalCopy(type, typeId, path, handle, info, kept, true);
  }
  // These two failures are open to a question, unless the caller asked for quiet. A cancelled
  // retry does not get here with either code and is returned below.
  if ((rc == DB_DRIVER_ASK || rc == DB_NO_TAG) && !quiet) {
    // The question has no text in this system, so the answer is Cancel.
    if (DbMessageBox(rc == DB_DRIVER_ASK ? 55645 : 55644, 0x0004 | 0x0020) != DB_IDYES)
      return DB_CANCELLED;
    // Nothing is open on this path, so a failure to make the copy is returned to the caller.
    return LocalCopy(type, typeId, path, handle, info, kept, false);
  }
  return rc;
}

int16_t DbCreateTable(uint16_t type, uint32_t typeId, const char* path, uint16_t count,
                      FieldDesc* fields, TableHandle** handle, OpenTableInfo* info) {
  if (!info || !handle) return DB_BAD_ARG;
  // The built-in branch writes the level into info and the create function may write more, so each
  // retry starts from this copy.
  const OpenTableInfo kept = *info;
  CategoryRecord* r = nullptr;
  int16_t rc = PrepareType(type, &r);
  if (rc != 0) return rc;
  rc = WithRetry(
      path,
      [&]() -> int16_t {
        r = &Registry()[type];
        if (r->EntryIndex() == ENTRY_BUILTIN) {
          int level = LevelOf(r->TypeId());
          if (level < 0) return DB_BAD_ARG;
          SetLevel(info, level);
          return DbfCreateTable(typeId, path, count, fields, handle, info, LayerInstance());
        }
        FARPROC p = TypeSlot(r, SLOT_CreateTable);
        if (!p) return DB_NO_ENTRY;
        return reinterpret_cast<int16_t (*)(uint32_t, const char*, uint16_t, FieldDesc*,
                                            TableHandle**, OpenTableInfo*, HINSTANCE)>(p)(
            typeId ? typeId : r->TypeId(), path, count, fields, handle, info, LayerInstance());
      },
      [&] { *info = kept; });
  // Results from -5536 to -5516 are returned as they are, yet the handle is adopted as on success,
  // so that it can still be used and closed through this layer. The handle must be valid or null
  // by then; null is skipped.
  if (rc == 0 || (rc >= -5536 && rc <= -5516)) AdoptHandle(&Registry()[type], *handle);
  return rc;
}

// When the buffer is too small, the size needed tells the caller how much to offer in a second
// call, as LocalCopy does. The open table and the row estimate may be null.
int16_t DbMakeSelect(uint16_t type, uint32_t typeId, const char* path, uint16_t* bufferSize,
                     uint16_t* sizeNeeded, char* buffer, TableHandle* open, uint32_t* rowEstimate) {
  return CallTypeDriverOnly(type, SLOT_MakeSelect, DB_NO_ENTRY, DB_NO_ENTRY, typeId, path,
                            bufferSize, sizeNeeded, buffer, open, rowEstimate);
}

// Both paths hand over the type's registry record itself, not a copy, after PrepareType has made
// sure it is loaded. There is no retry question: a sharing conflict is returned to the caller.
int16_t DbLogin(uint16_t type, const char* options, const void* stampCheck,
                const void* forceShared, uint32_t extra, uint32_t* login) {
  CategoryRecord* r = nullptr;
  int16_t rc = PrepareType(type, &r);
  if (rc != 0) return rc;
  if (r->EntryIndex() == ENTRY_BUILTIN)
    return DbfDBLogin(r->TypeId(), options, stampCheck, forceShared, extra, login, r,
                      LayerInstance());
  FARPROC p = TypeSlot(r, SLOT_DBLogin);
  if (!p) return DB_NO_ENTRY;
  return reinterpret_cast<int16_t (*)(uint32_t, const char*, const void*, const void*, uint32_t,
                                      uint32_t*, CategoryRecord*, HINSTANCE)>(p)(
      r->TypeId(), options, stampCheck, forceShared, extra, login, r, LayerInstance());
}

int16_t DbLogout(uint16_t type, uint32_t login) {
  return CallTypeDriverOnly(type, SLOT_DBLogout, DB_NO_ENTRY, DB_NO_ENTRY, login);
}

// The six values are passed on unread, each as a pointer-sized integer; their meaning is a matter
// between the caller and the driver.
int16_t DbGetTables(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e,
                    intptr_t f) {
  return CallTypeDriverOnly(type, SLOT_GetTables, DB_NO_ENTRY, DB_NO_ENTRY, a, b, c, d, e, f);
}

int16_t DbChkFldName(uint16_t type, uint16_t a, uint16_t b, uint16_t convert, char* name,
                     int16_t mode, uint16_t c, uint16_t d) {
  CategoryRecord* r = nullptr;
  int16_t rc = PrepareType(type, &r);
  if (rc != 0) return rc;
  if (r->EntryIndex() == ENTRY_BUILTIN)
    return DbfChkFldName(r->TypeId(), a, b, convert, name, mode, c, d);
  FARPROC p = TypeSlot(r, SLOT_ChkFldName);
  // A driver's answer is final. Only a driver without this entry gets the default below, which may
  // change the name in place but accepts it in any case.
  if (p)
    return reinterpret_cast<int16_t (*)(uint32_t, uint16_t, uint16_t, uint16_t, char*, int16_t,
                                        uint16_t, uint16_t)>(p)(r->TypeId(), a, b, convert, name,
                                                                mode, c, d);
  // Without the entry every name is acceptable; converting it through the OEM set and back
  // replaces the characters that the DOS set lacks.
  if (convert && name) DbAnsiOemRoundTrip(name);
  return 0;
}

int16_t DbCreateKeyTable(uint16_t type, const char* path, uint16_t a, uint16_t b,
                         TableHandle** handle, uint16_t c, uint16_t* outRecord, uint16_t d,
                         uint16_t e) {
  CategoryRecord* r = nullptr;
  int16_t rc = PrepareType(type, &r);
  if (rc != 0) return rc;
  // The built-in types refuse before the retry loop, so no question is asked for them.
  if (r->EntryIndex() == ENTRY_BUILTIN) return DB_NO_ENTRY;
  FARPROC p = TypeSlot(r, SLOT_CreateKeyTable);
  if (!p) return DB_NO_ENTRY;
  rc = WithRetry(
      path,
      [&] {
        return reinterpret_cast<int16_t (*)(const char*, uint16_t, uint16_t, TableHandle**,
                                            uint16_t, uint16_t*, uint16_t, uint16_t)>(p)(
            path, a, b, handle, c, outRecord, d, e);
      },
      [&] {
        // The output is 14 bytes, seven words, and is cleared for a repeat rather than put back,
        // since the caller supplies nothing in it. A caller has to provide all 14 bytes, or null.
        if (outRecord) std::memset(outRecord, 0, 14);
      });
  if (rc == 0) AdoptHandle(&Registry()[type], *handle);
  return rc;
}

int16_t DbGetCategories(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                        intptr_t e, intptr_t f) {
  return CallTypeDriverOnly(type, SLOT_GetCategories, DB_NO_ENTRY, DB_NO_ENTRY, a, b, c, d, e, f);
}
int16_t DbGetCurrentCat(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                        intptr_t e, intptr_t f) {
  return CallTypeDriverOnly(type, SLOT_GetCurrentCat, DB_NO_ENTRY, DB_NO_ENTRY, a, b, c, d, e, f);
}
int16_t DbOpenCategory(uint16_t type, uint32_t connection, void* name) {
  return CallTypeDriverOnly(type, SLOT_OpenCategory, DB_NO_ENTRY, DB_NO_ENTRY, connection, name);
}

// The default answers 1 for equal names and 0 for different ones. A type that cannot be loaded
// returns its failure code through the same value, so a caller should not take every non-zero
// result for a match.
int16_t DbCmpFldNm(uint16_t type, uint16_t a, uint16_t b, const char* name1, const char* name2) {
  CategoryRecord* r = nullptr;
  int16_t rc = PrepareType(type, &r);
  if (rc != 0) return rc;
  if (r->EntryIndex() == ENTRY_BUILTIN) return DbfCmpFldNm(r->TypeId(), a, b, name1, name2);
  FARPROC p = TypeSlot(r, SLOT_CmpFldNm);
  if (p)
    return reinterpret_cast<int16_t (*)(uint32_t, uint16_t, uint16_t, const char*, const char*)>(
        p)(r->TypeId(), a, b, name1, name2);
  return DbNamesEqual(name1, name2) ? 1 : 0;
}

int16_t DbFldNmConvert(uint16_t type, uint16_t a, uint16_t b, char* name, size_t size) {
  CategoryRecord* r = nullptr;
  int16_t rc = PrepareType(type, &r);
  if (rc != 0) return rc;
  // Built-in types and drivers without the entry end in the same place, the quoting of the name in
  // the caller's buffer, whose size goes along as the limit.
  if (r->EntryIndex() != ENTRY_BUILTIN) {
    FARPROC p = TypeSlot(r, SLOT_FldNmConvert);
    if (p)
      return reinterpret_cast<int16_t (*)(uint32_t, uint16_t, uint16_t, char*, size_t)>(p)(
          r->TypeId(), a, b, name, size);
  }
  return QuoteFieldName(name, size);
}

int16_t DbGetServers(uint16_t type, uint16_t a, uint16_t b, uint32_t c) {
  return CallTypeDriverOnly(type, SLOT_GetServers, DB_NO_ENTRY, DB_NO_ENTRY, TypeIdOf(type),
                            LayerInstance(), a, b, c);
}
int16_t DbGetSpecialCategories(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                               intptr_t e, intptr_t f) {
  return CallTypeDriverOnly(type, SLOT_GetSpecialCategories, DB_NO_ENTRY, DB_NO_ENTRY,
                            TypeIdOf(type), a, b, c, d, e, f);
}
int16_t DbGetCategoryInfo(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                          intptr_t e, intptr_t f, intptr_t g, intptr_t h, intptr_t i, intptr_t j,
                          intptr_t k) {
  return CallTypeDriverOnly(type, SLOT_GetCategoryInfo, DB_NO_ENTRY, DB_NO_ENTRY, a, b, c, d, e,
                            f, g, h, i, j, k);
}
int16_t DbConfigure(uint16_t type, uint16_t a, uint16_t b, uint32_t c) {
  return CallTypeDriverOnly(type, SLOT_Configure, DB_NO_ENTRY, DB_NO_ENTRY, TypeIdOf(type),
                            LayerInstance(), a, b, c);
}
int16_t DbOpenSpecialCategory(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                              intptr_t e, intptr_t f, intptr_t g, intptr_t h) {
  return CallTypeDriverOnly(type, SLOT_OpenSpecialCategory, DB_NO_ENTRY, DB_NO_ENTRY,
                            TypeIdOf(type), a, b, c, d, e, f, g, h);
}
int16_t DbCategoryShortToLong(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                              intptr_t e, intptr_t f, intptr_t g) {
  return CallTypeDriverOnly(type, SLOT_CategoryShortToLong, DB_NO_ENTRY, DB_NO_ENTRY, a, b, c, d,
                            e, f, g);
}
int16_t DbIsFieldTypeModifiable(uint16_t type, uint16_t a, uint16_t b, uint16_t c) {
  // Fields count as modifiable unless a driver says otherwise: built-in types and drivers without
  // the entry both answer 1.
  return CallTypeDriverOnly(type, SLOT_IsFieldTypeModifiable, 1, 1, a, b, c);
}

int16_t DbOpenSelect(uint16_t type, uint32_t connection, const char* text, TableHandle** handle,
                     void* record14, void* source) {
  CategoryRecord* r = nullptr;
  int16_t rc = PrepareType(type, &r);
  if (rc != 0) return rc;
  if (r->EntryIndex() == ENTRY_BUILTIN) return DB_NO_ENTRY;
  FARPROC p = TypeSlot(r, SLOT_OpenSelect);
  if (!p) return DB_NO_ENTRY;
  // The 14 bytes are both input and output, so they are saved and put back before a retry, unlike
  // in DbCreateKeyTable, which clears them. A query has no path, so the retry question gets a
  // fixed word instead.
  uint8_t kept[14] = {};
  if (record14) std::memcpy(kept, record14, 14);
  rc = WithRetry(
      "Query",
      [&] {
        return reinterpret_cast<int16_t (*)(uint32_t, const char*, TableHandle**, void*, void*)>(
            p)(connection, text, handle, record14, source);
      },
      [&] {
        if (record14) std::memcpy(record14, kept, 14);
      });
  if (rc == 0) AdoptHandle(&Registry()[type], *handle);
  return rc;
}

int16_t DbRefreshPKState(uint16_t type) {
  if (type >= RegistryCount()) return DB_NO_ENTRY;
  CategoryRecord& r = Registry()[type];
  // Does not go through PrepareType, so a type not in use yet is not loaded just for this; it
  // answers 0 as if the work were done.
  if (r.EntryIndex() == ENTRY_NOT_LOADED) return 0;
  if (r.EntryIndex() == ENTRY_BUILTIN) return DB_NO_ENTRY;
  FARPROC p = TypeSlot(&r, SLOT_RefreshPKState);
  if (!p) return DB_NO_ENTRY;
  return reinterpret_cast<int16_t (*)(uint32_t)>(p)(r.TypeId());
}

// ---------------------------------------------------------------------------------------
// Table-level operations
// ---------------------------------------------------------------------------------------

int16_t DbCloseTable(TableHandle* h) {
  // Called without the retry loop, like delete and rename below: a sharing conflict goes straight
  // back to the caller and DbLockTimeout is not reset.
  return CallTable(SLOT_CloseTable, DB_NO_ENTRY, DbfCloseTable, h);
}
int16_t DbDeleteTable(TableHandle* h) {
  return CallTable(SLOT_DeleteTable, DB_NO_ENTRY, DbfDeleteTable, h);
}
int16_t DbRenameTable(TableHandle* h, const char* newPath) {
  return CallTable(SLOT_RenameTable, DB_NO_ENTRY, DbfRenameTable, h, newPath);
}

// Takes the address of the handle, since the function called may replace the handle. Each attempt
// therefore reads it again and dispatches on the current one.
int16_t DbAlterTable(TableHandle** handle, uint16_t count, FieldDesc* fields) {
  if (!handle || !*handle) return DB_BAD_ARG;
  return WithRetry((*handle)->path, [&]() -> int16_t {
    TableHandle* h = *handle;
    if (h->entryIndex == ENTRY_BUILTIN) return DbfAlterTable(handle, count, fields);
    FARPROC p = TableSlot(h, SLOT_AlterTable);
    if (!p) return DB_NO_ENTRY;
    return reinterpret_cast<int16_t (*)(TableHandle**, uint16_t, FieldDesc*)>(p)(handle, count,
                                                                                fields);
  });
}

int16_t DbReadRecord(TableHandle* h, uint16_t* count, const uint32_t* recnos, void* values,
                     int16_t lock) {
  // Needed although CallTable makes the same test: the path for the retry question is taken from
  // the handle before CallTable runs. The other retried calls repeat it for this reason.
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path,
      [&] { return CallTable(SLOT_ReadRecord, DB_NO_ENTRY, DbfReadRecord, h, count, recnos, values, lock); },
      KeepCount(count));
}
int16_t DbReadFirst(TableHandle* h, uint16_t index, uint16_t* count, void* values) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path, [&] { return CallTable(SLOT_ReadFirst, DB_NO_ENTRY, DbfReadFirst, h, index, count, values); },
      KeepCount(count));
}
int16_t DbReadLast(TableHandle* h, uint16_t index, uint16_t* count, void* values) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path, [&] { return CallTable(SLOT_ReadLast, DB_NO_ENTRY, DbfReadLast, h, index, count, values); },
      KeepCount(count));
}
// Continues after the record number given, so a caller passes the last one of its previous batch
// and sets the count to the full batch size again before each call.
int16_t DbReadNext(TableHandle* h, uint16_t index, const void* key, uint32_t recno,
                   uint16_t* count, void* values) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path,
      [&] { return CallTable(SLOT_ReadNext, DB_NO_ENTRY, DbfReadNext, h, index, key, recno, count, values); },
      KeepCount(count));
}
int16_t DbReadPrev(TableHandle* h, uint16_t index, const void* key, uint32_t recno,
                   uint16_t* count, void* values) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path,
      [&] { return CallTable(SLOT_ReadPrev, DB_NO_ENTRY, DbfReadPrev, h, index, key, recno, count, values); },
      KeepCount(count));
}
// The count is the room in the value buffer on entry and the number of records found on return, so
// it is the one argument to restore before a retry.
int16_t DbSearch(TableHandle* h, uint16_t index, const void* key, int16_t kind, uint16_t* count,
                 void* values) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path,
      [&] { return CallTable(SLOT_Search, DB_NO_ENTRY, DbfSearch, h, index, key, kind, count, values); },
      KeepCount(count));
}
int16_t DbSearchNext(TableHandle* h, uint16_t index, const void* key, const void* lastKey,
                     uint32_t recno, int16_t kind, uint16_t* count, void* values) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path,
      [&] {
        return CallTable(SLOT_SearchNext, DB_NO_ENTRY, DbfSearchNext, h, index, key, lastKey, recno,
                         kind, count, values);
      },
      KeepCount(count));
}
// The count is passed by value here, so a retry needs nothing restored and starts again with the
// complete list of record numbers.
int16_t DbDeleteRecord(TableHandle* h, uint16_t count, const uint32_t* recnos) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_DeleteRecord, DB_NO_ENTRY, DbfDeleteRecord, h, count, recnos); });
}
int16_t DbModifyRecord(TableHandle* h, void* values) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_ModifyRecord, DB_NO_ENTRY, DbfModifyRecord, h, values); });
}
int16_t DbInsertRecord(TableHandle* h, void* values) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_INSERTRECORD, DB_NO_ENTRY, DbfInsertRecord, h, values); });
}
int16_t DbIndex(TableHandle* h, uint32_t keySpec, const void* key, uint16_t a, uint16_t b,
                uint16_t* tagNo) {
  // Never asks: a sharing conflict during an index build goes back to the caller.
  return CallTable(SLOT_INDEX, DB_NO_ENTRY, DbfIndex, h, keySpec, key, a, b, tagNo);
}
int16_t DbReadMemo(TableHandle* h, uint32_t recno, uint16_t field, void* memoRef,
                   uint32_t* position, void* buffer, uint32_t* length, uint16_t a, uint16_t b) {
  if (!h) return DB_BAD_ARG;
  // The position is put back before a retry, so that a repeated read starts at the same place in
  // the memo. A null position is allowed.
  const uint32_t kept = position ? *position : 0;
  return WithRetry(
      h->path,
      [&] {
        return CallTable(SLOT_ReadMemo, DB_NO_ENTRY, DbfReadMemo, h, recno, field, memoRef, position,
                         buffer, length, a, b);
      },
      [&] {
        if (position) *position = kept;
      });
}
int16_t DbWriteMemo(TableHandle* h, uint32_t recno, uint16_t field, void* memoRef,
                    uint32_t length, const void* buffer) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] {
    return CallTable(SLOT_WriteMemo, DB_NO_ENTRY, DbfWriteMemo, h, recno, field, memoRef, length, buffer);
  });
}
int16_t DbUnlockRecord(TableHandle* h) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_UnlockRecord, DB_NO_ENTRY, DbfUnlockRecord, h); });
}
int16_t DbRecordCount(TableHandle* h, uint32_t* count, uint16_t flags) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_RecordCount, DB_NO_ENTRY, DbfRecordCount, h, count, flags); });
}
int16_t DbGetIndexes(TableHandle* h, uint8_t* kinds) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_GetIndexes, DB_NO_ENTRY, DbfGetIndexes, h, kinds); });
}
int16_t DbWriteSequence(TableHandle* h, uint32_t* out, uint16_t field, uint32_t a, uint32_t b,
                        uint32_t c, uint32_t d, uint16_t e) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] {
    return CallTable(SLOT_WriteSequence, DB_NO_ENTRY, DbfWriteSequence, h, out, field, a, b, c, d, e);
  });
}
int16_t DbReadSequence(TableHandle* h, uint16_t field, uint16_t a, uint32_t* b, uint32_t* c,
                       uint32_t* d, uint32_t* e, uint32_t* f, uint32_t* g) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] {
    return CallTable(SLOT_ReadSequence, DB_NO_ENTRY, DbfReadSequence, h, field, a, b, c, d, e, f, g);
  });
}
int16_t DbGetSequence(TableHandle* h, uint16_t field, uint16_t a, uint32_t* value) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_GetSequence, DB_NO_ENTRY, DbfGetSequence, h, field, a, value); });
}
int16_t DbDeleteSequence(TableHandle* h, uint16_t field, uint16_t a) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_DeleteSequence, DB_NO_ENTRY, DbfDeleteSequence, h, field, a); });
}
int16_t DbFieldSequence(TableHandle* h, uint16_t field, uint32_t* out) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_FieldSequence, DB_NO_ENTRY, DbfFieldSequence, h, field, out); });
}
int16_t DbCompactTable(TableHandle* h) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_CompactTable, DB_NO_ENTRY, DbfCompactTable, h); });
}
int16_t DbSearchIdx(TableHandle* h, uint16_t index, const void* key, int16_t kind,
                    uint16_t* count, void* pairs) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path,
      [&] { return CallTable(SLOT_SearchIdx, DB_NO_ENTRY, DbfSearchIdx, h, index, key, kind, count, pairs); },
      KeepCount(count));
}
int16_t DbSearchNextIdx(TableHandle* h, uint16_t index, const void* key, const void* lastKey,
                        uint32_t* recno, int16_t kind, uint16_t* count, void* pairs) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path,
      [&] {
        return CallTable(SLOT_SearchNextIdx, DB_NO_ENTRY, DbfSearchNextIdx, h, index, key, lastKey,
                         recno, kind, count, pairs);
      },
      KeepCount(count));
}
// Dispatched without a retry question, so the result is returned at once, whatever it is.
int16_t DbIsLocal(TableHandle* h) { return CallTable(SLOT_IsLocal, DB_NO_ENTRY, DbfIsLocal, h); }
int16_t DbDeleteIndex(TableHandle* h, uint16_t tagNo) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_DeleteIndex, DB_NO_ENTRY, DbfDeleteIndex, h, tagNo); });
}
// Built-in tables and drivers without the entry answer 0, not an error; only a null handle gives
// DB_BAD_ARG.
int16_t DbIsKeyField(TableHandle* h, uint16_t a, uint16_t b) {
  return CallDriverOnly(SLOT_IsKeyField, 0, 0, h, a, b);
}
int16_t DbIsSameTable(TableHandle* h, TableHandle* other) {
  // Handles with different entry indexes belong to different drivers, and neither could read the
  // other's handle, so the answer is 0 without a call. A null handle gives 0 too, not DB_BAD_ARG.
  if (!h || !other || h->entryIndex != other->entryIndex) return 0;
  return CallTable(SLOT_IsSameTable, 0, DbfIsSameTable, h, other);
}
int16_t DbList(TableHandle* h, uint16_t tagNo, const void* key, uint16_t* count, void* out) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path, [&] { return CallTable(SLOT_List, DB_NO_ENTRY, DbfList, h, tagNo, key, count, out); },
      KeepCount(count));
}
int16_t DbListNext(TableHandle* h, uint16_t tagNo, const void* key, const void* last, uint16_t* count,
                   void* out) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path,
      [&] { return CallTable(SLOT_ListNext, DB_NO_ENTRY, DbfListNext, h, tagNo, key, last, count, out); },
      KeepCount(count));
}
int16_t DbSetTableOptions(TableHandle* h, uint16_t option, uint16_t a, uint16_t b) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_SetTableOptions, DB_NO_ENTRY, DbfSetTableOptions, h, option, a, b); });
}
int16_t DbGetTableOptions(TableHandle* h, uint16_t option, uint16_t* value) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_GetTableOptions, DB_NO_ENTRY, DbfGetTableOptions, h, option, value); });
}
int16_t DbGetExtIdx(TableHandle* h, uint16_t* size, uint16_t* needed, char* buffer) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_GetExtIdx, DB_NO_ENTRY, DbfGetExtIdx, h, size, needed, buffer); });
}
int16_t DbSetExtIdx(TableHandle* h, const char* list) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_SetExtIdx, DB_NO_ENTRY, DbfSetExtIdx, h, list); });
}
int16_t DbSetPassword(TableHandle* h, uint16_t kind, const char* password, uint16_t a, uint16_t b) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_SetPassword, DB_NO_ENTRY, DbfSetPassword, h, kind, password, a, b); });
}
int16_t DbGetPassword(TableHandle* h, uint16_t kind, uint8_t* buffer) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_GetPassword, DB_NO_ENTRY, DbfGetPassword, h, kind, buffer); });
}
// The built-in engine has no open selections, as DbOpenSelect refuses its types, so closing and
// reading one answer DB_NO_ENTRY for a built-in table.
int16_t DbCloseSelect(TableHandle* h) {
  return CallDriverOnly(SLOT_CloseSelect, DB_NO_ENTRY, DB_NO_ENTRY, h);
}
int16_t DbReadSelect(TableHandle* h, void* values, uint16_t* end) {
  return CallDriverOnly(SLOT_ReadSelect, DB_NO_ENTRY, DB_NO_ENTRY, h, values, end);
}
int16_t DbCopyTable(TableHandle* h, const char* path) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_CopyTable, DB_NO_ENTRY, DbfCopyTable, h, path); });
}
// Opens a run of inserts that DbEndInsert closes; the same handle has to be used for both and for
// the inserts between them.
int16_t DbBeginInsert(TableHandle* h) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_BeginInsert, DB_NO_ENTRY, DbfBeginInsert, h); });
}
int16_t DbEndInsert(TableHandle* h) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallTable(SLOT_EndInsert, DB_NO_ENTRY, DbfEndInsert, h); });
}
int16_t DbCreateQuery(TableHandle* h, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e,
                      intptr_t f, intptr_t g, intptr_t hh, intptr_t i) {
  return CallDriverOnly(SLOT_CreateQuery, DB_NO_ENTRY, DB_NO_ENTRY, h, a, b, c, d, e, f, g, hh, i);
}
int16_t DbReadCache(TableHandle* h, uint16_t size) {
  return CallTable(SLOT_ReadCache, DB_NO_ENTRY, DbfReadCache, h, size);
}
int16_t DbCloseCache(TableHandle* h) {
  return CallTable(SLOT_CloseCache, DB_NO_ENTRY, DbfCloseCache, h);
}
// Has no built-in version but still goes through the retry loop, unlike most driver-only calls
// here, because a driver may report a sharing conflict.
int16_t DbSearchCount(TableHandle* h, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(h->path, [&] { return CallDriverOnly(SLOT_SearchCount, DB_NO_ENTRY, DB_NO_ENTRY, h, a, b, c, d); });
}
int16_t DbExtCreate(TableHandle* h, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e,
                    intptr_t f, intptr_t g, intptr_t hh) {
  return CallDriverOnly(SLOT_ExtCreate, DB_NO_ENTRY, DB_NO_ENTRY, h, a, b, c, d, e, f, g, hh);
}
int16_t DbExtAddExpr(TableHandle* h, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  return CallDriverOnly(SLOT_ExtAddExpr, DB_NO_ENTRY, DB_NO_ENTRY, h, a, b, c, d);
}
int16_t DbExtAddJoin(TableHandle* h, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e,
                     intptr_t f, intptr_t g, intptr_t hh, intptr_t i, intptr_t j) {
  return CallDriverOnly(SLOT_ExtAddJoin, DB_NO_ENTRY, DB_NO_ENTRY, h, a, b, c, d, e, f, g, hh, i, j);
}
int16_t DbExtJoinTrue(TableHandle* h, TableHandle* other) {
  // As in DbIsSameTable, both handles have to belong to the same driver before it is given the
  // pair; otherwise the answer is 0.
  if (!h || !other || h->entryIndex != other->entryIndex) return 0;
  return CallDriverOnly(SLOT_ExtJoinTrue, 0, 0, h, other);
}
int16_t DbExtCombine(TableHandle* h, intptr_t a, intptr_t b, intptr_t c) {
  return CallDriverOnly(SLOT_ExtCombine, DB_NO_ENTRY, DB_NO_ENTRY, h, a, b, c);
}
int16_t DbFlush(TableHandle* h, uint16_t a) {
  return CallDriverOnly(SLOT_Flush, DB_NO_ENTRY, DB_NO_ENTRY, h, a);
}
int16_t DbHold(TableHandle* h, uint16_t a) {
  return CallDriverOnly(SLOT_Hold, DB_NO_ENTRY, DB_NO_ENTRY, h, a);
}
int16_t DbRelativeRead(TableHandle* h, uint16_t index, const void* key, const uint32_t* recno,
                       int32_t* offset, uint16_t* count, void* values) {
  if (!h) return DB_BAD_ARG;
  return WithRetry(
      h->path,
      [&] {
        return CallTable(SLOT_RelativeRead, DB_NO_ENTRY, DbfRelativeRead, h, index, key, recno,
                         offset, count, values);
      },
      KeepCount(count));
}
int16_t DbGetSecondaryIndexes(TableHandle* h, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  return CallDriverOnly(SLOT_GetSecondaryIndexes, DB_NO_ENTRY, DB_NO_ENTRY, h, a, b, c, d);
}
int16_t DbGetSecondaryIndexInfo(TableHandle* h, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                                intptr_t e, intptr_t f) {
  return CallDriverOnly(SLOT_GetSecondaryIndexInfo, DB_NO_ENTRY, DB_NO_ENTRY, h, a, b, c, d, e, f);
}

int16_t DbRecIdSz(TableHandle* h, uint16_t* size) {
  if (!h) return DB_BAD_ARG;
  // The built-in index is not looked up in the entry tables. It ends, like an empty slot, in the
  // size stored in the handle, so this call has an answer for every valid handle.
  FARPROC p = h->entryIndex == ENTRY_BUILTIN ? nullptr : TableSlot(h, SLOT_RecIdSz);
  if (p) return reinterpret_cast<int16_t (*)(TableHandle*, uint16_t*)>(p)(h, size);
  *size = h->recordIdSize;
  return 0;
}
// Gives the distance between records in a value buffer: record n of a batch starts at n times this
// size.
int16_t DbRecordSize(TableHandle* h, uint16_t* size) {
  if (!h) return DB_BAD_ARG;
  FARPROC p = h->entryIndex == ENTRY_BUILTIN ? nullptr : TableSlot(h, SLOT_RecordSize);
  if (p) return reinterpret_cast<int16_t (*)(TableHandle*, uint16_t*)>(p)(h, size);
  *size = h->valueRecordSize;
  return 0;
}
int16_t DbFieldList(TableHandle* h, uint16_t* count, FieldDesc** fields) {
  if (!h) return DB_BAD_ARG;
  FARPROC p = h->entryIndex == ENTRY_BUILTIN ? nullptr : TableSlot(h, SLOT_FieldList);
  if (p) return reinterpret_cast<int16_t (*)(TableHandle*, uint16_t*, FieldDesc**)>(p)(h, count, fields);
  uint16_t n = h->fieldCount;
  // Hides a record id field at the end of the list from the caller: 53 fields with such a last one
  // are reported as 52. Only the last position is tested. The array returned is the handle's own,
  // not a copy, so it must not be freed or used after the table is closed.
  if (n > 0 && h->fields[n - 1].type == DB_FT_RECID) --n;
  *count = n;
  *fields = h->fields;
  return 0;
}
int16_t DbGetCaseSensitivity(TableHandle* h, uint16_t* value) {
  if (!h) return DB_BAD_ARG;
  // Three cases: a built-in table reports 0, a driver with the entry decides for itself, and a
  // driver without it reports 1.
  if (h->entryIndex == ENTRY_BUILTIN) {
    *value = 0;
    return 0;
  }
  FARPROC p = TableSlot(h, SLOT_GetCaseSensitivity);
  if (p) return reinterpret_cast<int16_t (*)(TableHandle*, uint16_t*)>(p)(h, value);
  *value = 1;
  return 0;
}
int16_t DbGetTableProperty(TableHandle* h, uint16_t flag, uint16_t property, void** out) {
  return CallTable(SLOT_GetTableProperty, DB_NO_ENTRY, DbfGetTableProperty, h, flag, property, out);
}

// The size of the value alone, without the status byte that stands before it in a record or key; a
// number thus takes 1 + 8 bytes there. Text needs one byte more than its width, so a width of 129
// gives 130. An unknown type gives 0.
uint16_t DbFieldStorageSize(const FieldDesc* f) {
  switch (f->type) {
    case DB_FT_NUMBER: return 8;
    case DB_FT_TEXT: return static_cast<uint16_t>(f->width + 1);
    case DB_FT_DATE:
    case DB_FT_TIME:
    case DB_FT_MEMO:
    case DB_FT_PICTURE: return 4;
    case DB_FT_LOGICAL: return 2;
    case DB_FT_RECID: return f->width;
    default: return 0;
  }
}

// Returns the path held in the handle, not a copy, so it is good only as long as the handle is.
// The handle is not tested and must not be null.
char* DbTablePath(TableHandle* h) { return h->path; }
