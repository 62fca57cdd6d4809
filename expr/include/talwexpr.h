// TALWEXPR, the expression library: what the deliverable libtalwexpr.so exports.
//
// Formulas over record fields are compiled into postfix byte code (EXPRPARSE), evaluated
// record by record (EXPREVAL), grouped into expression sets for sort and index keys
// (EXPRCREATES ... EXPRCMPVALS), and their values converted to and from display texts
// (TODATE ... CONVERTVAL). The library and its host (the database access layer) compile
// this one declaration of the shared records.
//
// Results are signed 16-bit: 0 success, -1 (EXPRINIT twice with the flag 0, a code
// without its case header), -1000 no memory, -2000 no room (code buffer, text pool),
// -2001 wrong argument count, -2002 syntax error, -2003 malformed code, -2004 unknown
// field or failed fetch, -2005 evaluation stack overflow, -2006 summary not allowed,
// -2007 malformed summary code, -2008 unknown function (EXPRADDS: long-text result),
// -2009 field outside the summary's arguments, -2010 a resource is missing, -2011 a
// second summary, -3001 not a single-field key, 33010/33011 unclosed quote, 33012 more
// "(" than ")", 33013 more ")" than "(".
//
// Widths on Linux: the byte code, ExprSet blocks and stored keys keep their byte layout
// (they are persisted by the host, see exprcodec.h); the in-memory records below are
// widened where a pointer must fit (ExprValue's text payload, the evaluation context and
// caller data, which the host may use to pass a pointer).
#pragma once

#include <cstdint>

#include "win/types.h"

#define TALWEXPR_API extern "C" __attribute__((visibility("default")))

// Value types of cells, keys and fields.
enum : int16_t {
  EXPR_NUMBER = 0,    // IEEE double
  EXPR_TEXT = 1,      // characters
  EXPR_DATE = 2,      // unsigned 32-bit day number, day 1 = 1 January of the year 1
  EXPR_TIME = 3,      // unsigned 32-bit hundredths of a second since midnight
  EXPR_LONGTEXT = 4,  // memo text (fields only; a fetched long text becomes a text)
  EXPR_BOOLEAN = 5,   // 16-bit, nonzero = true
  EXPR_PICTURE = 6,   // a field type that formulas refuse
};

// The compiler's codes 33010 to 33013 travel in the 16-bit result word; as int16_t they
// read as negative numbers, so compare with these constants.
constexpr int16_t kExprUnclosedText = static_cast<int16_t>(33010);   // '...
constexpr int16_t kExprUnclosedName = static_cast<int16_t>(33011);   // "...
constexpr int16_t kExprOpenParens = static_cast<int16_t>(33012);     // more ( than )
constexpr int16_t kExprCloseParens = static_cast<int16_t>(33013);    // more ) than (

constexpr uint32_t kExprInvalidDate = 0xFFFFFFFFu;  // also the invalid time
constexpr int kExprFunctionCount = 86;
constexpr uint16_t kExprExtractCopy = 0xAAAA;       // EXPREXTRACTS: copy mode

typedef uintptr_t ExprContext;  // evaluation context and caller data, opaque to the library

// The host's procedures, inside ExprEnv; each may stay null.
struct ExprHostHooks {
  // IsLastRecord: nonzero when the record of the evaluation context is the last one.
  int16_t (*lastRecord)(ExprContext context);
  // EXPRFIELDCLLBK: 0 refuses the field for the extraction, nonzero goes on. scratch
  // points at three 16-bit words whose first holds the field number.
  int16_t (*fieldCheck)(uint16_t ownField, uint32_t fieldRef, uint16_t* scratch);
  // EXPRFIELDCLLBK for derived fields (0x7FFD, 0x7FFF): their compiled code, or null.
  const uint8_t* (*derivedCode)(uint32_t fieldRef);
};

