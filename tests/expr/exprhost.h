// A host module for the expression library's tests: the resources a program gives the
// library (bit counts 26996, true and false words 416 and 417), and the locale the
// database layer fills in with WIN.INI's defaults.
#pragma once

#include <windows.h>

#include "talwexpr.h"

// Registers the test program as the host module (with or without its resources), runs
// EXPRINIT with flag 1 and fills the default locale. Returns the environment, or null
// when EXPRINIT failed (result in *rc).
ExprEnv* InitExprHost(bool withResources = true, int16_t* rc = nullptr);

// The default locale of WIN.INI [intl] without entries: m/d/yy, 12-hour clock, "." and ",".
void FillDefaultLocale(ExprEnv& env);
