// A second library of the module tests, loaded beside the first.
#include "win/module.h"

namespace {

extern "C" int TESTCUBE(int x) { return x * x * x; }

const WinOrdinalEntry kOrdinals[] = {{2, "TESTCUBE", reinterpret_cast<FARPROC>(&TESTCUBE)}};
const WinModuleDescriptor kModule = {"WINTESTLIB2", nullptr, 0, nullptr, 0, kOrdinals, 1};

}  // namespace

BRISLE_MODULE(kModule)
