// The interface of a driver library: a shared library named db*.dll in the program
// directory that serves table types of its own. The layer loads it by its absolute path,
// binds its entries by their export names (C linkage), and calls:
//
//   DBInfo(record, owner, mainWindow, ownerWindow, flag, number)
//       record: null once right after loading, else the 534-byte image of a CategoryRecord
//       (pointer fields stay zero; an extension list must fit the 4-byte inline text).
//       *number holds the 1-based position of the type asked for; on the first call the
//       library sets it to the number of types it serves. 0 = success.
//   InitDB(services)   services is a DbDriverServicesProc; non-zero refuses the start.
//   ExitDB(owner)      at shut-down.
//   DBLogin(typeId, server, user, password, extra, connection, record, owner)
//                      the login of a stored query's server: the server text, the user and
//                      the password (null when not given); a non-zero handle goes to
//                      *connection, which the layer then passes to OpenCategory and
//                      OpenSelect. The library keeps no copy of the password.
//   the other entries  with the argument lists of the public Db<Entry> functions (the
//                      handle first; type-level entries as the dispatchers pass them).
//
// The library describes itself with a module descriptor (win/module.h) whose version
// resource must say file version 3.0; others are ignored.
#pragma once

#include <cstdint>

#include "dblayer.h"

using DbInfoProc = int16_t (*)(uint8_t* record, HINSTANCE owner, HWND* mainWindow,
                               HWND* ownerWindow, uint16_t flag, uint16_t* number);
using DbInitProc = int16_t (*)(FARPROC services);
using DbExitProc = int16_t (*)(HINSTANCE owner);
// Fills the slots of a 93-slot table with the built-in engine's entries; 0.
using DbDriverServicesProc = int16_t (*)(HINSTANCE instance, FARPROC* table);
