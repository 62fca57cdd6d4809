// The engine's side of the companion index file (dblayer/index/adxfile.* owns its format):
// opening it for a table, the check that runs before index work, the steps of table open
// and create that involve it, the external .MDX list, and the public entries of the table
// options and the external list.
#include <cstring>
#include <vector>

#include "core/dos.h"
#include "core/host.h"
#include "core/text.h"
#include "dbf.h"
#include "index/adxfile.h"
#include "index/tags.h"
#include "table.h"

int16_t AdxOpen(DbfTable* t) {
  const bool wasOpen = t->indexSlot != -1;
  if (!wasOpen) AdxStateOf(t).noQuestions = t->mayCreateIndex ? 0 : 1;
  int16_t rc = AdxOpenCompanion(t);
  if (rc != 0 || wasOpen) return rc;
  // Outside shared mode nobody else changes the trees: a mark left set is a change that
  // was cut off. In shared mode the mark is looked at under the table lock (AdxSyncChecked).
  return t->shared ? 0 : AdxCheckTreeMark(t);
}

int16_t AdxClose(DbfTable* t) { return AdxCloseCompanion(t); }

int16_t AdxSyncChecked(DbfTable* t, bool keepLock, bool fullCheck) {
  int16_t rc = AdxOpen(t);
  if (rc != 0) return rc;
  bool locked = false;
  if (t->shared && !t->tableLockHeld) {
    if ((rc = LockTableRegion()) != 0) return rc;
    locked = true;
  }
  if (fullCheck) rc = AdxCheckLanguage(t);
  if (rc == 0 && t->shared) rc = AdxCheckTreeMark(t);
  if (rc == 0) rc = AdxRefresh(t);
  if (rc == 0 && fullCheck) rc = AdxCheckFields(t);
  if (locked && (rc != 0 || !keepLock)) UnlockTableRegion();
  return rc;
}

int16_t AdxSync(DbfTable* t) { return AdxSyncChecked(t, true, false); }

namespace {

// The stored external list with an empty name behind it, or an empty vector.
std::vector<char> StoredList(DbfTable* t) {
  uint16_t size = 0, needed = 0;
  if (AdxGetExtIdx(t, &size, &needed, nullptr) != 0) return {};
  std::vector<char> list(needed + 1u, 0);
  size = needed;
  if (AdxGetExtIdx(t, &size, &needed, list.data()) != 0 || size == 0) return {};
  return list;
}

}  // namespace

int16_t AdxTableOpened(DbfTable* t, OpenTableInfo* info) {
  int16_t rc = AdxOpen(t);
  if (rc == DB_NO_INDEX_FILE) {
    // Without a companion index the text is taken as stored in the DOS character set.
    for (uint16_t i = 0; i < t->fieldCount; ++i)
      DbOemToAnsi(t->fields[i].name, t->fields[i].name, std::strlen(t->fields[i].name));
    t->ansiText = 0;
    return 0;
  }
  if (rc != 0) return rc;
  int16_t ansi = 0;
  if ((rc = AdxGetOption(t, 1, &ansi)) != 0) return rc;
  t->ansiText = ansi;
  if ((rc = AdxCheckFields(t)) != 0) return rc;
  if (t->noCompanion) return 0;  // the fields changed and the companion is read-only
  if (t->indexReadOnly) {
    t->readOnly = 1;
    if (info) info->flags |= DB_OPEN_READONLY;
  }
  if ((rc = AdxLoadTags(t)) != 0) return rc;
  // Text keys sort by the language setting they were built with: another setting has them
  // rebuilt. In shared mode this waits for the check under the table lock of a writer.
  if (!t->shared && (rc = AdxCheckLanguage(t)) != 0) return rc;
  std::vector<char> list = StoredList(t);
  if (!list.empty() && list[0] != 0) MdxOpenListed(list.data(), nullptr);
  return 0;
}

int16_t AdxTableCreated(DbfTable* t) {
  if (t->indexFile == -1) return 0;
  int16_t rc = AdxSetOption(t, 1, t->ansiText);
  if (rc == 0) rc = AdxWriteFieldDefs(t, nullptr);
  return rc;
}

