// What a help engine extension sees of the engine.
//
// A help file names the libraries whose routines it uses. When the engine opens the file it
// loads each library and, when the library exports LDLLHANDLER, announces itself:
//
//   LONG LDLLHANDLER(WORD message, LPARAM param1, LPARAM param2)
//     DW_WHATMSG    the library answers the messages it wants (DC_CALLBACKS)
//     DW_CALLBACKS  param1 points at the engine's callback table (HELP_CALLBACK_COUNT
//                   far procedures); entry HELP_CALLBACK_API is the engine's API
//
// The API callback carries out a help command for the extension, as WinHelp does for a
// program: the file, the command (HELP_CONTEXT, HELP_INDEX, HELP_COMMAND with a macro
// text, HELP_PARTIALKEY with a keyword) and its data (a number or a text pointer).
// Entries other than the API are empty: no extension here uses them.
#pragma once

#include "win/types.h"
#include "win/user.h"

#define DW_WHATMSG 1
#define DW_CALLBACKS 10
#define DC_CALLBACKS 0x10

#define HELP_CALLBACK_API 16
#define HELP_CALLBACK_COUNT 20

typedef LONG (*LPFN_LDLLHANDLER)(WORD message, LPARAM param1, LPARAM param2);
typedef BOOL (*LPFN_HELPAPI)(LPCSTR helpFile, WORD command, DWORD_PTR data);
