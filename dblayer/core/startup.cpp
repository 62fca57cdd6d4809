// Layer start-up and shut-down, and the loading of a type's driver on first use.
#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "core/registry.h"
#include "engine/dbf.h"
#include "win/module.h"

namespace {
HINSTANCE g_instance = nullptr;
}  // namespace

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
  g_instance = instance;
  int16_t rc = RegisterBuiltinTypes();
  if (rc == 0) rc = DriverScan();
  if (rc == 0) rc = RegisterFileTypes();
  if (rc != 0) {
    // A failed start undoes everything it built, the drivers it started included.
    DbLayerExit();
    return rc;
  }
  if (registry) *registry = Registry().data();
  if (typeCount) *typeCount = RegistryCount();
  return 0;
}

int16_t DbLayerExit() {
  if (RegistryCount() == 0) return 0;
  // The open-file table exists from the built-in registration on, whether the engine was
  // used or not, and goes with the layer.
  DbfExitDB(g_instance);
  DriversExit();
  RegistryFree();
  return 0;
}
