// The program module of the layer's own tools, tests and benchmarks.
#pragma once

// Registers the program module with what the layer needs of its host: the set-bit counts
// of the byte values (RCDATA 26996) that the expression library reads, and the resources
// of the foreign table types (foreign/foreignres.h).
void DbToolRegisterProgram();