// The environment record: one per process, built by EXPRINIT; the host fills the locale
// fields (they are zero until then) and the hooks.
struct ExprEnv {
  const char* const* funcNames;    // 86 names in function-number order, then null
  const char* const* monthNames;   // 12: "January" ...
  const char* const* monthSNames;  // 12: "Jan" ...
  const char* const* dayNames;     // 7: "Sunday" ...
  const char* const* daySNames;    // 7: "Sun" ...
  const char* const* ordNumbers;   // 4: "1st" ...
  const char* const* ordStrings;   // 4: "First" ...
  const char* const* textOperators;  // "and", "not", "or", then null
  char thousandSep;                // host
  char decimalSep;                 // host
  char listSep;                    // host
  int16_t timeFormat;              // host: 0 12-hour clock with AM/PM, 1 24-hour clock
  char timeSep;                    // host
  char amText[9];                  // host
  char pmText[9];                  // host; the suffix of every 24-hour time
  int16_t hourLeadingZero;         // host
  int16_t monthLeadingZero;        // host
  int16_t dayLeadingZero;          // host
  int16_t fourDigitYear;           // host
  int16_t dateOrder;               // host: 0 month-day-year, 1 day-month-year, 2 year-month-day
  char dateSep;                    // host
  char trueWord[15];               // host string 416, default "Yes"
  char falseWord[15];              // host string 417, default "No"
  int16_t trueWordLength;
  int16_t falseWordLength;
  const int16_t* argCounts;        // per function: its argument count, -1 any
  const uint16_t* summarySizes;    // per function: bytes of summary area, 0 for most
  uint8_t bitCounts[256];          // host RCDATA 26996: set bits per byte value
  char currency[6];                // host
  ExprHostHooks hooks;             // host, after EXPRINIT
  char formatLetters[19];          // first letters of the library's strings 1 to 19
};

// The value cell of the evaluator. A text cell reads its characters through its pool
// slot when it has one (the pool may move them), else through ptr.
struct ExprValue {
  union {
    double number;
    uint32_t day;      // date
    uint32_t time;     // time
    int16_t boolean;
    struct {
      const char* ptr;
      uint16_t length;
      int16_t slot;    // text-pool slot, -1 when the text is not in the pool
    } text;
    uint8_t bytes[16];
  } payload;
  int16_t type;
  int16_t blank;       // nonzero: no value
};

// What EXPREVAL returns: value points at the text's characters or at the cell's payload,
// valid until the next call into the library.
struct ExprResult {
  uint16_t size;       // 8 number, 4 date or time, 2 boolean, the length of a text, 0 blank
  int16_t type;
  const void* value;
  int16_t blank;
};

// The long-text destination of a fetch: the host lends its text and its length.
struct ExprLongText {
  const char* text;
  uint32_t length;
};

// Resolves a field name at compile time: 0 when known, with the field's opaque reference,
// type, size (a text's size counts its nul) and case flag (nonzero: exact comparisons).
// qualifier is null without "table."; names in double quotes keep their quotes.
typedef int16_t (*ExprFieldResolver)(const char* qualifier, const char* name, uint32_t* ref,
                                     int16_t* type, int16_t* size, int16_t* caseFlag,
                                     ExprContext data);

// Fetches a field of the current record: 0 on success. dest is, by the field's type:
// the cell's 8-byte payload (number, date, time, boolean); for a text a char** slot entry
// whose area holds size letters A and a nul: write at most size characters and a nul
// there, or replace the pointer by one to a nul-terminated text of the host's own (lent,
// read until the next library call); for a long text an ExprLongText. Set *blank nonzero
// for a blank value. May evaluate other code (EXPREVAL), never EXPRPARSE.
typedef int16_t (*ExprFieldFetch)(uint32_t ref, void* dest, int16_t* blank, ExprContext context);

// Field walk: operand points at a field instruction's type byte, then the 32-bit
// reference and the 16-bit size. Nonzero stops the walk and is returned.
typedef int16_t (*ExprFieldWalk)(const uint8_t* operand, ExprContext data);
// EXPRFINDFLDSPECIAL's callback: the code, the offset of the operand, two data words.
typedef int16_t (*ExprFieldWalkSpecial)(const uint8_t* code, uint16_t offset, uint16_t data1,
                                        uint16_t data2);
