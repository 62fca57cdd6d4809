// An extension library for the engine's tests: it keeps a log of what the engine sends
// and of the calls of its routines, readable through TESTLOG while it is loaded; its WEP
// leaves a trace in the environment.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "helpengine/extension.h"
#include "win/module.h"

#define TEST_API extern "C" __attribute__((visibility("default")))

namespace {
std::string g_log;
LPFN_HELPAPI g_api = nullptr;
const WinModuleDescriptor kModule = {"HELPTESTEXT", nullptr, 0, nullptr, 0, nullptr, 0};
}  // namespace

BRISLE_MODULE(kModule)

TEST_API LONG LDLLHANDLER(WORD message, LPARAM param1, LPARAM) {
  g_log += "handler " + std::to_string(message) + ";";
  if (message == DW_WHATMSG) return DC_CALLBACKS;
  if (message == DW_CALLBACKS) {
    g_api = reinterpret_cast<LPFN_HELPAPI>(reinterpret_cast<FARPROC*>(param1)[HELP_CALLBACK_API]);
    return 1;
  }
  return 0;
}

TEST_API WORD TESTROUTINE(HWND window, LPCSTR file, DWORD topic, int32_t big, int16_t small, WORD word) {
  char line[512];
  std::snprintf(line, sizeof line, "routine %s %s %u %d %d %u;", window ? "window" : "none", file, topic, big, small,
                word);
  g_log += line;
  return 7;
}

// Shows a topic through the engine's API callback.
TEST_API void TESTJUMP(DWORD context, LPCSTR file) {
  if (g_api) g_api(file, HELP_CONTEXT, context);
}

TEST_API const char* TESTLOG() { return g_log.c_str(); }

// The log starts again with the next load (the library may stay mapped in between).
TEST_API int16_t WEP(int16_t) {
  g_log.clear();
  g_api = nullptr;
  setenv("HELPTESTEXT_WEP", "1", 1);
  return 1;
}
