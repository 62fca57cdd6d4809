// The status line and STATUS.LOG, exception texts, and the small global helpers through
// which the statistics intake and the notifications reach the shell.
//
// STATUS.LOG lives in the database directory ([Database] "Path" of TALWIEW.INI). It is
// plain text, only ever appended to, one line per logged text:
//
//   <date>  <time> <text> CR LF        e.g. "12/19/95  02:03 PM Parser: 3 records"
//
// with the date and time from FormatDateTime (WIN.INI [intl]). The file is opened with
// exclusive sharing for each line and closed again, so other programs may read it between
// lines. Lines are written whole, however long; only the status line cuts long texts.
//
// The functions here that other subsystems call never let an exception escape.
#pragma once

#include <cstdint>

#include "afxwin.h"

class CMonitorState;

// The status bar objects the log functions write to.
enum StatusObject { kStatusMessageArea = 0, kStatusMessages = 1, kStatusRecords = 2 };
// Text flags of the status bar: 0x40 plain text, 0x0400 drawn in the alert colour.
inline constexpr UINT kStatusTextPlain = 0x0040;
inline constexpr UINT kStatusTextAlert = 0x0440;
// The longest text the status line shows; longer texts are cut for display only.
inline constexpr int kStatusLineMax = 511;

// Where status texts go: the main frame installs the status bar client's SetStatusText.
// Without a handler the texts are only logged.
using StatusTextHandler = void (*)(int object, LPCSTR text, UINT flags);
void SetStatusTextHandler(StatusTextHandler handler);

// Shows text in the message area (alert: in red) and, while the log switch is on, appends
// it with date and time to STATUS.LOG; the status line then shows the dated line.
void LogStatus(LPCSTR text, BOOL alert);
// prefix followed by text, through LogStatus.
void LogStatusPrefixed(LPCSTR prefix, LPCSTR text, BOOL alert);
// String resource id (an empty text when it cannot be loaded), through LogStatus.
void LogStatusString(UINT id, BOOL alert);
// The text of FormatException, through LogStatus.
void LogException(const CException& e, BOOL alert);
// "Messages: %ld" and "Records: %ld" with the state's counters, in their objects.
void ShowCounters(const CMonitorState* state);

void EnableStatusLogFile(BOOL on);
BOOL IsStatusLogFileEnabled();

// The message text of an exception and, when flags is not null, the message box style
// that goes with it (MB_ICONHAND; a memory exception also MB_SYSTEMMODAL). Never fails:
// at worst the text is empty.
void FormatException(const CException& e, CString& text, UINT* flags);
// FormatException, then a message box with the text and style, without help context.
void ReportException(const CException& e);

// Hands a change of the statistics caches to the maps (the application's UpdateAllMaps);
// installed by the application. An exception there is swallowed.
using ObjectChangedHandler = void (*)(int16_t kind, const void* entry, int16_t flags);
void SetObjectChangedHandler(ObjectChangedHandler handler);
void NotifyObjectChanged(int16_t kind, const void* entry, int16_t flags);

// The application's settings and flags, for the intake (0 before start-up read them).
int32_t GetPORecordGranularity();
int16_t GetConnRecordGranularity();
int16_t GetConnRecordDistinguishRouters();
int16_t GetCachePassword();
void SetOldDataDeletionPending(int16_t pending);
BOOL IsOldDataDeletionPending();
// The disk activity picture of the status bar; installed by the status bar client.
using DiskActivityHandler = void (*)(BOOL active);
void SetDiskActivityHandler(DiskActivityHandler handler);
void SetDiskActivity(BOOL active);

// number with the WIN.INI [intl] "sThousand" separator every three digits ("1,234,567";
// a negative number keeps its sign in front: "-1,234").
CString FormatThousands(int32_t number);
// Waits until the tick count has moved by ms; answers the elapsed milliseconds.
DWORD WaitMilliseconds(uint16_t ms);
// The number of bits set in mask.
uint16_t CountSetBits(uint32_t mask);
// The position (from 0 at the lowest bit) of set bit number n (from 0); when the mask has
// fewer set bits, the position just above its highest set bit (0 for an empty mask).
uint16_t IndexOfNthSetBit(uint32_t mask, uint16_t n);
