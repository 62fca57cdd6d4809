// The small routines of the layer, by family: memory blocks, text lists, character
// searches, path parts, numbers and sorting, windows and dialog items, date and time
// texts, measurements, and the services of the host's surroundings (region locking, help,
// companion libraries and programs). Texts are NUL-terminated ANSI; the walks through a
// text that are marked DBCS-aware step with AnsiNext.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dblayer.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/user.h"

// ---- Memory blocks (hostwin.cpp) ------------------------------------------------------

// A locked global block of n bytes (movable; or with the given flags) whose handle is
// kept in the two bytes in front of the address returned; null when it cannot be had.
void* GlobalAllocWithHandle(uint16_t n);
void* GlobalAllocFlags(uint16_t flags, uint32_t n);
// Unlocks and frees such a block (null does nothing). The first answers 0, the second 1.
int16_t GlobalFreeWithHandle(void* p);
int16_t GlobalFreeWithHandle1(void* p);
// A new movable block with a copy of block's bytes; 0 when it cannot be had.
HGLOBAL GlobalDuplicate(HGLOBAL block);
// Byte-by-byte comparisons (-1, 0, 1); between blocks, of equal prefixes the shorter is
// the smaller.
int16_t GlobalCompare(HGLOBAL a, HGLOBAL b);
int16_t HugeCompare(const void* a, const void* b, uint32_t length);
void HugeCopy(void* dst, const void* src, uint32_t length);

// ---- Text lists (hosttext.cpp) --------------------------------------------------------

// LoadString from the layer's instance; a missing text is reported to ErrorReportHook
// (except for id 0x8004 itself). Returns the length, 0 when missing.
int16_t LoadTextOrReport(uint16_t id, char* buffer, int size);
// Loads a text and puts the locale's list separator in place of every occurrence of the
// first character of string 101 (nothing is replaced when 101 has no text).
int16_t LoadListText(uint16_t id, char* buffer, int size);
// Flags of JoinTextList: 1 the word of string 163 before the last item (else 164), 2 each
// item in double quotes, 4 the list separator before the last item instead of a word.
enum : uint16_t { JOIN_WORD_163 = 1, JOIN_QUOTED = 2, JOIN_SEPARATOR = 4 };
// Joins n texts, separated by the list separator and a blank, into a block from
// GlobalAllocWithHandle (free it with GlobalFreeWithHandle); null when it cannot be had.
char* JoinTextList(const char* const* items, uint16_t n, uint16_t flags);
// Copies the text up to the next ';' (or sep) into buffer (at most size - 1 characters)
// and returns the position after it; null when list is at its end.
const char* NextListItem(const char* list, char* buffer, int size);
const char* SplitAt(const char* list, char sep, char* buffer, int size);
// 1 when the ';'-separated list holds item (without regard to case), else 0.
int16_t ListContains(const char* list, const char* item);
// In place: replace every from by to; double every c (DoubleChar keeps within size bytes
// and doubles no more than fit); collapse doubled ones; remove every c. The last three
// are DBCS-aware and return the new length.
void ReplaceChar(char* text, char from, char to);
int16_t DoubleChar(char* text, char c, int size);
int16_t UndoubleChar(char* text, char c);
int16_t RemoveChar(char* text, char c);
// Drops leading blanks and tabs and trailing blanks in place.
void TrimBlanks(char* text);

// ---- Character searches (hosttext.cpp), DBCS-aware --------------------------------------

// The first / last occurrence of c, or of any character of set; null when there is none.
const char* FindChar(const char* text, char c);
const char* FindLastChar(const char* text, char c);
const char* FindAnyChar(const char* text, const char* set);
const char* FindLastAnyChar(const char* text, const char* set);
// The length of the leading run of characters of set.
uint16_t SpanChars(const char* text, const char* set);
// As FindChar and FindLastChar, skipping the parts in double quotes.
const char* FindCharOutsideQuotes(const char* text, char c);
const char* FindCharOutsideQuotesBack(const char* text, char c);
// 1 when text matches pattern: '*' any run, '?' any one character, a part in double
// quotes literally; other characters as they are (case matters). Else 0.
int16_t WildcardMatch(const char* text, const char* pattern);

// ---- Paths (hosttext.cpp) -------------------------------------------------------------

