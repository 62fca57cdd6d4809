// The help engine extension (libkvrhlp02.so, module KVRHLP02): macro routines for help
// files. A help file registers the routines it uses (with the formats below); the engine
// loads the library, sends its DLL handler DW_WHATMSG and DW_CALLBACKS, and the routines
// then ask the engine for topics, printing and the search dialog through the API
// callback it handed over for the current task.
//
// Every routine that asks the engine something does nothing and answers 0 in a task for
// which the engine never sent its callbacks. Those that show or print a topic then
// process the task's waiting messages (a quit message ends that and is posted again).
//
// Routine               ord  format (helpengine/macros.h)
// LDLLHANDLER            3   (called by the engine)
// REGISTEROWNINGFILE     7   u=Su    the owning help file and application id
// GETOWNINGAPP           6   u=      the application id
// GOTOOWNINGCONTENT     13   u=S     the owning file's contents
// JUMPWHTOPIC            5   u=US    a topic by context number
// PRINTWHTOPIC          12   u=S     prints the topic shown
// SEARCHHLP              4   u=S     the search dialog
// PRINTCONTEXTNUMS       9   u=HSSSUU  prints a confirmed list of topics
// SMALLHEIGHT           11   v=H     shrinks the help window
// TOGGLEHEIGHT           2   v=H     shrinks or restores the help window
#pragma once

#include "helpengine/extension.h"
#include "win/types.h"
#include "win/user.h"

#define KVRHLP_API extern "C" __attribute__((visibility("default")))

// Ordinal 1: frees what the library holds; 1.
KVRHLP_API int16_t WEP(int16_t exitType);
// Ordinal 3: DW_WHATMSG answers DC_CALLBACKS; DW_CALLBACKS (param1: the engine's callback
// table) keeps the table's API entry for the current task and answers 1; anything else 0.
// The two parameters are pointer-wide, as the table's address travels in the first.
KVRHLP_API LONG LDLLHANDLER(WORD message, LPARAM param1, LPARAM param2);
// Ordinal 7: keeps the application id and, when file is not NULL, a copy of its name as
// the owning help file. 1 when the name was kept, 0 for a NULL name (or no memory).
KVRHLP_API WORD REGISTEROWNINGFILE(LPCSTR file, WORD application);
// Ordinal 6: the application id kept (0 until one is).
KVRHLP_API WORD GETOWNINGAPP();
// Ordinal 13: shows the contents of the owning file; the file given becomes the owning one
// when none is kept yet. The engine's answer, 0 without a task entry.
KVRHLP_API WORD GOTOOWNINGCONTENT(LPCSTR file);
// Ordinal 5: shows the topic of the file, then processes the waiting messages.
KVRHLP_API WORD JUMPWHTOPIC(DWORD context, LPCSTR file);
// Ordinal 12: prints the topic shown (the macro "Print()"), then processes the messages.
KVRHLP_API WORD PRINTWHTOPIC(LPCSTR file);
// Ordinal 4: opens the engine's search dialog (an empty keyword).
KVRHLP_API WORD SEARCHHLP(LPCSTR file);
// Ordinal 9: asks "Print Help Section" over owner with the section's title and the page
// count; on OK shows and prints each topic of list (decimal context numbers separated by
// blanks, commas or line ends), then shows the topic back. 1 after printing, 0 when not
// confirmed (or without a task entry).
KVRHLP_API WORD PRINTCONTEXTNUMS(HWND owner, LPCSTR file, LPCSTR title, LPCSTR list, DWORD pages, DWORD back);
// Ordinal 8: the dialog procedure of "PMHConfirmBox".
KVRHLP_API BOOL CONFIRMDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Ordinal 11: the help window (hwnd's parent) loses hwnd's height; a window without height
// changes nothing.
KVRHLP_API void SMALLHEIGHT(HWND hwnd);
// Ordinal 2: as SMALLHEIGHT; a window without height gives the help window back the
// height it had when it was last made smaller (nothing before that).
KVRHLP_API void TOGGLEHEIGHT(HWND hwnd);
