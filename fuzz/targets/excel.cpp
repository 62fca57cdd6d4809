// Excel files (BIFF worksheets, plain or in the Book stream of a compound file) opened
// as tables, the names-row question answered with its preset choice; every record and
// long text is read, and the file must be as it was.
#include "harness.h"
#include "tablefuzz.h"

// Leak stacks are unwound the slow way, so that they reach through the compound-file
// library, whose own leak on damaged files tests/lsan.supp names.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLayer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadSheet(5, "T.XLS", data, size);
  return 0;
}