// EXPRSETCASE's callback: sets *flag nonzero for a case-sensitive field.
typedef int16_t (*ExprCaseCallback)(uint32_t ref, int16_t* flag, ExprContext data);

// EXPRDISPLAY's name callback: writes the name of field ref (at most 179 characters and a
// nul) into name, a buffer of 180 bytes; 0, or an error that EXPRDISPLAY returns.
typedef int16_t (*ExprNameCallback)(uint32_t ref, char* name, ExprContext data);

// An expression set: one block in the byte layout of exprcodec.h (handle, size, reserved,
// count, 10-byte entries, codes). Passed as a pointer to its block; EXPRADDS may move it.
struct ExprSet;

// The host's table record for EXPREXTRACTS's field filter.
struct ExprHostTable {
  uint16_t fieldCount;
};

// The state EXPREXTRACTS hands to EXPRFIELDCLLBK.
struct ExprExtractState {
  uint8_t* marks;             // one byte per host field, made on first need
  uint16_t ownField;
  int16_t marksWanted;
  int16_t ownFieldUsed;
  const ExprHostTable* table;
};

// Descriptors of CONVERTVAL.
struct ExprSourceDesc {
  int16_t type;
};
struct ExprDestDesc {
  int16_t type;
  int16_t width;     // characters of a text destination (its buffer holds width + 1)
  int16_t decimals;
};

// ---- Library life ----------------------------------------------------------------------

// Builds the environment once per process. host names the module whose resources give
// the bit counts (RCDATA 26996) and the true and false words (strings 416, 417). Either
// output may be null. Called again: flag 0 returns -1, else the same pointers and 0.
TALWEXPR_API int16_t EXPRINIT(HINSTANCE host, ExprEnv** env, ExprHostHooks** hooks, int16_t flag);
// Returns 0; the environment lives until the library is unloaded.
TALWEXPR_API int16_t EXPREXIT();
TALWEXPR_API int16_t WEP(int16_t exitType);

// ---- Compiling and inspecting ----------------------------------------------------------

// Compiles text into code. *codeLen: in the buffer's capacity, out (on success only) the
// code's length. summarySize null: summary functions are refused. *parsedLen is always
// written: the characters of the longest leading part that formed an expression.
TALWEXPR_API int16_t EXPRPARSE(const char* text, uint16_t* codeLen, uint8_t* code,
                               ExprFieldResolver resolver, uint16_t* summarySize,
                               uint16_t* parsedLen, ExprContext data);
// Predicts the result type and the largest size of code (a text's size counts its nul).
// Not during an evaluation.
TALWEXPR_API int16_t EXPRTYPE(const uint8_t* code, int16_t* type, int16_t* size);
// 1 for header 24 (exact case), 0 for 25, -1 otherwise.
TALWEXPR_API int16_t EXPRISCASESENS(const uint8_t* code);
// Sets the header from the fields' case flags; -1 without a 24/25 header.
TALWEXPR_API int16_t EXPRSETCASE(uint8_t* code, ExprCaseCallback callback, ExprContext data);
TALWEXPR_API int16_t CLLBKSETCASE(const uint8_t* operand, int16_t* flag);
// 1 when a field instruction of code carries ref.
TALWEXPR_API int16_t EXPRUSESFLD(const uint8_t* code, uint32_t ref);
// Calls callback for each field operand; the first nonzero result, else 0.
TALWEXPR_API int16_t EXPRFINDFLD(const uint8_t* code, ExprFieldWalk callback, ExprContext data);
// As EXPRFINDFLD, but stops at Random, Today, CurrTime, a summary or IsLastRecord and
// returns that function's number.
TALWEXPR_API int16_t EXPRFINDFLDSPECIAL(const uint8_t* code, ExprFieldWalkSpecial callback,
                                        uint16_t data1, uint16_t data2);
