// The program module of the layer's own tools, tests and benchmarks.
#include "toolhost.h"

#include <cstdint>

#include "core/hostres.h"
#include "foreign/foreignres.h"
#include "win/module.h"

namespace {

// The constructor fills the table once by counting set bits; count[0xB0], binary 10110000, becomes
// 3.
struct BitCounts {
  uint8_t count[256];
  BitCounts() {
    for (int i = 0; i < 256; ++i) count[i] = static_cast<uint8_t>(__builtin_popcount(i));
  }
};
const BitCounts kBitCounts;
// The first entry points into kBitCounts without copying it, so that table must live as long as
// this list.
const WinResourceEntry kResources[] = {
    {RT_RCDATA, MAKEINTRESOURCE(26996), kBitCounts.count, sizeof kBitCounts.count},
    BRISLE_FOREIGN_RESOURCES,
    BRISLE_DBHOST_RESOURCES,
};
const WinModuleDescriptor kProgram = {"DBTOOL", nullptr, 0, kResources,
                                      sizeof kResources / sizeof kResources[0], nullptr, 0};

}  // namespace

void DbToolRegisterProgram() { WinSetProgramModule(&kProgram); }

// count must not be null and receives entries, not bytes; the array is static, so callers never
// free it.
const WinResourceEntry* DbToolResources(size_t* count) {
  *count = sizeof kResources / sizeof kResources[0];
  return kResources;
}
