// A server driver library for the stored-query tests ("Fake SQL", type id 310). Its
// selects serve made-up rows with record ids; it logs every call to the file that
// DBQTEST_LOG names, the password as its length only.
//
// Logins: server "zero" answers success without a connection; "refuse" fails with -5009;
// every other login gets connection 42. A statement "SELECT rows=N width=W" gives N rows
// (default 3) of: record id 1000 + i (4 bytes), ID number, NAME text(W) "name-i",
// CITY text(W) "c-i", NOTE memo "note i" (null for odd i), DAY date 738000 + i.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbdriver.h"
#include "win/module.h"

namespace {

const VS_FIXEDFILEINFO kVersion = {0xFEEF04BDu, 0x00010000u, 0x00030000u, 0x00000001u,
                                   0x00030000u, 0, 0, 0, 0, 2, 0, 0, 0};
const WinModuleDescriptor kModule = {"DBQTEST", nullptr, 0, nullptr, 0, nullptr, 0, &kVersion};

// The file is opened and closed for each line, so the text is on disk when the driver returns and
// the test can delete the log between calls. Without the variable nothing is logged.
void Log(const std::string& what) {
  const char* path = std::getenv("DBQTEST_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", what.c_str());
    std::fclose(f);
  }
}

// The handle given to the caller is this object, so the other entry points cast it back to get at
// the position and the memo.
struct FakeSelect : TableHandle {
  FieldDesc f[5];
  // next counts the rows delivered so far, which is also the number of the latest row and the
  // figure logged at the close.
  int rows = 0, next = 0;
  // Holds the text of the latest even row alone, so a memo must be read before the next such row
  // is fetched.
  std::string memo;
};

FieldDesc Field(const char* name, int16_t type, uint16_t width, uint16_t offset) {
  FieldDesc d{};
  d.type = type;
  d.width = width;
  std::strcpy(d.name, name);
  d.valueOffset = offset;
  // A mark that depends on the column, so a test can tell whose value a copied field carries.
  d.privateWord = 0x5A00u + offset;
  return d;
}

}  // namespace

BRISLE_MODULE(kModule)

#define QDRV_EXPORT extern "C" __attribute__((visibility("default")))

QDRV_EXPORT int16_t DBInfo(uint8_t* record, HINSTANCE, HWND*, HWND*, uint16_t, uint16_t* number) {
  // A call without a record succeeds and leaves the count untouched.
  if (!record) return 0;
  const uint32_t id = 310;
  // The id and the name go to fixed byte offsets in the caller's record, 112 and 270.
  std::memcpy(record + 112, &id, 4);
  std::strcpy(reinterpret_cast<char*>(record + 270), "Fake SQL");
  *number = 1;
  return 0;
}

QDRV_EXPORT int16_t DBLogin(uint32_t, const char* server, const void* user, const void* password,
                       uint32_t, uint32_t* connection, void*, HINSTANCE) {
  const char* u = static_cast<const char*>(user);
  const char* p = static_cast<const char*>(password);
  // Logged before the server is looked at, so refused logins appear too. A null user or password
  // shows as "(none)", which differs from an empty one.
  Log(std::string("DBLogin server=") + server + " user=" + (u ? u : "(none)") +
      " password=" + (p ? std::to_string(std::strlen(p)) + " characters" : "(none)"));
  if (std::strcmp(server, "refuse") == 0) return DB_OPEN;
  *connection = std::strcmp(server, "zero") == 0 ? 0 : 42;
  return 0;
}

QDRV_EXPORT int16_t OpenCategory(uint32_t connection, void* name) {
  Log("OpenCategory " + std::to_string(connection) + " " + static_cast<const char*>(name));
  return 0;
}

