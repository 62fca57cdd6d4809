// What the layer needs of its host: message boxes, the Retry/Cancel question and the
// three-button question with their owner window, settings named by string ids, the hooks
// through which a host takes part, and the memory helpers. The small text, path, window
// and date routines of the layer are in hostutil.h.
//
// In this system the host is the program itself and the layer's user interface is silent:
// the caption 32768 and the layer's question texts have no string, so every box answers
// IDCANCEL (2) without showing anything, and every question counts as cancelled.
//
// String ids of the layer's boxes (all looked up in the instance given to DbLayerInit):
//   32768 the caption of every box         32800, 32801 the two out-of-memory texts
//   55555 the Retry/Cancel question (%s: the file name of the table)
//   33276 the text shown when help cannot be started
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "dblayer.h"

enum : int16_t { DB_IDOK = 1, DB_IDCANCEL = 2, DB_IDRETRY = 4, DB_IDYES = 6, DB_IDNO = 7 };

// The ids that show the out-of-memory boxes instead of a text: the first and the second.
enum : uint16_t { DB_ID_NO_MEMORY_1 = 0x8021, DB_ID_NO_MEMORY_2 = 0x8020 };

// The host's task record: bit 0x20 of status says that the task is not to be paused; the
// abort word tells the host that the user cancelled.
struct DbHostTask {
  uint16_t status;
  uint16_t abort;
};
// The host's words. This system sets only mainWindow (DbSetFrameWindow); the others stay 0.
struct DbHostWords {
  HWND mainWindow;         // the host's main window (WinHelp's owner)
  HWND ownerWindow;        // owns the boxes when the main or second window is active
  HWND secondWindow;       // a second window of the host
  uint16_t task;           // the task word handed to PauseHook
  DbHostTask* taskRecord;  // null: no task to pause or to tell of a cancel
};
DbHostWords& DbHost();

// ---- Message boxes and questions ------------------------------------------------------

// Shows the text of string id, formatted with wvsprintf and the arguments, in a box of the
// MessageBox style, owned by DbOwnerWindow. Calls IdleHook first, beeps with the style's
// icon bits, and gives the focus back to the window that had it. The ids 0x8021 and
// 0x8020 show the first and the second out-of-memory box. Returns the answer (IDOK ...);
// 2 (IDCANCEL) and nothing shown when the text or the caption 32768 has no string; when
// the host shows no box (MessageBoxHook answers 0) the second out-of-memory box's answer.
int16_t DbMessageBox(uint16_t id, uint16_t style, ...);
int16_t DbMessageBoxV(uint16_t id, uint16_t style, va_list args);
// The same for a window: its first two calls only beep (a property of the window counts
// them); from the third call on the box is shown as by DbMessageBox. Answers 2 while it
// only beeps.
int16_t DbMessageBoxOnce(HWND window, uint16_t id, uint16_t style, ...);
// Asks the question of string id (formatted with the arguments) in dialog 32715 with the
// three button texts, centred over the owner window. Returns 1, 2 or 3 for the button
// chosen (Escape, the close box and an unanswered end choose the third); the ids 0x8021
// and 0x8020 show the out-of-memory boxes instead; when the dialog cannot be made, the
// answer of the second out-of-memory box.
int16_t DbQuestionBox(uint16_t question, uint16_t button1, uint16_t button2, uint16_t button3, ...);
// The out-of-memory boxes: 1 loads their texts (32801 first, 32800 second, caption 32768)
// into a block of their own: 0, -2 when the block cannot be had, -3 when a text is
// missing. 2 and 3 show the first or the second text (system modal, stop icon), loading
// the texts first when 1 has not run, and answer the box's answer; 2 (IDCANCEL) and
// nothing shown when the texts are missing. 4 frees the block: 0.
int16_t OutOfMemoryBoxes(uint16_t action);

// ---- Settings -------------------------------------------------------------------------
// korvane.ini settings whose section and key names are string ids (names of at most 79
// and 32 characters). A name without a string reads as the default and writes nothing.

// The text (the default when missing) into buffer; the characters copied.
int16_t GetCfgString(uint16_t section, uint16_t key, const char* defaultValue, char* buffer,
                     uint16_t size);
int16_t GetCfgIntKorvane(uint16_t section, uint16_t key, int16_t defaultValue);
// 1 when the setting was written, 0 when it was not (a name without a string included).
int16_t WriteCfgString(uint16_t section, uint16_t key, const char* text);
int16_t WriteCfgInt(uint16_t section, uint16_t key, int16_t value);
// The layer's settings of the program: every one answers -1, whatever its default.
int16_t GetCfgInt(uint16_t section, uint16_t key, int16_t defaultValue);
// The layer's own settings (section 323): nothing is read or written. Reads answer -1 (a
// text read leaves buffer empty); writes answer 0.
int16_t GetLayerSettingInt(uint16_t key, int16_t defaultValue);
int16_t GetLayerSettingString(uint16_t key, const char* defaultValue, char* buffer, uint16_t size);
int32_t GetLayerSettingLong(uint16_t key, int32_t defaultValue);
int16_t WriteLayerSettingInt(uint16_t key, int16_t value);
int16_t WriteLayerSettingString(uint16_t key, const char* text);
int16_t WriteLayerSettingLong(uint16_t key, int32_t value);

// ---- Hooks ----------------------------------------------------------------------------
// What the layer asks its host, with this system's answers. The login hooks are the
// stored-query type's (foreign/query.h); DbPollCancel is the bulk builder's
// (index/bulkbuild.h); the expression library's hooks are set at the layer's start.

// Shows a box for the layer: the answer, 0 when none could be shown. Here: 0.
int16_t MessageBoxHook(HWND owner, const char* text, const char* caption, uint16_t style,
                       uint16_t id);
// Pauses (0) or resumes (1) the host's task. Here: nothing.
void PauseHook(uint16_t task, uint16_t resume);
// 0 when the host accepts a table or field name. Here: always 0.
int16_t CheckTableNameHook(const char* name, uint16_t a, uint16_t b, uint16_t c);
int16_t CheckFieldNameHook(const char* name);
// Reports a failure of the layer to the host in a 48-byte error record: the code word at
// offset 0 (0x8004 a missing string, 0x824D a library not loaded, 0x824E a program not
// started), the string id or number at offset 2, the rest zero. Here: 0, nothing shown.
enum : uint16_t {
  DB_ERR_NO_STRING = 0x8004,
  DB_ERR_NO_LIBRARY = 0x824D,
  DB_ERR_NO_PROGRAM = 0x824E
};
int16_t ErrorReportHook(uint8_t* record);
// Fills an error record and hands it to ErrorReportHook.
int16_t ReportHostError(uint16_t code, uint16_t value);
// The host is told that the layer is busy / idle. Here: nothing.
void BusyHook(uint16_t word);
void IdleHook();
int16_t AllocListHook(uint16_t word);          // here: 1
int16_t FreeListHook(uint16_t a, uint16_t b);  // here: 0
int16_t MeasureToHostHook(int16_t value);      // here: 0
// The host's record of a field: a 14-byte record of the layer, cleared on each call.
uint8_t* FieldLookupHook(uint16_t a, uint16_t b, uint32_t fieldRef);