// Compiles the literal patterns of NumToText and DateToText calls in place.
TALWEXPR_API int16_t EXPRFMTCVT(uint8_t* code, int16_t flag);
// Turns code back into formula text in out. *capacity: in the bytes free in out, out
// (on success) the bytes still free. 0; -2000 when the text (or a 41st piece) does not
// fit; -2003 for code that does not reduce to one text; or the name callback's error.
TALWEXPR_API int16_t EXPRDISPLAY(const uint8_t* code, uint16_t* capacity, char* out,
                                 ExprNameCallback names, ExprContext data);

// ---- Evaluating ------------------------------------------------------------------------

// Runs code for the caller's current record. summaryArea may be null when the code has no
// summary. On failure the result is untouched and the stack is back where it was.
TALWEXPR_API int16_t EXPREVAL(const uint8_t* code, ExprResult* result, ExprFieldFetch fetch,
                              void* summaryArea, ExprContext context);

// ---- Running summaries -----------------------------------------------------------------
// The host gives a compiled formula with summaries (EXPRPARSE with a summary size) an area
// of that many bytes, clears it for a group with EXPRSUMINIT, adds each record that enters
// the group with EXPRSUMINC and removes one that leaves with EXPRSUMDEC (SMin, SMax and
// SNPV cannot remove). EXPREVAL with the area reads the running value. Results: 0, -2007
// for malformed summary code, or the errors of the arguments' evaluation.
TALWEXPR_API int16_t EXPRSUMINIT(const uint8_t* code, void* area);
TALWEXPR_API int16_t EXPRSUMINC(const uint8_t* code, ExprFieldFetch fetch, void* area, ExprContext context);
TALWEXPR_API int16_t EXPRSUMDEC(const uint8_t* code, ExprFieldFetch fetch, void* area, ExprContext context);

// ---- Display formats and text helpers ----------------------------------------------------
// Shows x through a compiled number pattern into out, which must hold the pattern's length
// plus 40 bytes; a text longer than that shows as asterisks. Returns the text's length + 1
// (1 for the empty text of a pattern none of whose alternatives applies).
TALWEXPR_API int16_t NUMFORMAT(const char* pattern, double x, char* out);
// The section of a compiled number pattern that shows the largest numbers, and its length.
TALWEXPR_API const char* NUMFMTMAXDIGIT(const char* pattern, int16_t* length);
// Shows a day number through a compiled date pattern in at most room characters and a
// nul: 0, -2000 when it does not fit (out then holds an unterminated part), -2003 for the
// invalid date.
TALWEXPR_API int16_t DATEFORMAT(const char* pattern, uint32_t day, uint32_t room, char* out);
// Compiled patterns back to their text, in place; the date form returns the bytes removed.
TALWEXPR_API void CONVNUMFMTFRM(char* pattern);
TALWEXPR_API int16_t CONVDATEFMTFRM(char* pattern);
// Writes the sound code of text (at most twice its length, and a nul); returns its length + 1.
TALWEXPR_API int16_t MAKESOUND(const char* text, char* out);
// 1 when text matches the pattern (* any run, ? one character, \ before * ? \ quotes it;
// case-blind), else 0.
TALWEXPR_API int16_t CMPLIKE(const char* text, const char* pattern);
// 1 when prefix begins text: both blank match, one blank does not; exact compares OEM
// bytes, else case-blind. Hosts pass 0 as evaluator.
TALWEXPR_API int16_t CMPPREFIX(const char* prefix, int16_t prefixBlank, const char* text, int16_t textBlank,
                               int16_t exact, int16_t evaluator);

// ---- Expression sets -------------------------------------------------------------------

TALWEXPR_API int16_t EXPRCREATES(ExprSet** set);
// Appends an entry (code copied); the set may move. -2008 for a long-text type.
TALWEXPR_API int16_t EXPRADDS(const uint8_t* code, uint16_t codeLen, int16_t type,
                              uint16_t size, int16_t direction, ExprSet** set);
