// A small library bound by ordinal, with a string table of its own. Its start and exit
// routines leave their traces in the environment, which outlives the library.
#include <cstdlib>

#include "win/module.h"

namespace {

const WinStringEntry kStrings[] = {{1, "library string"}};

extern "C" int TESTSQUARE(int x) { return x * x; }

// Reads its own string through the platform of its host.
extern "C" int TESTOWNSTRINGLENGTH();

const WinOrdinalEntry kOrdinals[] = {
    {2, "TESTSQUARE", reinterpret_cast<FARPROC>(&TESTSQUARE)},
    {3, "TESTOWNSTRINGLENGTH", reinterpret_cast<FARPROC>(&TESTOWNSTRINGLENGTH)},
};

const VS_FIXEDFILEINFO kVersion = {0xFEEF04BD, 0x00010000, 0x00030000, 0x0005000A, 0x00030000, 0, 0x3F, 0, 0, 2, 0, 0, 0};

const WinModuleDescriptor kModule = {"WINTESTLIB", kStrings, 1, nullptr, 0, kOrdinals, 2, &kVersion};

}  // namespace

extern "C" int TESTOWNSTRINGLENGTH() {
  char buf[64];
  return LoadString(WinModuleInstance(&kModule), 1, buf, sizeof buf);
}

// Refuses to start while WINTESTLIB_REFUSE is set.
extern "C" __attribute__((visibility("default"))) int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  if (std::getenv("WINTESTLIB_REFUSE")) return 0;
  setenv("WINTESTLIB_STARTED", instance == WinModuleInstance(&kModule) ? "own" : "other", 1);
  return 1;
}

extern "C" __attribute__((visibility("default"))) int16_t WEP(int16_t exitType) {
  setenv("WINTESTLIB_WEP", exitType == 0 ? "free" : "exit", 1);
  return 1;
}

BRISLE_MODULE(kModule)
