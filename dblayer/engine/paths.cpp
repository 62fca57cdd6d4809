// Path parts, unique and temporary file names, and finding an open table by its file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/dos.h"
#include "core/text.h"
#include "table.h"
#include "win/kernel.h"


namespace {

constexpr size_t kPathMax = 144;

bool SameFile(const char* a, const char* b) {
  struct stat sa{}, sb{};
  if (stat(LayerHostPath(a).c_str(), &sa) != 0 || stat(LayerHostPath(b).c_str(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// True when a file of another table with the base name of path is still there (a memo,
// index or old index file): another program may be deleting that table, .DBF first.
bool CompanionLeft(const char* path) {
  for (const char* ext : {".DBT", ".FPT", ".ADX", ".OYZ", ".MDX", ".INF"}) {
    char other[kPathMax + 8];
    SetFileExt(other, path, ext);
    struct stat st{};
    if (stat(LayerHostPath(other).c_str(), &st) == 0) return true;
  }
  return false;
}

// Tries names made by make(number) from start on, creating each new file exclusively; a
// taken name is skipped, a name is never reused. With companions, a name whose other
// table files are still there is given back and skipped too. 0 and the name in path, or
// a code.
template <class Make>
int16_t CreateUnique(char* path, uint16_t start, Make make, bool companions = false) {
  uint16_t number = start;
  do {
    make(number);
    int16_t h = -1;
    uint16_t rc = DosCreateNewFile(path, &h);
    if (rc == 0) {
      DosCloseFile(h);
      if (!companions || !CompanionLeft(path)) return 0;
      DosDeleteFile(path);
    } else if (rc == DOSERR_TOO_MANY_OPEN) {
      return DB_TOO_MANY_OPEN;
    } else if (rc != DOSERR_EXISTS) {
      return DB_CREATE;
    }
    ++number;
  } while (number != start);
  return DB_CREATE;
}

}  // namespace

const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == ':' || *p == '/') name = p + 1;
  return name;
}

uint16_t FileBaseName(char* out, const char* path) {
  const char* name = FileNamePart(path);
  size_t n = std::strcspn(name, ".");
  std::memcpy(out, name, n);
  out[n] = 0;
  return static_cast<uint16_t>(n);
}

void SetFileExt(char* out, const char* path, const char* ext) {
  char buf[kPathMax + 8];
  std::snprintf(buf, sizeof buf, "%s", path);
  char* name = const_cast<char*>(FileNamePart(buf));
  char* dot = std::strchr(name, '.');
  size_t keep = dot ? static_cast<size_t>(dot - buf) : std::strlen(buf);
  size_t el = std::strlen(ext);
  if (keep + el > kPathMax) el = kPathMax > keep ? kPathMax - keep : 0;
  std::memcpy(buf + keep, ext, el);
  buf[keep + el] = 0;
  std::strcpy(out, buf);
}

char PathDriveLetter(const char* path) {
  if (path[0] && path[1] == ':') return DbUpperChar(path[0]);
  return static_cast<char>('A' + Int21GetDrive());
}

int16_t MakeUniqueFile(char* path, const char* prefix, const char* ext) {
  uint16_t dt[4];
  DosGetDateTime(dt);
  const uint16_t hours = dt[2] >> 8, minutes = dt[2] & 0xFF;
  const uint16_t seconds = dt[3] >> 8, hundredths = dt[3] & 0xFF;
  const uint16_t start =
      static_cast<uint16_t>(minutes * 29 + hours + seconds * 3 + hundredths * 113);
  char* name = const_cast<char*>(FileNamePart(path));
  const size_t dirLength = static_cast<size_t>(name - path);
  if (dirLength + std::strlen(prefix) + std::strlen(ext) + 6 > kPathMax) return DB_CREATE;
  return CreateUnique(path, start, [&](uint16_t n) {
    std::snprintf(name, kPathMax + 1 - dirLength, "%s%X.%s", prefix, n, ext);
  });
}

int16_t MakeTempTableName(char* out) {
  // The private temporary directory of this user: no other user can place a name there.
  const char* dir = WinTempDirectory();
  if (!dir[0] || std::strlen(dir) + 14 > kPathMax) return DB_CREATE;
  const uint16_t start = static_cast<uint16_t>(DosTimeHundredths());
  // Temporary tables of this user's other programs share the directory: a name is free
  // only when none of its table's files is left.
  return CreateUnique(
      out, start, [&](uint16_t n) { std::snprintf(out, kPathMax + 1, "%s/~mar%04X.DBF", dir, n); }, true);
}

int16_t DbfSameFileProbe(const char* a, const char* b, int16_t* same) {
  char na[kPathMax + 1], nb[kPathMax + 1];
  FileBaseName(na, a);
  FileBaseName(nb, b);
  *same = 0;
  if (!DbNamesEqual(na, nb)) return 0;
  char pa[kPathMax + 8], pb[kPathMax + 8];
  SetFileExt(pa, a, ".DBF");
  SetFileExt(pb, b, ".DBF");
  *same = SameFile(pa, pb) ? 1 : 0;
  return 0;
}

DbfTable* DbfFindOpenTable(const char* path) {
  char p[kPathMax + 8];
  SetFileExt(p, path, ".DBF");
  // The path an open table was opened by names its file: a file held open cannot be
  // renamed, replaced or deleted under the sharing rules. Only another spelling of the
  // path needs the file system to tell.
  for (DbfTable* t = Engine().openList; t; t = t->nextOpen) {
    char q[kPathMax + 8];
    SetFileExt(q, t->path, ".DBF");
    if (std::strcmp(p, q) == 0) return t;
  }
  struct stat st{};
  if (stat(LayerHostPath(p).c_str(), &st) != 0) return nullptr;
  for (DbfTable* t = Engine().openList; t; t = t->nextOpen) {
    struct stat ts{};
    bool ok = stat(LayerHostPath(t->path).c_str(), &ts) == 0;
    if (ok && ts.st_dev == st.st_dev && ts.st_ino == st.st_ino) return t;
  }
  return nullptr;
}

uint16_t SwapBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t SwapBytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
