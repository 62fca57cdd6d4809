// The stored-query type's registry record and its .QRY files: finding and opening one,
// reading its header (the key lines), logging in, reading the statement, and running it
// into a snapshot (queryselect.cpp). The file format is described in query.h.
#include <cstring>
#include <strings.h>

#include "core/dos.h"
#include "core/registry.h"
#include "core/le.h"
#include "engine/table.h"
#include "foreign.h"
#include "query.h"
#include "win/module.h"
#include "win/text.h"

namespace {

constexpr uint16_t kReaderBuffer = 512;
constexpr size_t kKeyMax = 19;
constexpr size_t kValueMax = 254;

// Reads a .QRY file byte by byte through a 512-byte buffer, from a file or from memory.
class QryReader {
 public:
  // Fills up to n bytes: 0 and *got (0 at the end), or a failure.
  using Fill = int16_t (*)(void* source, uint8_t* buffer, uint16_t n, uint16_t* got);
  QryReader(Fill fill, void* source) : fill_(fill), source_(source) {}
  QryReader(const QryReader&) = delete;
  QryReader& operator=(const QryReader&) = delete;
  // The buffer held header lines, the password among them.
  ~QryReader() { explicit_bzero(buffer_, sizeof buffer_); }

  // The next byte, -1 at the end, -2 when reading failed.
  int Get() {
    if (next_ == filled_) {
      if (failed_) return -2;
      uint16_t got = 0;
      if (fill_(source_, buffer_, kReaderBuffer, &got) != 0) {
        failed_ = true;
        return -2;
      }
      start_ += filled_;
      next_ = 0;
      filled_ = got;
      if (got == 0) return -1;
    }
    return buffer_[next_++];
  }
  // The file position of the byte that Get returned last.
  uint32_t LastPosition() const { return start_ + next_ - 1; }

 private:
  Fill fill_;
  void* source_;
  uint8_t buffer_[kReaderBuffer] = {};
  uint16_t filled_ = 0, next_ = 0;
  uint32_t start_ = 0;  // file position of buffer_[0]
  bool failed_ = false;
};

bool IsAlnum(int c) { return c >= 0 && IsCharAlphaNumeric(static_cast<char>(c)); }

enum class Line { kKey, kSelect, kFailed };

// Reads one key line: the key, the value and the rest of the line. kSelect when the key is
// SELECT (*selectAt its position); kFailed at the end of the file or a read failure.
Line QryReadKeyValue(QryReader& in, char* key, char* value, uint32_t* selectAt) {
  int c;
  do {
    c = in.Get();
    if (c < 0) return Line::kFailed;
  } while (!IsAlnum(c));
  const uint32_t keyAt = in.LastPosition();
  size_t n = 0;
  while (IsAlnum(c)) {
    if (n < kKeyMax) key[n++] = static_cast<char>(c);
    c = in.Get();
  }
  key[n] = 0;
  if (strcasecmp(key, "SELECT") == 0) {
    *selectAt = keyAt;
    return Line::kSelect;
  }
  // The equals sign, blanks and other punctuation lead to the value; a line that ends
  // there has an empty value.
  while (c >= 0 && !IsAlnum(c) && c != '"' && c != '\n' && c != '\r') c = in.Get();
  if (c < 0) return Line::kFailed;
  const bool quoted = c == '"';
  if (quoted) c = in.Get();
  n = 0;
  // A byte below 32 ends a value; a value holds at most 254 characters.
  while (c >= 32 && !(quoted && c == '"') && n < kValueMax) {
    value[n++] = static_cast<char>(c);
    c = in.Get();
  }
  if (!quoted)
    while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t')) --n;
  value[n] = 0;
  // The rest of the line.
  while (c != '\n' && c != '\r') {
    if (c < 0) return Line::kFailed;
    c = in.Get();
  }
  return Line::kKey;
}

void Keep(char* out, size_t size, const char* value) {
  std::strncpy(out, value, size - 1);
  out[size - 1] = 0;
}

bool KeyIs(const char* key, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (strcasecmp(key, name) == 0) return true;
  return false;
}

int16_t ParseHeader(QryReader& in, const QryTypeLookup& lookup, QryHeader* h, uint32_t* selectAt) {
  h->type = -1;
  bool typeGiven = false;
  char key[kKeyMax + 1];
  char value[kValueMax + 1];
  int16_t rc = 0;
  for (;;) {
    const Line line = QryReadKeyValue(in, key, value, selectAt);
    if (line == Line::kFailed) {
      rc = QRY_NO_SELECT;
      break;
    }
    if (line == Line::kSelect) {
      rc = typeGiven ? 0 : QRY_TYPE_MISSING;
      break;
    }
    if (KeyIs(key, {"TYPE"})) {
      typeGiven = true;
      h->type = lookup(value);
      if (h->type < 0) {
        rc = QRY_NO_TYPE;
        break;
      }
    } else if (KeyIs(key, {"NETTYPE"})) {
      h->netType = value[0];
    } else if (KeyIs(key, {"SERVER", "PATH", "CONNECT", "CONNECTION"})) {
      Keep(h->server, sizeof h->server, value);
    } else if (KeyIs(key, {"USER", "USERNAME"})) {
      Keep(h->user, sizeof h->user, value);
      h->userGiven = true;
    } else if (KeyIs(key, {"PASS", "PWD", "PASSWORD"})) {
      Keep(h->password, sizeof h->password, value);
      h->passwordGiven = true;
    } else if (KeyIs(key, {"DATABASE"})) {
      Keep(h->database, sizeof h->database, value);
      h->databaseGiven = true;
    }
  }
  explicit_bzero(value, sizeof value);
  return rc;
}

struct Memory {
  const uint8_t* data;
  size_t size, at;
};

int16_t FillFromMemory(void* source, uint8_t* buffer, uint16_t n, uint16_t* got) {
  auto* m = static_cast<Memory*>(source);
  const size_t take = std::min<size_t>(n, m->size - m->at);
  std::memcpy(buffer, m->data + m->at, take);
  m->at += take;
  *got = static_cast<uint16_t>(take);
  return 0;
}

int16_t FillFromFile(void* source, uint8_t* buffer, uint16_t n, uint16_t* got) {
  uint32_t read = 0;
  if (DosReadFile(*static_cast<int16_t*>(source), buffer, n, &read) != 0) return QRY_NO_SELECT;
  *got = static_cast<uint16_t>(read);
  return 0;
}

// Closes a DOS file handle when it goes out of scope.
struct FileCloser {
  int16_t handle = -1;
  FileCloser() = default;
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    if (handle >= 0) DosCloseFile(handle);
  }
};

