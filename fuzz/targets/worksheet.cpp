// Worksheet files (WKS, WK1, WK3 with their sheets and ranges) opened as tables, the
// names-row and sheet questions answered with their preset choices; every record and
// long text is read, and the file must be as it was.
#include "harness.h"
#include "tablefuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLayer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadSheet(6, "T.WKS", data, size);
  return 0;
}