TALWEXPR_API int16_t EXPRDELS(ExprSet* set);
TALWEXPR_API int16_t EXPRDELPARTS(ExprSet* set, uint16_t index);
// Bytes of a stored key: count + the sum of the result sizes.
TALWEXPR_API uint16_t EXPRSIZES(const ExprSet* set);
TALWEXPR_API int16_t EXPRUSESFLDS(const ExprSet* set, uint32_t ref);
// Walks each entry's fields, then stores its EXPRTYPE type and size in the entry.
TALWEXPR_API int16_t EXPRFINDFLDS(ExprSet* set, ExprFieldWalk callback, ExprContext data);
// Evaluates every entry into the library's key buffer (valid until the next EXPREVALS).
// A text is cut to its slot: at most size - 1 characters and a nul.
TALWEXPR_API int16_t EXPREVALS(const ExprSet* set, ExprFieldFetch fetch, ExprContext context,
                               const uint8_t** key);
TALWEXPR_API int16_t EXPREXTRACTS(const ExprSet* set, uint16_t mode, ExprSet** out,
                                  uint8_t** marks, const ExprHostTable* table);
TALWEXPR_API int16_t EXPRFIELDCLLBK(const uint8_t* operand, ExprExtractState* state);
// 0 when both are the same block or equal (count, and per entry type, size, code length,
// direction and code bytes), else -1.
TALWEXPR_API int16_t EXPRCMPS(const ExprSet* a, const ExprSet* b);
// Compares stored values (status byte and value); negative, 0, positive. A text is read to
// its nul, over at most 255 characters and the nul.
TALWEXPR_API int16_t CMPVALUES(const uint8_t* a, const uint8_t* b, int16_t type, int16_t exact);
TALWEXPR_API int16_t CMPVALUES2(const void* a, int16_t blankA, const void* b, int16_t blankB,
                                int16_t type, int16_t exact);
// Compares two stored keys of set entry by entry (descending entries negated). A text is
// read no further than its entry's slot, so a key whose text fills the slot without its
// nul (read from a damaged index page) stays inside the key.
TALWEXPR_API int16_t EXPRCMPVALS(const uint8_t* a, const uint8_t* b, const ExprSet* set);
TALWEXPR_API int16_t EXPRCONVERTVALS(const uint8_t* src, uint8_t* dst, const ExprSet* srcSet,
                                     const ExprSet* dstSet);
// The field and direction of a single-field entry (index -1: the only entry); else -3001.
TALWEXPR_API int16_t GETSORTFIELD(const ExprSet* set, uint32_t* ref, int16_t* direction,
                                  int16_t index);
TALWEXPR_API int16_t EXPRSETCASES(ExprSet** set, ExprCaseCallback callback, ExprContext data);

// ---- Value conversions (the same routines as exprconv.h, on the library's environment) --

TALWEXPR_API uint32_t TODATE(uint16_t year, uint16_t month, uint16_t day);
TALWEXPR_API int16_t CONVDATE(uint32_t day, uint16_t* year, uint16_t* month, uint16_t* dayOfMonth);
TALWEXPR_API uint32_t TOTIME(uint16_t hours, uint16_t minutes, uint16_t seconds, uint16_t hundredths);
TALWEXPR_API int16_t CONVTIME(uint32_t time, uint16_t* hours, uint16_t* minutes, uint16_t* seconds,
                              uint16_t* hundredths);
TALWEXPR_API int16_t ATOBOOL(const char* text);
TALWEXPR_API int16_t BOOLTOA(int16_t value, char* buffer, uint16_t maximum);
TALWEXPR_API double ATODOUBLE(const char* text, int16_t width, int16_t decimals, int16_t* error);
TALWEXPR_API void DOUBLETOA(double value, uint16_t size, char* buffer);
TALWEXPR_API uint32_t ATODATE(const char* text, int16_t* error);
TALWEXPR_API void DATETOA(uint32_t day, uint16_t size, char* buffer, int16_t* error, int16_t fourDigits);
TALWEXPR_API uint32_t ATOTIME(const char* text, int16_t* error);
TALWEXPR_API void TIMETOA(uint32_t time, uint16_t size, uint16_t detail, char* buffer, int16_t* error);
TALWEXPR_API int16_t CONVERTVAL(const ExprSourceDesc* src, int16_t srcBlank, const void* srcValue,
                                const ExprDestDesc* dst, int16_t* error, void* dstValue);
