// Excel files (BIFF worksheets, plain or in the Book stream of a compound file) opened
// as tables, the names-row question answered with its preset choice; every record and
// long text is read, and the file must be as it was.
#include <cstring>

#include "harness.h"
#include "tablefuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLayer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::FreshTableDir() + "/T.XLS";
  fuzz::WriteFile(path, data, size);
  OpenTableInfo info{};
  if (TableHandle* h = fuzz::OpenForeign(path, 5, &info)) {
    fuzz::ReadAll(h, size + 1, true);
    DbCloseTable(h);
  }
  const std::string after = fuzz::ReadFile(path);
  FUZZ_CHECK(after.size() == size && (size == 0 || std::memcmp(after.data(), data, size) == 0));
  return 0;
}