int16_t OpenFailure(uint16_t dosError) {
  switch (dosError) {
    case DOSERR_TOO_MANY_OPEN: return DB_TOO_MANY_OPEN;
    case DOSERR_SHARING: return DB_IN_USE;
    default: return DB_OPEN;
  }
}

// Finds the .QRY file of path and opens it for reading, shared with everybody: 0, *size
// from the directory and *file, or -1001 (not found), -5015, -5000, -5009.
int16_t QryFindAndOpen(const char* path, uint32_t* size, int16_t* file) {
  uint8_t find[DOS_FIND_RECORD];
  if (DosFindFirst(path, 0x27, find) != 0) return DB_NOT_FOUND;
  *size = LeGet32(find + DOS_FIND_SIZE);
  char qry[145];
  SetFileExt(qry, path, ".QRY");
  const uint16_t err = DosOpenFile(qry, DOS_READ | DOS_DENY_NONE, file);
  if (err == 0) return 0;
  *file = -1;
  return OpenFailure(err);
}

// The header of the open file: the type, the login and the database. 0 or the first
// failure; *selectAt the position of SELECT.
int16_t QryParseHeader(int16_t file, uint32_t* connection, int16_t* type, uint32_t* selectAt) {
  QryReader in(FillFromFile, &file);
  QryHeader h;
  int16_t rc = ParseHeader(in, QryFindType, &h, selectAt);
  *type = h.type;
  if (rc != 0) return rc;
  QryApplyNetType(&h);
  rc = QryLogin(connection, static_cast<uint16_t>(h.type), h.server, h.user, h.userGiven,
                h.password, h.passwordGiven);
  if (rc == 0 && h.databaseGiven)
    rc = DbOpenCategory(static_cast<uint16_t>(h.type), *connection, h.database);
  return rc;
}

}  // namespace

QryHeader::~QryHeader() { explicit_bzero(password, sizeof password); }

int16_t QryFindType(const char* displayName) {
  for (uint16_t i = 0; i < RegistryCount(); ++i)
    if (lstrcmpi(reinterpret_cast<const char*>(Registry()[i].image + CR_DISPLAY_NAME), displayName) == 0)
      return static_cast<int16_t>(i);
  return -1;
}

