// Ids of the class library's standard commands, prompts and strings.
//
// Standard commands keep the numbers programs have always used for them, so that menu
// and accelerator resources can name them directly. The strings the class library shows
// itself (validation messages, document errors, system-command prompts) have their ids
// here and their texts in its own string table (afxStringTable), which programs may add
// to their module's string table; AfxLoadString falls back to it either way.
#pragma once

#include "win/module.h"

// ---- Commands ----
#define ID_FILE_NEW 57600
#define ID_FILE_OPEN 57601
#define ID_FILE_CLOSE 57602
#define ID_FILE_SAVE 57603
#define ID_FILE_SAVE_AS 57604
#define ID_FILE_PAGE_SETUP 57605
#define ID_FILE_PRINT_SETUP 57606
#define ID_FILE_PRINT 57607
#define ID_FILE_PRINT_DIRECT 57608
#define ID_FILE_PRINT_PREVIEW 57609
#define ID_EDIT_CLEAR 57632
#define ID_EDIT_CLEAR_ALL 57633
#define ID_EDIT_COPY 57634
#define ID_EDIT_CUT 57635
#define ID_EDIT_FIND 57636
#define ID_EDIT_PASTE 57637
#define ID_EDIT_SELECT_ALL 57642
#define ID_EDIT_UNDO 57643
#define ID_WINDOW_NEW 57648
#define ID_WINDOW_ARRANGE 57649
#define ID_WINDOW_CASCADE 57650
#define ID_WINDOW_TILE_HORZ 57651
#define ID_WINDOW_TILE_VERT 57652
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_HELP_INDEX 57666
#define ID_HELP_USING 57667
#define ID_CONTEXT_HELP 57668
#define ID_HELP 57669
#define ID_DEFAULT_HELP 57670
#define ID_NEXT_PANE 57680
#define ID_PREV_PANE 57681

// Commands of the print preview window.
#define AFX_ID_PREVIEW_CLOSE 58368
#define AFX_ID_PREVIEW_NUMPAGE 58369
#define AFX_ID_PREVIEW_NEXT 58370
#define AFX_ID_PREVIEW_PREV 58371
#define AFX_ID_PREVIEW_PRINT 58372

// The first id of the MDI children in the window menu.
#define AFX_IDM_FIRST_MDICHILD 0xFF00

// ---- Strings ----
#define AFX_IDS_APP_TITLE 57344
#define AFX_IDS_IDLEMESSAGE 57345     // the prompt when no menu item is selected
#define AFX_IDS_UNTITLED 57347
#define AFX_IDS_PRINTONPORT 57348
#define AFX_IDS_PRINTPAGENUM 57349    // "Page %u"
#define AFX_IDS_PREVIEWPAGEDESC 57350 // "Page %u\nPages %u-%u\n"

// Prompts of the system commands: 0xEF00 + ((SC_xxx & 0x0FF0) >> 4).
#define AFX_IDS_SCFIRST 0xEF00

#define AFX_IDP_INVALID_FILENAME 61696
#define AFX_IDP_FAILED_TO_OPEN_DOC 61697
#define AFX_IDP_FAILED_TO_SAVE_DOC 61698
#define AFX_IDP_ASK_TO_SAVE 61699
#define AFX_IDP_FAILED_TO_CREATE_DOC 61700
#define AFX_IDP_FILE_TOO_LARGE 61701
#define AFX_IDP_FAILED_TO_START_PRINT 61702
#define AFX_IDP_FAILED_TO_LAUNCH_HELP 61703
#define AFX_IDP_INTERNAL_FAILURE 61704
#define AFX_IDP_COMMAND_FAILURE 61705
#define AFX_IDP_FAILED_MEMORY_ALLOC 61706
#define AFX_IDP_PARSE_INT 61712
#define AFX_IDP_PARSE_REAL 61713
#define AFX_IDP_PARSE_INT_RANGE 61714
#define AFX_IDP_PARSE_REAL_RANGE 61715
#define AFX_IDP_PARSE_STRING_SIZE 61716
#define AFX_IDP_PARSE_RADIO_BUTTON 61717
#define AFX_IDP_PARSE_UINT 61719
#define AFX_IDP_FAILED_INVALID_FORMAT 61728
#define AFX_IDP_FAILED_INVALID_PATH 61729
#define AFX_IDP_FAILED_DISK_FULL 61730
#define AFX_IDP_FAILED_ACCESS_READ 61731
#define AFX_IDP_FAILED_ACCESS_WRITE 61732
#define AFX_IDP_FAILED_IO_ERROR_READ 61733
#define AFX_IDP_FAILED_IO_ERROR_WRITE 61734

// The class library's string table, sorted by id.
extern const WinStringEntry afxStringTable[];
extern const size_t afxStringTableCount;
