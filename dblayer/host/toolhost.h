// The program module of the layer's own tools, tests and benchmarks.
#pragma once

#include <cstddef>

#include "win/module.h"

// Registers the program module with what the layer needs of its host: the set-bit counts
// of the byte values (RCDATA 26996) that the expression library reads, the resources of
// the foreign table types (foreign/foreignres.h) and the layer's question dialog
// (core/hostres.h).
void DbToolRegisterProgram();
// Those resources, for a host module of a test's own (with a string table, say).
const WinResourceEntry* DbToolResources(size_t* count);
