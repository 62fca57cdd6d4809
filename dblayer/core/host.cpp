// Messages, the retry question, settings and memory of the layer.
#include "host.h"

#include <cstdarg>
#include <cstdlib>

#include "core/registry.h"
#include "win/module.h"
#include "win/profile.h"
#include "win/text.h"
#include "win/user.h"

int16_t DbMessageBox(uint16_t id, uint16_t /*style*/, ...) {
  HINSTANCE inst = LayerInstance();
  // A box needs both its text and the caption; this system's string table holds neither
  // for the layer's boxes, so nothing is shown and the answer is Cancel.
  if (!WinFindString(inst, id) || !WinFindString(inst, 32768)) return DB_IDCANCEL;
  // No box can be shown by the layer itself: the answer stays Cancel.
  return DB_IDCANCEL;
}

namespace {
HWND g_frameWindow = nullptr;  // the program's frame window, set at its start
}  // namespace

void DbSetFrameWindow(HWND frame) { g_frameWindow = frame; }

HWND DbOwnerWindow() {
  HWND active = GetActiveWindow();
  return active ? active : g_frameWindow;
}

int16_t DbAskRetry(const char* path) {
  const char* name = path;
  for (const char* p = path; p && *p; ++p)
    if (*p == '\\' || *p == ':' || *p == '/') name = p + 1;
  return DbMessageBox(55555, 0x0005 | 0x0020 | 0x0100, name) == DB_IDRETRY ? 1 : 0;
}

int16_t GetCfgInt(uint16_t, uint16_t, int16_t) { return -1; }

int16_t GetCfgString(uint16_t section, uint16_t key, const char* defaultValue, char* buffer,
                     uint16_t size) {
  char sectionName[80] = {}, keyName[33] = {};
  HINSTANCE inst = LayerInstance();
  if (LoadString(inst, section, sectionName, sizeof sectionName) == 0 ||
      LoadString(inst, key, keyName, sizeof keyName) == 0) {
    lstrcpyn(buffer, defaultValue, size);
    return static_cast<int16_t>(lstrlen(buffer));
  }
  return static_cast<int16_t>(
      GetPrivateProfileString(sectionName, keyName, defaultValue, buffer, size, "korvane.ini"));
}

namespace {
// A block carries its size in front of the address handed out, so that DbRealloc can
// grow it from the address alone.
constexpr size_t kHead = 16;
}  // namespace

void* DbAlloc(uint32_t n) {
  auto* p = static_cast<uint8_t*>(std::calloc(1, kHead + n));
  if (!p) return nullptr;
  *reinterpret_cast<uint32_t*>(p) = n;
  return p + kHead;
}

int16_t DbFree(void* p) {
  if (p) std::free(static_cast<uint8_t*>(p) - kHead);
  return 0;
}

void* DbLocalAlloc(uint16_t n) {
  auto* p = static_cast<uint8_t*>(std::malloc(kHead + n));
  if (!p) return nullptr;
  *reinterpret_cast<uint32_t*>(p) = n;
  return p + kHead;
}

int16_t DbLocalFree(void* p) { return DbFree(p); }

int16_t DbRealloc(void** p, uint32_t n) {
  if (n == 0) {
    DbFree(*p);
    *p = nullptr;
    return 0;
  }
  if (!*p) {
    *p = DbAlloc(n);
    return *p ? 0 : DB_NO_MEMORY;
  }
  auto* base = static_cast<uint8_t*>(*p) - kHead;
  auto* grown = static_cast<uint8_t*>(std::realloc(base, kHead + n));
  if (!grown) return DB_NO_MEMORY;
  *reinterpret_cast<uint32_t*>(grown) = n;
  *p = grown + kHead;
  return 0;
}
