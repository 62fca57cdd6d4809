// Internal declarations of the expression library: its process-wide state and the
// pieces its parts share (memory helpers, the text pool, the code walker, the cell
// conversions, the built-in functions, the pattern compilers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <windows.h>

#include "exprcodec.h"
#include "talwexpr.h"

namespace expr {

// ---- Memory helpers: the platform's zero-filled global blocks, which may move ----------
void* BlockAlloc(size_t size);
void BlockFree(void* block);
// Resizes *block (added bytes are zero); false leaves *block as it was.
bool BlockRealloc(void** block, size_t newSize);

// ---- The text pool ---------------------------------------------------------------------
//
// Numbered slots point at nul-terminated texts in one growable buffer. Texts are built
// at the fill; the byte at the fill is always a nul, so a text being built is a text too.
// A cell with a slot reads through the slot entry, so the pool may move texts (growth,
// compaction) while cells hold them.
constexpr int kPoolSlots = 80;

class TextPool {
 public:
  bool Init(size_t capacity);
  // The first free slot, pointed at the fill; -1 when none is free or no room is left.
  int Take();
  void Release(int slot) {
    if (slot >= 0 && slot < kPoolSlots) slots_[slot] = nullptr;
  }
  // Makes sure that n more bytes (and the fill's nul) fit; false when impossible.
  bool Ensure(size_t n);
  // Appends a character to the text at the fill; false when the pool cannot grow.
  bool Append(char c);
  // Counts the text being built, with its nul, into the fill; false when no room is left.
  bool Close() {
    if (!Ensure(1)) return false;
    ++fill_;
    buffer_[fill_] = 0;
    return true;
  }
  // Counts n bytes just written at the fill (they end with a nul) into the fill.
  void Commit(size_t n) { fill_ += n; buffer_[fill_] = 0; }
  char* At(int slot) const { return slots_[slot]; }
  char*& Entry(int slot) { return slots_[slot]; }
  char* FillPointer() const { return buffer_ + fill_; }
  bool Owns(const char* p) const { return p >= buffer_ && p < buffer_ + capacity_; }
  size_t Room() const { return capacity_ - fill_ - 1; }
  // Which slots are taken, as a bit mask.
  void TakenMask(bool taken[kPoolSlots]) const {
    for (int i = 0; i < kPoolSlots; ++i) taken[i] = slots_[i] != nullptr;
  }

 private:
  void Compact();
  char* slots_[kPoolSlots] = {};
  char* buffer_ = nullptr;
  size_t capacity_ = 0;  // bytes of the buffer
  size_t fill_ = 0;      // bytes in use; buffer_[fill_] is a nul
};

// ---- Library state ---------------------------------------------------------------------
constexpr int kStackCells = 120;

struct LibState {
  bool initialised = false;
  ExprEnv* env = nullptr;
  ExprValue* stack = nullptr;  // kStackCells cells
  int depth = 0;
  TextPool pool;
  uint8_t* keyBuffer = nullptr;  // the result buffer of EXPREVALS
  uint16_t keyBufferSize = 0;
  const char* operatorWords[3] = {};  // and, not, or (from "TextOperators")
};
LibState& Lib();
HINSTANCE LibraryInstance();

// A blank-safe zero environment for conversions before EXPRINIT.
const ExprEnv& Env();

// ---- Evaluation core (eval.cpp) -------------------------------------------------------
// The characters of a text cell.
inline const char* TextOf(const ExprValue& v) {
  return v.payload.text.slot >= 0 ? Lib().pool.At(v.payload.text.slot) : v.payload.text.ptr;
}
void ReleaseCell(ExprValue& v);
// Cell conversions; each returns 0 or -2000 (no pool room).
int16_t ToNumber(ExprValue& v);
int16_t ToText(ExprValue& v);
int16_t ToDate(ExprValue& v);
int16_t ToTime(ExprValue& v);
int16_t ToBoolean(ExprValue& v);
int16_t ConvertTo(ExprValue& v, int16_t type);
// A text cell with a fresh pool copy of n characters (the cell's own slot released).
int16_t CopyTextToPool(ExprValue& v, const char* text, size_t n);

// Runs code until its end instruction; on success its value is the top cell. After an
// error the stack is back at its depth on entry. With summaryAt, the run is a summary's
// argument code: it ends at the summary call (its offset in *summaryAt, the arguments
// left on the stack), and an end or skip instruction before it gives -2007.
int16_t Run(const uint8_t* code, ExprFieldFetch fetch, const void* summaryArea, ExprContext context,
            size_t* summaryAt = nullptr);
// The exact-case mode of the code being run (its header 24).
bool ExactCase();
void SetExactCase(bool exact);
// Compares two texts as the evaluator does: OEM bytes in exact mode, else case-blind.
int CompareTexts(const char* a, size_t la, const char* b, size_t lb);

// ---- Results of built-in functions (evalfunc.cpp) ------------------------------------
// The cell becomes a blank of type (its text released).
void MakeBlank(ExprValue& v, int16_t type);
void SetNumber(ExprValue& v, double d);
void SetBoolean(ExprValue& v, bool b);
void SetDayOrTime(ExprValue& v, int16_t type, uint32_t w);
// The cell becomes a pool copy of the n characters at s (which may be the cell's own
// text), at most 65535 of them. No room: a blank text and -2000.
int16_t SetTextResult(ExprValue& v, const char* s, size_t n);

// The function families: each runs function fn on its argument cells a[0 .. argc-1]
// (a[0] is a fresh cell for a call without arguments), leaves the result in a[0] and
// returns true when fn is one of its own; *rc gets 0 or -2000.
bool CallNumeric(uint16_t fn, uint16_t argc, ExprValue* a, int16_t* rc);
bool CallText(uint16_t fn, uint16_t argc, ExprValue* a, int16_t* rc);
bool CallDateTime(uint16_t fn, uint16_t argc, ExprValue* a, int16_t* rc);

// ---- Running summaries (summary.cpp) -------------------------------------------------
// The value of summary function fn read from its accumulator at area into v.
void ReadSummary(uint16_t fn, const uint8_t* area, ExprValue& v);

// ---- Display formats (format.cpp) ------------------------------------------------------
// NUMFORMAT into out of capacity bytes (nul included); a text that would not fit shows
// as asterisks. Returns the length of the text plus 1.
uint16_t FormatNumber(const char* pattern, double x, char* out, size_t capacity);

// Runs one built-in function on the top cells of the stack (evalfunc.cpp).
int16_t CallFunction(uint16_t number, uint16_t argc, ExprContext context);

// ---- Pattern compilers (patterns.cpp) -------------------------------------------------
int16_t CompileNumberPattern(char* pattern, const ExprEnv& env);
int16_t CompileDatePattern(char* pattern, const char letters[19]);

// The lexer's operator words; set by EXPRINIT.
void SetOperatorWords(const char* const* words, size_t count);

}  // namespace expr
