// Driver libraries.
#include "core/registry.h"

int16_t DriverScan() { return 0; }
int16_t DriverLoad(uint16_t) { return DB_DRIVER_UNUSABLE; }
void DriversExit() {}