// The part of a path after its last backslash, colon or slash.
const char* FileNamePartNear(const char* path);
const char* FileNamePartDbcs(const char* path);
// Shortens path to at most size - 1 characters as its drive and first directories,
// "\...\" and the file name (the file name alone, cut, when even that is too long).
// Returns the length written into out.
int16_t AbbreviatePath(const char* path, char* out, int size);
// 1 when the two paths name the same file: equal texts without regard to case; 0 for
// different file names; else 1 when their directories are one directory.
int16_t SameFile(const char* a, const char* b);
// The value of an environment variable (after its name and '='), or null.
const char* GetEnvironmentValue(const char* name);
// The value of the leading decimal digits of text, modulo 2^16 (0 when there are none).
uint16_t ParseDigits(const char* text);
// base to the power exp (1 for exp 0, 0 for a negative exp unless base is 1 or -1).
int32_t IntPower(int32_t base, int16_t exp);
// A bounded copy: at most max - 1 characters and a NUL.
char* CopyText(char* dst, const char* src, int max);
// 1 on Windows 3.10 or later (always here).
int16_t IsWin31();
// Sorts count elements of size bytes with compare (negative, 0, positive), the middle
// element as pivot. 0, or -1000 when the spare element cannot be had.
int16_t QuickSort(void* base, uint16_t count, uint16_t size,
                  int (*compare)(const void*, const void*));

// ---- Date and time texts (hosttext.cpp) -------------------------------------------------
// From the platform's clock, in the locale's order and separators (the defaults of an
// empty [intl] section before the layer starts). buffer holds at least 24 bytes.

// "MM/DD/YY" in the locale's order and separator; the same without separators (compact).
int16_t TodayText(char* buffer);
int16_t TodayTextCompact(char* buffer);
// "HH:MM:SS" (24-hour) or "HH:MM:SS AM" (12-hour); without separators when compact.
int16_t NowText(char* buffer);
int16_t NowTextCompact(char* buffer);

// ---- Measurements (hosttext.cpp) --------------------------------------------------------
// A measurement is a value in a unit: 0 inches in thousandths, 1 centimetres in
// hundredths, 2 points in tenths. The unit words are strings 274, 275 and 276.
enum : int16_t { MEASURE_INCH = 0, MEASURE_CM = 1, MEASURE_POINT = 2 };
// Parses a number with decimals (the locale's decimal separator) and an optional unit
// word; without a word the unit is the locale's (centimetres for metric). Returns 0 with
// *value and *unit set, -1 for a text that is no measurement.
int16_t ParseMeasurement(const char* text, int32_t* value, int16_t* unit);
// The value in another unit, rounded to the nearest step of that unit.
int32_t ConvertMeasurement(int32_t value, int16_t from, int16_t to);
// The value with the decimal separator and, when it has a text, a blank and the unit word.
// Returns the length written.
int16_t FormatMeasurement(int32_t value, int16_t unit, char* buffer, int size);

// ---- Windows and dialog items (hostwin.cpp) ---------------------------------------------

void ClientToScreenPoints(HWND window, POINT* points, uint16_t count);
void ScreenToClientPoints(HWND window, POINT* points, uint16_t count);
void MapPointsBetween(HWND from, HWND to, POINT* points, uint16_t count);
// Moves window to the centre of the first visible window, from over up through its
// parents, that lies on the screen (the screen when there is none), kept on the screen.
void CenterWindow(HWND window, HWND over);
// Fills r with colour and draws text in it in the system's grey text colour.
void DrawDisabledText(HDC dc, const RECT* r, COLORREF colour, const char* text);
// Copies a menu text up to a tab, dropping '&' ("&&" keeps one); the length written.
int16_t StripMenuText(char* dst, const char* src, int size);
// Copies a bitmap to the top left corner of the screen.
void ShowBitmapAtOrigin(HBITMAP bitmap);
// A number of at most 11 characters from control id (*valid 0 when it is none); written
// back with "%ld" or "%lu".
int32_t GetDlgItemLong(HWND dlg, int id, int16_t* valid, bool isSigned);
void SetDlgItemLong(HWND dlg, int id, int32_t value, bool isSigned);

// ---- Services (hostwin.cpp) -------------------------------------------------------------

// Whether region locks work in directory (a DOS path, empty: the current one): 0 when a
// one-byte lock of a scratch file there works, -1 when locking is not supported, -5 on
// another error, -1010 when the scratch file cannot be made. The file is deleted again.
int16_t TestRegionLocking(const char* directory);
// Opens MARDELLO.HLP of the program directory at its contents, or at topic context;
// when help cannot be started, box 33276. TRUE when it was started.
int16_t ShowHelp();
int16_t ShowHelpTopic(uint32_t context);
// Loads companion library number (1 the dialogs library, 2 the icon manager) from the
// program directory, then from the directory of korvane.ini setting 9600/9602, then by
// name. The instance, or a value below 32 (reported as 0x824D) on failure.
HINSTANCE LoadCompanionLibrary(uint16_t number);
// Starts the program whose command line is korvane.ini setting 9600/key for number 1630
// (key 9601) to 1637 (keys 9610 to 9616): with the full command line, then with the
// program's file name alone. Returns WinExec's answer (above 32 when started; failures
// are reported as 0x824E).
uint16_t StartCompanionProgram(uint16_t number);
// Starts the tutorial (TUTORIAL\TUTORIAL.EXE below the program directory); WinExec's answer.
uint16_t StartTutorial();
// 1 when the table has no table options (the type lacks the entry) or option 1 is 1.
int16_t TableHasPlainOptions(TableHandle* handle);