QDRV_EXPORT int16_t OpenSelect(uint32_t connection, const char* text, TableHandle** out, void*, void*) {
  Log("OpenSelect " + std::to_string(connection) + " [" + text + "]");
  auto* s = new FakeSelect{};
  s->rows = 3;
  int width = 20;
  // atoi stops at the first character that is not a digit, so "rows=4    FROM x" gives 4.
  if (const char* r = std::strstr(text, "rows=")) s->rows = std::atoi(r + 5);
  if (const char* w = std::strstr(text, "width=")) width = std::atoi(w + 6);
  const uint16_t w = static_cast<uint16_t>(width);
  // The first 4 bytes of a record are its record id; the columns follow.
  uint16_t at = 4;
  s->f[0] = Field("ID", DB_FT_NUMBER, 5, at);
  // Each value has a null byte in front: a number takes 1 + 8, a text 1 + W + 1 for its
  // terminator, memo and date 1 + 4. With W = 20 the offsets are 4, 13, 35, 57 and 62, and the
  // record has 67 bytes.
  s->f[1] = Field("NAME", DB_FT_TEXT, w, at += 9);
  s->f[2] = Field("CITY", DB_FT_TEXT, w, at += w + 2);
  s->f[3] = Field("NOTE", DB_FT_MEMO, 10, at += w + 2);
  s->f[4] = Field("DAY", DB_FT_DATE, 8, at += 5);
  at += 5;
  for (int i = 0; i < 5; ++i) s->f[i].fieldNo = static_cast<int16_t>(i);
  s->fieldCount = 5;
  // Points into the object itself, so the object must stay where it was allocated.
  s->fields = s->f;
  s->valueRecordSize = at;
  s->recordIdSize = 4;
  std::strcpy(s->path, "Query");
  *out = s;
  return 0;
}

QDRV_EXPORT int16_t ReadSelect(TableHandle* h, void* values, uint16_t* end) {
  auto* s = static_cast<FakeSelect*>(h);
  // At the end the position is not advanced, so further calls report the end again and the logged
  // row count stays right.
  if (s->next >= s->rows) {
    *end = 1;
    return 0;
  }
  *end = 0;
  // Raised before use, so rows count from 1 and the record ids from 1001.
  const int i = ++s->next;
  auto* v = static_cast<uint8_t*>(values);
  // Clears every null byte as well, so a column is not null unless it is marked below.
  std::memset(v, 0, s->valueRecordSize);
  const uint32_t id = 1000u + static_cast<uint32_t>(i);
  std::memcpy(v, &id, 4);
  const double number = i;
  std::memcpy(v + s->f[0].valueOffset + 1, &number, 8);
  // The width plus one leaves room for the terminator; a longer text is cut to the column.
  std::snprintf(reinterpret_cast<char*>(v + s->f[1].valueOffset + 1), s->f[1].width + 1u,
                "name-%d", i);
  std::snprintf(reinterpret_cast<char*>(v + s->f[2].valueOffset + 1), s->f[2].width + 1u,
                "c-%d", i);
  if (i % 2 == 0) {
    s->memo = "note " + std::to_string(i);
    const uint32_t ref = 7;
    // The same reference serves every row, because the text belongs to the select's current
    // position.
    std::memcpy(v + s->f[3].valueOffset + 1, &ref, 4);
  } else {
    // 0x80 in the leading byte marks the value as null.
    v[s->f[3].valueOffset] = 0x80;
  }
  const uint32_t day = 738000u + static_cast<uint32_t>(i);
  std::memcpy(v + s->f[4].valueOffset + 1, &day, 4);
  return 0;
}

QDRV_EXPORT int16_t ReadMemo(TableHandle* h, uint32_t, uint16_t field, void* ref, uint32_t* position,
                        void* buffer, uint32_t* length, uint16_t, uint16_t) {
  auto* s = static_cast<FakeSelect*>(h);
  uint32_t r = 0;
  std::memcpy(&r, static_cast<uint8_t*>(ref) + 1, 4);
  // Accepts just the reference that ReadSelect hands out, for the memo column; this catches a
  // caller that passes the wrong field or bytes.
  if (field != 3 || r != 7) return DB_NO_MEMO;
  const uint32_t size = static_cast<uint32_t>(s->memo.size() + 1);
  // The parameter brings the size of the buffer and takes back the size needed, terminator
  // included: 7 for "note 2". If the room is too small the call still succeeds, with a length of 0
  // and nothing copied.
  const uint32_t room = *position;
  *position = size;
  *length = 0;
  if (size > room) return 0;
  std::memcpy(buffer, s->memo.c_str(), size);
  *length = size;
  return 0;
}

QDRV_EXPORT int16_t CloseSelect(TableHandle* h) {
  auto* s = static_cast<FakeSelect*>(h);
  // Logged before the delete, as the count is part of the object. The handle must not be used
  // after this call.
  Log("CloseSelect after " + std::to_string(s->next) + " rows");
  delete s;
  return 0;
}
