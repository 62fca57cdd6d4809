// The resources of the maps in the program's module: the Map Properties dialog (113) and
// the Manage Map dialog (114).
#pragma once

#include "windows.h"

extern const WinDialogTemplate kMapPropertiesTemplate;
extern const WinDialogTemplate kManageMapTemplate;
