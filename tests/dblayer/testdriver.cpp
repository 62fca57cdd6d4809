// A driver library for the tests of the driver scan: two table types (300 and 301), a few
// entries, and a log of every call in the file that DBXTEST_LOG names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbdriver.h"
#include "win/module.h"

namespace {

const VS_FIXEDFILEINFO kVersion = {0xFEEF04BDu, 0x00010000u, 0x00030000u, 0x00000007u,
                                   0x00030000u, 0, 0, 0, 0, 2, 0, 0, 0};
const WinModuleDescriptor kModule = {"DBXTEST", nullptr, 0, nullptr, 0, nullptr, 0, &kVersion};

void Log(const char* what) {
  const char* path = std::getenv("DBXTEST_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}

}  // namespace

BRISLE_MODULE(kModule)

extern "C" __attribute__((visibility("default"))) int16_t DBInfo(uint8_t* record, HINSTANCE,
                                                                 HWND*, HWND*, uint16_t,
                                                                 uint16_t* number) {
  if (!record) {
    Log("DBInfo");
    return 0;
  }
  char line[32];
  std::snprintf(line, sizeof line, "DBInfo %u", *number);
  Log(line);
  const uint16_t which = *number;
  // Type id at 112, display name at 270, inline extension at 338.
  const uint32_t id = 299 + which;
  std::memcpy(record + 112, &id, 4);
  std::snprintf(reinterpret_cast<char*>(record + 270), 64, "Test type %u", which);
  std::memcpy(record + 338, "tst", 4);
  if (which == 1) *number = 2;
  return 0;
}

extern "C" __attribute__((visibility("default"))) int16_t InitDB(FARPROC services) {
  Log(services ? "InitDB" : "InitDB without services");
  return 0;
}

extern "C" __attribute__((visibility("default"))) int16_t ExitDB(HINSTANCE) {
  Log("ExitDB");
  return 0;
}

extern "C" __attribute__((visibility("default"))) int16_t OpenTable(uint32_t typeId, const char*,
                                                                    TableHandle**, OpenTableInfo*,
                                                                    HINSTANCE) {
  char line[32];
  std::snprintf(line, sizeof line, "OpenTable %u", typeId);
  Log(line);
  return DB_FOREIGN_READ;
}
