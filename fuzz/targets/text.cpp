// Text tables: the first input byte picks the type and its options, the rest is the
// file. Delimited text with a delimiter of ',', ';', tab or '|', a header line or none,
// ANSI or OEM text; or fixed-length text with the layout proposed from its first line,
// as the layer's callers make one. Every record and long text is read.
#include "foreign/foreignopts.h"
#include "harness.h"
#include "tablefuzz.h"
#include "win/memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLayer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t how = data[0];
  const std::string path = fuzz::FreshTableDir() + "/T.TXT";
  fuzz::WriteFile(path, data + 1, size - 1);
  // No record is shorter than a line end.
  const size_t limit = size + 1;
  OpenTableInfo info{};
  if (how & 0x80) {
    if (TxtProposeFixedLayout(path.c_str(), &info) != 0) return 0;
    const FixedTextOptions proposed = GetFixedOptions(info);
    FixedTextOptions o = proposed;
    o.oem = how & 1;
    SetFixedOptions(&info, o);
    if (TableHandle* h = fuzz::OpenForeign(path, 13, &info)) {
      fuzz::ReadAll(h, limit, true);
      DbCloseTable(h);
    }
    GlobalFree(proposed.columns);
    return 0;
  }
  static const char kDelimiters[] = {',', ';', '\t', '|'};
  SetDelimitedOptions(&info, DelimitedTextOptions{kDelimiters[how & 3], (how & 4) != 0, (how & 8) != 0});
  if (TableHandle* h = fuzz::OpenForeign(path, 4, &info)) {
    fuzz::ReadAll(h, limit, true);
    DbCloseTable(h);
  }
  return 0;
}