int16_t QryParseHeaderBytes(const uint8_t* data, size_t size, const QryTypeLookup& lookup,
                            QryHeader* header, uint32_t* selectAt) {
  Memory m{data, size, 0};
  QryReader in(FillFromMemory, &m);
  return ParseHeader(in, lookup, header, selectAt);
}

void QryApplyNetType(QryHeader* h) {
  if (!h->netType) return;
  char prefixed[sizeof h->server];
  prefixed[0] = h->netType;
  prefixed[1] = ':';
  Keep(prefixed + 2, sizeof prefixed - 2, h->server);
  std::memcpy(h->server, prefixed, sizeof prefixed);
}

void QryStatementText(const uint8_t* data, size_t size, char* out) {
  size_t n = 0;
  for (; n < size && data[n] != 0; ++n) out[n] = data[n] < 32 ? ' ' : static_cast<char>(data[n]);
  out[n] = 0;
}

int16_t InitQueryType(CategoryRecord* r) {
  int16_t rc = InitDbase3Type(r);
  if (rc != 0) return rc;
  for (int block = 0; block < 8; ++block) r->SetWord(static_cast<uint16_t>(block * 14 + 6), 32);
  for (int w = 0; w < 3; ++w) r->SetWord(static_cast<uint16_t>(w * 2), -1);
  r->SetTypeId(10);
  r->SetText(CR_EXT_INLINE, 4, "qry");
  r->SetWord(226, 0);
  r->SetText(CR_DISPLAY_NAME, CR_DISPLAY_NAME_LEN, "Query");
  std::memset(r->image + CR_DESCRIPTION, 0, CR_DESCRIPTION_LEN);
  LoadString(LayerInstance(), 270, reinterpret_cast<char*>(r->image + CR_DESCRIPTION),
             CR_DESCRIPTION_LEN);
  std::free(r->thirdText);
  r->thirdText = nullptr;
  return 0;
}

int16_t QryOpenFile(const char* path, TableHandle** out, OpenTableInfo* info) {
  if (!path || !out || !info) return DB_BAD_ARG;
  uint32_t size = 0;
  FileCloser file;
  int16_t rc = QryFindAndOpen(path, &size, &file.handle);
  if (rc != 0) return rc;
  uint32_t connection = 0, selectAt = 0;
  int16_t type = -1;
  rc = QryParseHeader(file.handle, &connection, &type, &selectAt);
  if (rc != 0) return rc;
  // The rest of the file is the statement.
  const uint32_t length = size > selectAt ? size - selectAt : 0;
  const uint32_t room = length + 10;
  char small[128];
  char* text = room <= sizeof small ? small : static_cast<char*>(DbAlloc(room));
  if (!text) return DB_NO_MEMORY;
  uint32_t got = 0, pos = 0;
  if (DosSeekFile(file.handle, selectAt, &pos) != 0 || pos != selectAt ||
      DosReadFile(file.handle, text, length, &got) != 0) {
    if (text != small) DbFree(text);
    return QRY_READ;
  }
  DosCloseFile(file.handle);
  file.handle = -1;
  QryStatementText(reinterpret_cast<const uint8_t*>(text), got, text);
  rc = QryRunSelect(static_cast<uint16_t>(type), connection, out, text, info, nullptr, 0, 0, -1, 0, 0);
  if (text != small) DbFree(text);
  return rc;
}

int16_t QryCopyFile(const char* path, const char* newName) {
  uint32_t size = 0;
  FileCloser in;
  int16_t rc = QryFindAndOpen(path, &size, &in.handle);
  if (rc != 0) return rc;
  char target[145];
  SetFileExt(target, newName, ".QRY");
  FileCloser out;
  if (DosCreateFile(target, &out.handle) != 0) {
    out.handle = -1;
    return DB_CREATE;
  }
  uint8_t block[4096];
  for (;;) {
    uint32_t got = 0, put = 0;
    if (DosReadFile(in.handle, block, sizeof block, &got) != 0 ||
        (got > 0 && (DosWriteFile(out.handle, block, got, &put) != 0 || put != got))) {
      DosCloseFile(out.handle);
      out.handle = -1;
      DosDeleteFile(target);
      return DB_CREATE;
    }
    if (got == 0) return 0;
  }
}
