// The engine's side of the index library (libtalwidx4.so), which keeps a table's .MDX
// files. Every routine works on the current table, refuses file names with another
// extension than .MDX before the library is called, and does nothing while the table has
// no .MDX file open (the count in the library's settings block is 0).
#include <cstring>
#include <string>
#include <vector>

#include "talwidx4.h"
#include "table.h"
#include "win/text.h"

namespace {

int16_t OpenCount(const DbfTable* t) {
  int16_t n = 0;
  if (t && t->idxSettings) std::memcpy(&n, t->idxSettings + kIdxSettingsOpenCount, 2);
  return n;
}

// A name whose file part has an extension must have .MDX; a name without one passes.
bool MdxExtension(const char* name) {
  const char* part = FileNamePart(name);
  const char* dot = std::strrchr(part, '.');
  return !dot || lstrcmpi(dot, ".MDX") == 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Names come from the table's stored list, which anyone who can write the data directory
// can change. Only names inside the table's directory are opened: a plain name, a
// relative path without "..", or a full path that begins with the table's directory.
bool InsideTableDirectory(const DbfTable* t, const char* name) {
  std::string n(name);
  for (size_t at = 0; at < n.size();) {
    size_t end = at;
    while (end < n.size() && !IsSeparator(n[end])) ++end;
    if (n.compare(at, end - at, "..") == 0) return false;
    at = end + 1;
  }
  const bool rooted = !n.empty() && (IsSeparator(n[0]) || n.find(':') != std::string::npos);
  if (!rooted) return true;
  const char* path = t->path;
  const size_t dirLength = static_cast<size_t>(FileNamePart(path) - path);
  if (dirLength == 0 || n.size() <= dirLength) return false;
  for (size_t i = 0; i < dirLength; ++i) {
    char a = n[i], b = path[i];
    if (IsSeparator(a) && IsSeparator(b)) continue;
    if (WinUpperChar(a) != WinUpperChar(b)) return false;
  }
  return true;
}

// The names of a list: nul-terminated names ended by an empty name.
std::vector<char*> ListNames(char* list) {
  std::vector<char*> names;
  if (list)
    for (char* p = list; *p; p += std::strlen(p) + 1) names.push_back(p);
  return names;
}

bool ListHas(const std::vector<char*>& names, const char* name) {
  for (const char* n : names)
    if (lstrcmpi(n, name) == 0) return true;
  return false;
}

}  // namespace

bool MdxFilesOpen(const DbfTable* t) { return OpenCount(t) != 0; }

int16_t MdxInit(FileHandleSlot* slots, uint16_t* count, uint32_t* useCounter,
                int16_t* restriction) {
  return DBIDXINIT4(slots, count, useCounter, restriction, &FileSlotClose);
}

int16_t MdxOpen(const char* name) {
  if (!name || !MdxExtension(name)) return DB_BAD_ARG;
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  if (!InsideTableDirectory(t, name)) return -1;
  return DBIDXOPEN4(t, name);
}

int16_t MdxClose(const char* name) {
  if (!name || !MdxExtension(name)) return DB_BAD_ARG;
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  return DBIDXCLOSE4(t, name);
}

int16_t MdxOpenListed(char* current, char* newList) {
  std::vector<char*> now = ListNames(current);
  std::vector<char*> wanted = ListNames(newList);
  if (newList)
    for (char* name : now)
      if (!ListHas(wanted, name)) MdxClose(name);
  int16_t failure = 0;
  for (char* name : newList ? wanted : now) {
    int16_t rc = MdxOpen(name);
    if (rc != 0) {
      name[0] = 1;  // the caller drops the name from the list it stores
      failure = rc;
    }
  }
  return failure;
}

int16_t MdxCloseAll() {
  DbfTable* t = Engine().current;
  if (OpenCount(t) == 0) return 0;
  int16_t rc = DBIDXCLOSEALL4(t);
  std::memset(t->idxSettings + kIdxSettingsOpenCount, 0, 2);
  return rc;
}

int16_t MdxWriteKeys(const uint8_t* oldRecord, const uint8_t* newRecord, uint32_t recno) {
  DbfTable* t = Engine().current;
  if (OpenCount(t) == 0) return 0;
  // The read region may already be held by the caller (an append holds it); only a lock
  // taken here is released here.
  bool took = false;
  if (t->shared) {
    const uint16_t before = t->lockState;
    int16_t rc = LockReadRegion(0);
    if (rc != 0) return rc;
    took = !(before & LOCKSTATE_READ) && (t->lockState & LOCKSTATE_READ);
  }
  int16_t rc = DBIDXWRITE4(t, oldRecord, newRecord, recno);
  if (took) UnlockReadRegion();
  return rc;
}

int16_t MdxReindex() {
  DbfTable* t = Engine().current;
  return OpenCount(t) == 0 ? 0 : DBIDXREINDEX4(t);
}

int16_t MdxFlush() {
  DbfTable* t = Engine().current;
  return OpenCount(t) == 0 ? 0 : DBIDXFLUSH4(t);
}