// Replaces the external list: the .MDX files of names no longer listed are closed, the new
// ones opened, and the names that could not be opened are left out of the stored list.
int16_t AdxSetExtIdx(DbfTable* t, uint16_t size, const char* list) {
  AdxHeader h;
  int16_t rc = AdxReadHeader(t, &h, ADX_HEADER_READ);
  if (rc != 0) return rc;
  if (size > h.listCapacity) return DB_INDEX_FILE_30;
  std::vector<char> now = StoredList(t);
  std::vector<char> wanted(size + 1u, 0);
  if (size) std::memcpy(wanted.data(), list, size);
  MdxOpenListed(now.empty() ? nullptr : now.data(), wanted.data());
  std::vector<char> kept;
  for (const char* p = wanted.data(); *p; p += std::strlen(p) + 1)
    if (*p != 1) kept.insert(kept.end(), p, p + std::strlen(p) + 1);
  if (!kept.empty() && AdxWriteAt(t->indexFile, h.listOffset, kept.data(), static_cast<uint32_t>(kept.size())) != 0)
    return ADX_HEADER_WRITE;
  h.listUsed = static_cast<uint16_t>(kept.size());
  return AdxWriteHeader(t, h);
}

// ----- public entries -----

namespace {
DbfTable* Current(TableHandle* h) {
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  return t;
}
}  // namespace

int16_t DbfSetTableOptions(TableHandle* h, uint16_t option, uint16_t a, uint16_t b) {
  if (!h) return DB_NO_CURRENT;
  DbfTable* t = Current(h);
  if (t->readOnly || t->indexReadOnly) return DB_READONLY;
  if (option != 1) return DB_BAD_ARG;
  const int16_t ansi = (a || b) ? 0 : 1;
  if (ansi == t->ansiText) return 0;
  int16_t rc = AdxOpen(t);
  if (rc != 0) return rc;
  const bool lock = t->shared && !t->tableLockHeld;
  if (lock && (rc = LockTableRegion()) != 0) return rc;
  rc = AdxSetOption(t, 1, ansi);
  // Text keys compare differently in the other character set.
  if (rc == 0) rc = AdxResetIndexes(t, nullptr);
  if (lock) UnlockTableRegion();
  return rc;
}

int16_t DbfGetTableOptions(TableHandle* h, uint16_t option, uint16_t* value) {
  if (!h) return DB_NO_CURRENT;
  DbfTable* t = Current(h);
  if (option != 1) return DB_BAD_ARG;
  int16_t rc = AdxOpen(t);
  if (rc == DB_NO_INDEX_FILE) {
    *value = 1;
    return 0;
  }
  if (rc != 0) return rc;
  int16_t ansi = 0;
  if ((rc = AdxGetOption(t, 1, &ansi)) != 0) return rc;
  t->ansiText = ansi;
  *value = ansi ? 0 : 1;
  return 0;
}

int16_t DbfGetExtIdx(TableHandle* h, uint16_t* size, uint16_t* needed, char* buffer) {
  if (!h || !size || !needed) return DB_BAD_ARG;
  DbfTable* t = Current(h);
  int16_t rc = AdxOpen(t);
  if (rc == DB_NO_INDEX_FILE) {
    *size = 0;
    *needed = 0;
    return 0;
  }
  if (rc != 0) return rc;
  return AdxGetExtIdx(t, size, needed, buffer);
}

int16_t DbfSetExtIdx(TableHandle* h, const char* list) {
  if (!h) return DB_NO_CURRENT;
  DbfTable* t = Current(h);
  if (t->readOnly || t->indexReadOnly) return DB_READONLY;
  int16_t rc = AdxOpen(t);
  if (rc != 0) return rc;
  uint32_t total = 0;
  if (list)
    for (const char* p = list; *p; p += std::strlen(p) + 1) total += static_cast<uint32_t>(std::strlen(p) + 1);
  if (total > 0xFFFF) return DB_INDEX_FILE_30;
  return AdxSetExtIdx(t, static_cast<uint16_t>(total), list);
}
