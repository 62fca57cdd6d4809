// dBASE tables (.DBF) through the public table interface: opened for reading, every
// record and memo value read, closed, and the file must be as it was; then opened as the
// monitor opens its tables, a record appended, read back, and counted after a reopen.
#include <cstring>

#include "harness.h"
#include "tablefuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLayer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = fuzz::FreshTableDir();
  const std::string path = dir + "/T.DBF";
  fuzz::WriteFile(path, data, size);
  // Every record takes at least one byte of the file.
  const size_t limit = size + 1;

  if (TableHandle* h = fuzz::OpenTable(path, DB_OPEN_READONLY)) {
    fuzz::ReadAll(h, limit, true);
    uint32_t count = 0;
    DbRecordCount(h, &count, 0);
    DbCloseTable(h);
    const std::string after = fuzz::ReadFile(path);
    FUZZ_CHECK(after.size() == size && (size == 0 || std::memcmp(after.data(), data, size) == 0));
  }

  TableHandle* h = fuzz::OpenTable(path, 0);
  if (!h) return 0;
  fuzz::ReadAll(h, limit, false);
  uint32_t before = 0;
  const bool counted = DbRecordCount(h, &before, 0) == 0;
  std::vector<uint8_t> rec = fuzz::BlankRecord(h);
  const bool added = DbInsertRecord(h, rec.data()) == 0;
  if (added) {
    const uint32_t n = DbValueRecno(rec.data());
    std::vector<uint8_t> back(h->valueRecordSize);
    uint16_t one = 1;
    FUZZ_CHECK(DbReadRecord(h, &one, &n, back.data(), 0) == 0 && one == 1 && DbValueRecno(back.data()) == n);
  }
  FUZZ_CHECK(DbCloseTable(h) == 0 || !added);
  // One record (at most 64 KB) more, never a hole behind the records the file held.
  FUZZ_CHECK(fuzz::FileSize(path) <= size + 65536);
  if (!added || !counted) return 0;
  h = fuzz::OpenTable(path, 0);
  FUZZ_CHECK(h != nullptr);
  uint32_t now = 0;
  FUZZ_CHECK(DbRecordCount(h, &now, 0) == 0 && now == before + 1);
  DbCloseTable(h);
  return 0;
}
