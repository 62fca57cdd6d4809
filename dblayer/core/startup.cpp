// Layer start-up and shut-down, and the loading of a type's driver on first use.
#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "core/intl.h"
#include "talwexpr.h"
#include "core/registry.h"
#include "engine/dbf.h"
#include "foreign/query.h"
#include "win/module.h"

namespace {
HINSTANCE g_instance = nullptr;
ExprEnv* g_exprEnv = nullptr;  // the expression library's environment, from EXPRINIT

// The layer's answers to the expression library's questions about records and fields.
int16_t IsLastRecordHook(ExprContext) { return 0; }
int16_t FieldCheckHook(uint16_t, uint32_t, uint16_t*) { return 0; }
const uint8_t* DerivedFieldCodeHook(uint32_t) { return nullptr; }
}  // namespace

ExprEnv* LayerExprEnv() { return g_exprEnv; }

HINSTANCE LayerInstance() { return g_instance; }

int16_t LoadTypeDriver(uint16_t type) {
  if (type >= RegistryCount()) return DB_NO_ENTRY;
  CategoryRecord& r = Registry()[type];
  if (type < 4) {
    r.SetEntryIndex(ENTRY_BUILTIN);
    r.SetWord(CR_MODULE, -1);
    r.SetWord(CR_USE_COUNT, 0);
    return 0;
  }
  return DriverLoad(type);
}

int16_t DbLayerInit(HINSTANCE instance, CategoryRecord** registry, uint16_t* typeCount) {
  if (RegistryCount() != 0) DbLayerExit();
  // No instance given: the program's own module holds the layer.
  g_instance = instance ? instance : GetModuleHandle(nullptr);
  if (FindProgramDirectory() != 0) return DB_DOS;
  int16_t rc = RegisterBuiltinTypes();
  if (rc == 0) rc = DriverScan();
  if (rc == 0) rc = RegisterFileTypes();
  bool exprStarted = false;
  if (rc == 0) {
    ExprHostHooks* hooks = nullptr;
    rc = EXPRINIT(g_instance, &g_exprEnv, &hooks, 1);
    exprStarted = rc == 0;
    if (hooks) {
      hooks->lastRecord = IsLastRecordHook;
      hooks->fieldCheck = FieldCheckHook;
      hooks->derivedCode = DerivedFieldCodeHook;
    }
  }
  if (rc == 0 && LoadIntlSettings(g_exprEnv) != 1) rc = -1;
  if (rc != 0) {
    if (exprStarted) EXPREXIT();
    // A failed start undoes everything it built, the drivers it started included.
    DbLayerExit();
    return rc;
  }
  if (registry) *registry = Registry().data();
  if (typeCount) *typeCount = RegistryCount();
  return 0;
}

int16_t DbLayerExit() {
  if (g_exprEnv) {
    EXPREXIT();
    g_exprEnv = nullptr;
  }
  FreeLocale();
  if (RegistryCount() == 0) return 0;
  // The open-file table exists from the built-in registration on, whether the engine was
  // used or not, and goes with the layer.
  DbfExitDB(g_instance);
  QryForgetLogins();  // their connections end with the drivers
  DriversExit();
  RegistryFree();
  return 0;
}
