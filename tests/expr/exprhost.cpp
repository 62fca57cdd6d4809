/*
 * Registers the test program as a Windows module with a chosen set of resources, starts the
 * expression library on it and gives it a fixed locale. The bit-count table is computed first,
 * because the module's resource entry points at it, and the module must be registered before its
 * handle goes to EXPRINIT. The locale is written last, into the environment that EXPRINIT returns.
 */
#include "exprhost.h"

#include <cstring>

namespace {

uint8_t g_bitCounts[256];

const WinStringEntry kHostStrings[] = {{416, "Yes"}, {417, "No"}};
const WinResourceEntry kHostResources[] = {
    {RT_RCDATA, MAKEINTRESOURCE(26996), g_bitCounts, sizeof g_bitCounts},
};
const WinModuleDescriptor kHost = {"EXPRTEST", kHostStrings, 2, kHostResources, 1, nullptr, 0};
const WinModuleDescriptor kWordlessHost = {"EXPRTEST", nullptr, 0, kHostResources, 1, nullptr, 0};
const WinModuleDescriptor kBareHost = {"EXPRTEST", nullptr, 0, nullptr, 0, nullptr, 0};

}  // namespace

void FillDefaultLocale(ExprEnv& env) {
  env.thousandSep = ',';
  env.decimalSep = '.';
  env.listSep = ',';
  env.timeFormat = 0;
  env.timeSep = ':';
  strcpy(env.amText, "AM");
  strcpy(env.pmText, "PM");
  env.hourLeadingZero = 0;
  env.monthLeadingZero = 0;
  env.dayLeadingZero = 0;
  env.fourDigitYear = 0;
  env.dateOrder = 0;
  env.dateSep = '/';
  strcpy(env.currency, "$");
}

ExprEnv* InitExprHost(HostResources resources, int16_t* rc) {
  // Each byte value gets its number of set bits: 7 gives 3, 255 gives 8.
  for (int i = 0; i < 256; ++i) g_bitCounts[i] = static_cast<uint8_t>(__builtin_popcount(i));
  WinSetProgramModule(resources == HostResources::kAll         ? &kHost
                      : resources == HostResources::kNoStrings ? &kWordlessHost
                                                               : &kBareHost);
  ExprEnv* env = nullptr;
  ExprHostHooks* hooks = nullptr;
  int16_t r = EXPRINIT(GetModuleHandle(nullptr), &env, &hooks, 1);
  if (rc) *rc = r;
  if (r != 0) return nullptr;
  FillDefaultLocale(*env);
  return env;
}
