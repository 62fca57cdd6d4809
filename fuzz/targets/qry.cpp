// Stored-query files: the header of a .QRY file read from its bytes, the NETTYPE prefix
// applied and the statement made into the one line the type runs.
#include <cstring>
#include <strings.h>
#include <vector>

#include "foreign/query.h"
#include "harness.h"

namespace {

int16_t Lookup(const char* name) { return strcasecmp(name, "ODBC") == 0 ? 5 : -1; }

template <size_t N>
bool Terminated(const char (&text)[N]) {
  return std::memchr(text, 0, N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QryHeader h;
  uint32_t at = 0;
  const int16_t rc = QryParseHeaderBytes(data, size, Lookup, &h, &at);
  if (rc != 0) {
    FUZZ_CHECK(rc == QRY_NO_SELECT || rc == QRY_TYPE_MISSING || rc == QRY_NO_TYPE);
    return 0;
  }
  FUZZ_CHECK(h.type == 5);
  FUZZ_CHECK(at <= size && size - at >= 6 && strncasecmp(reinterpret_cast<const char*>(data) + at, "SELECT", 6) == 0);
  FUZZ_CHECK(Terminated(h.server) && Terminated(h.user) && Terminated(h.password) && Terminated(h.database));
  QryApplyNetType(&h);
  FUZZ_CHECK(Terminated(h.server));
  std::vector<char> statement(size - at + 1);
  QryStatementText(data + at, size - at, statement.data());
  for (size_t i = 0; statement[i]; ++i) FUZZ_CHECK(static_cast<unsigned char>(statement[i]) >= 32);
  return 0;
}
