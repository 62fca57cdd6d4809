// EXPREVAL: the stack machine over value cells, with the cell conversions, the
// operators and the comparison of two cells.
//
// The stack (120 cells) is shared by nested evaluations: a fetch callback may evaluate
// other code, which works above the caller's cells and restores the depth.

#include <cmath>
#include <string>

#include "convtext.h"
#include "exprconv.h"
#include "exprlib.h"

namespace expr {

namespace {

using exprcodec::Get16;
using exprcodec::Get32;

// Postfix code runs on a shared stack of cells: Run decodes instructions, Push and Fetch load
// operands, Binary and CallFunction work on them, and EXPREVAL hands out the top cell. Texts are
// either borrowed or held in a pool slot, which must be released before its cell is overwritten.
// This flag is global too: EXPREVAL clears it, the code's header may set it, and Fetch restores it
// after each callback, because a nested evaluation would leave its own setting behind.
bool g_exact = false;  // the code's header asks for exact text comparisons

// Slot -1 marks borrowed characters that ReleaseCell leaves alone. An earlier slot is not released
// here, so the caller must do that first. The length keeps only 16 bits, which is why Fetch
// refuses texts of 65536 bytes or more.
void SetText(ExprValue& v, const char* ptr, size_t length, int slot) {
  v.type = EXPR_TEXT;
  v.payload.text.ptr = ptr;
  v.payload.text.length = static_cast<uint16_t>(length);
  v.payload.text.slot = static_cast<int16_t>(slot);
}

// A new text in the pool from a writer that fills at most room bytes (nul included).
template <typename Writer>
int16_t MakeText(ExprValue& v, size_t want, size_t least, Writer write) {
  // Short of want bytes, the writer gets whatever is left, provided that is at least least. A
  // number asks for 129 but settles for 2, so with 50 bytes left it is formatted into 50; a date
  // insists on its full 11.
  TextPool& pool = Lib().pool;
  size_t room = want;
  if (!pool.Ensure(want)) {
    room = pool.Room();
    if (room < least) {
      v.blank = 1;
      return -2000;
    }
  }
  const int slot = pool.Take();
  if (slot < 0) {
    v.blank = 1;
    return -2000;
  }
  char* at = pool.FillPointer();
  // A writer that refuses the value is no evaluation error: the slot goes back, the cell turns
  // blank and the run continues with 0.
  if (!write(at, room)) {
    pool.Release(slot);
    v.blank = 1;
    return 0;
  }
  const size_t n = strlen(at);
  // Only the characters written and their nul are kept, not the whole room that was asked for.
  pool.Commit(n + 1);
  SetText(v, pool.At(slot), n, slot);
  return 0;
}

}  // namespace

// Setting the slot to -1 makes a second call harmless. The type is checked first because the
// payload's bytes hold something else in cells that are not texts.
void ReleaseCell(ExprValue& v) {
  if (v.type == EXPR_TEXT && v.payload.text.slot >= 0) {
    Lib().pool.Release(v.payload.text.slot);
    v.payload.text.slot = -1;
  }
}

int16_t CopyTextToPool(ExprValue& v, const char* text, size_t n) {
  TextPool& pool = Lib().pool;
  // A text inside the pool may move while the pool makes room: copy it out first.
  std::string inside;
  // The copy also covers a text that belongs to v itself.
  if (pool.Owns(text)) {
    inside.assign(text, n);
    text = inside.data();
  }
  if (!pool.Ensure(n + 1)) return -2000;
  const int slot = pool.Take();
  if (slot < 0) return -2000;
  char* at = pool.FillPointer();
  memmove(at, text, n);
  at[n] = 0;
  pool.Commit(n + 1);
  // The old slot is given up only once the new text is complete, so a failure above leaves the
  // cell as it was.
  ReleaseCell(v);
  SetText(v, pool.At(slot), n, slot);
  return 0;
}

// Returns 0 for every input: text that cannot be parsed and unknown types give a blank cell, not
// an error. A cell that was blank stays blank.
int16_t ToNumber(ExprValue& v) {
  const bool blank = v.blank != 0;
  double d = 0;
  switch (v.type) {
    case EXPR_NUMBER: return 0;
    case EXPR_TEXT:
      if (!blank) {
        int16_t err = 0;
        d = exprconv::ParseValueByPicture(Env(), TextOf(v), 32, 32, &err, exprconv::ConvArith::kMultiply);
        if (err) v.blank = 1;
      }
      // Must come before the number is stored, since that overwrites the slot and the pool entry
      // could no longer be released.
      ReleaseCell(v);
      break;
    case EXPR_DATE:
    case EXPR_TIME: d = v.payload.day; break;
    case EXPR_BOOLEAN: d = v.payload.boolean ? 1 : 0; break;
    default: v.blank = 1; break;
  }
  v.type = EXPR_NUMBER;
  v.payload.number = d;
  return 0;
}

int16_t ToText(ExprValue& v) {
  if (v.type == EXPR_TEXT) return 0;
  // The value is saved first because SetText overwrites the payload; the writers below read it
  // from old.
  const ExprValue old = v;
  // Makes the cell a valid empty text without a slot, so the early return for blanks and a failing
  // MakeText both leave something that can be released. The blank flag is untouched.
  SetText(v, "", 0, -1);
  if (old.blank) return 0;
  const ExprEnv& env = Env();
  switch (old.type) {
    case EXPR_NUMBER:
      return MakeText(v, 129, 2, [&](char* at, size_t room) {
        exprconv::FormatDecimalText(env, old.payload.number, static_cast<uint16_t>(room), at);
        return true;
      });
    case EXPR_DATE:
      return MakeText(v, 11, 11, [&](char* at, size_t room) {
        int16_t err = 0;
        exprconv::FormatDateText(env, old.payload.day, static_cast<uint16_t>(room), at, &err, 1);
        return err == 0;
      });
    case EXPR_TIME:
      return MakeText(v, 24, 24, [&](char* at, size_t room) {
        int16_t err = 0;
        exprconv::FormatTimeText(env, old.payload.time, static_cast<uint16_t>(room), 3, at, &err);
        return err == 0;
      });
    case EXPR_BOOLEAN: {
      const char* word = old.payload.boolean ? env.trueWord : env.falseWord;
      // The word is borrowed from the environment, hence slot -1, and has to outlive the cell.
      SetText(v, word, strlen(word), -1);
      return 0;
    }
    default: v.blank = 1; return 0;
  }
}

int16_t ToBoolean(ExprValue& v) {
  int16_t b = 0;
  switch (v.type) {
    case EXPR_BOOLEAN: return 0;
    // Numbers within 1e-13 of zero count as false, the tolerance Compare uses for equality: 1e-14
    // is false, 0.001 is true.
    case EXPR_NUMBER: b = (v.payload.number < -1e-13 || v.payload.number > 1e-13) ? 1 : 0; break;
    case EXPR_TEXT:
      if (!v.blank) b = exprconv::ParseBoolText(Env(), TextOf(v)) ? 1 : 0;
      ReleaseCell(v);
      break;
    case EXPR_DATE:
    case EXPR_TIME: b = v.payload.day != 0 ? 1 : 0; break;
    default: v.blank = 1; break;
  }
  v.type = EXPR_BOOLEAN;
  v.payload.boolean = b;
  return 0;
}

namespace {

// Limits the value before the cast, since converting a double outside the 32-bit range is
// undefined. Fractions drop toward zero, so 1.9 gives 1. Negative values keep their two's
// complement bits: -1.7 becomes 4294967295.
uint32_t Truncate(double d, double top) {
  if (std::isnan(d)) return kExprInvalidDate;
  if (d > top) d = top;
  if (d < -2147483648.0) d = -2147483648.0;
  return static_cast<uint32_t>(static_cast<int32_t>(std::trunc(d)));
}

int16_t ToDayOrTime(ExprValue& v, int16_t type) {
  if (v.type == type) return 0;
  uint32_t w = 0;
  switch (v.type) {
    // Times count hundredths of a second, and a day has 24 * 3600 * 100 = 8640000 of them, so
    // 8639999 is the last valid time.
    case EXPR_NUMBER: w = Truncate(v.payload.number, type == EXPR_DATE ? 2000000.0 : 8639999.0); break;
    case EXPR_TEXT:
      if (!v.blank) {
        int16_t err = 0;
        w = type == EXPR_DATE ? exprconv::ParseDateText(Env(), TextOf(v), &err)
                              : exprconv::ParseTimeText(Env(), TextOf(v), &err);
        if (err) v.blank = 1;
      }
      // Released while the type is still EXPR_TEXT; ReleaseCell would ignore the cell once the
      // type has changed.
      ReleaseCell(v);
      break;
    case EXPR_DATE: w = v.payload.day < 8639999u ? v.payload.day : 8639999u; break;  // to a time
    case EXPR_TIME: w = v.payload.time; break;                                       // to a date
    case EXPR_BOOLEAN: w = v.payload.boolean ? 1 : 0; break;
    default: v.blank = 1; break;
  }
  v.type = type;
  v.payload.day = w;
  return 0;
}

}  // namespace

int16_t ToDate(ExprValue& v) { return ToDayOrTime(v, EXPR_DATE); }
int16_t ToTime(ExprValue& v) { return ToDayOrTime(v, EXPR_TIME); }

// An unknown target type leaves the cell unchanged and still returns 0.
int16_t ConvertTo(ExprValue& v, int16_t type) {
  switch (type) {
    case EXPR_NUMBER: return ToNumber(v);
    case EXPR_TEXT: return ToText(v);
    case EXPR_DATE: return ToDate(v);
    case EXPR_TIME: return ToTime(v);
    case EXPR_BOOLEAN: return ToBoolean(v);
    default: return 0;
  }
}

// Compares two texts: exact mode on OEM copies, byte by byte, a prefix first; else the
// system's case-insensitive comparison. The code's and the host's texts stay untouched.
int CompareTexts(const char* a, size_t la, const char* b, size_t lb) {
  if (!g_exact) {
    // Reduced to -1, 0 or 1 so that both modes return the same set of results. This mode ignores
    // the lengths and relies on the terminators.
    int r = exprconv::CompareNoCase(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  std::string x(la, 0), y(lb, 0);
  exprconv::CopyToOem(a, x.data(), la);
  exprconv::CopyToOem(b, y.data(), lb);
  const size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared unsigned, so characters above 127 sort after the ASCII ones.
    unsigned char p = static_cast<unsigned char>(x[i]), q = static_cast<unsigned char>(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  // With equal beginnings the shorter text comes first: "abc" against "abcd" gives -1.
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

namespace {

bool IsDayOrTime(int16_t t) { return t == EXPR_DATE || t == EXPR_TIME; }

// Compares two cells into -1, 0 or 1, after making their types agree.
int16_t Compare(ExprValue& l, ExprValue& r, int* out) {
  int16_t rc = 0;
  switch (r.type) {
    case EXPR_NUMBER:
      // A number meeting a text is compared as text, not the other way round, so 10 and '9' are
      // ordered by their characters and not by value.
      if (l.type == EXPR_TEXT) rc = ToText(r);
      else if (l.type != EXPR_NUMBER) rc = ToNumber(l);
      break;
    case EXPR_TEXT:
      // Against a date or time it is the text that gets parsed; text that does not parse turns
      // blank and then sorts as a blank.
      if (l.type == EXPR_DATE) rc = ToDate(r);
      else if (l.type == EXPR_TIME) rc = ToTime(r);
      else if (l.type != EXPR_TEXT) rc = ToText(l);
      break;
    case EXPR_DATE:
    case EXPR_TIME:
      // Two different types without a text, such as a date and a number, meet as numbers.
      if (l.type == EXPR_TEXT) rc = ConvertTo(l, r.type);
      else if (l.type != r.type) rc = ToNumber(l) | ToNumber(r);
      break;
    case EXPR_BOOLEAN:
      if (l.type == EXPR_TEXT) rc = ToText(r);
      else if (l.type != EXPR_BOOLEAN) rc = ToNumber(l) | ToNumber(r);
      break;
    default: break;
  }
  if (rc) return rc;
  int result = 0;
  const bool lb = l.blank != 0, rb = r.blank != 0;
  switch (l.type) {
    case EXPR_TEXT:
      // A blank sorts before every value and two blanks are equal; dates, times and numbers follow
      // the same rule.
      if (lb || rb) result = lb == rb ? 0 : (lb ? -1 : 1);
      else result = CompareTexts(TextOf(l), l.payload.text.length, TextOf(r), r.payload.text.length);
      // Both slots go back here because Binary next turns the left cell into a boolean, which
      // ReleaseCell would no longer recognise as a text.
      ReleaseCell(l);
      ReleaseCell(r);
      break;
    case EXPR_DATE:
    case EXPR_TIME:
      if (lb || rb) result = lb == rb ? 0 : (lb ? -1 : 1);
      else result = l.payload.day < r.payload.day ? -1 : (l.payload.day > r.payload.day ? 1 : 0);
      break;
    case EXPR_BOOLEAN: {
      // Unlike the other types, a blank boolean simply counts as false, so blank equals false
      // here.
      const int x = (!lb && l.payload.boolean) ? 1 : 0, y = (!rb && r.payload.boolean) ? 1 : 0;
      result = x - y;
      break;
    }
    default: {
      if (lb || rb) {
        result = lb == rb ? 0 : (lb ? -1 : 1);
      } else {
        const double d = l.payload.number - r.payload.number;
        // The tolerance hides rounding noise: 0.1 + 0.2 differs from 0.3 by about 5.6e-17 and
        // compares as equal.
        result = d < -1e-13 ? -1 : (d > 1e-13 ? 1 : 0);
      }
      break;
    }
  }
  *out = result;
  return 0;
}

// Add and subtract share their coercions; sub carries the differences.
int16_t AddOrSubtract(ExprValue& l, ExprValue& r, bool sub) {
  int16_t rc = 0;
  // Two dates, or two times, subtract to a plain number: day 45010 minus day 45000 gives the
  // number 10, not a date.
  if (sub && l.type == r.type && IsDayOrTime(l.type)) {
    rc = ToNumber(l) | ToNumber(r);
  } else if (IsDayOrTime(r.type) && l.type != r.type) {
    // The left side passes through a number first, so that in '5' + date the text is read as the
    // count 5 and not parsed as a date.
    rc = ToNumber(l) | ConvertTo(l, r.type);
  } else {
    // The right side likewise becomes a number before it takes the left side's date or time type.
    // That last step drops fractions, so a date plus 1.5 moves by one day.
    if (r.type == EXPR_TEXT || r.type == EXPR_BOOLEAN) rc = ToNumber(r);
    if (IsDayOrTime(l.type)) rc |= ConvertTo(r, l.type);
    else if (l.type == EXPR_TEXT || l.type == EXPR_BOOLEAN) rc |= ToNumber(l);
  }
  if (rc) return rc;
  if (l.type == EXPR_NUMBER) {
    // A blank counts as 0 in number arithmetic, and even blank + blank gives 0 and not a blank.
    const double right = r.blank ? 0 : r.payload.number;
    if (l.blank) l.payload.number = sub ? -right : right;
    else l.payload.number = sub ? l.payload.number - right : l.payload.number + right;
    l.blank = 0;
    return 0;
  }
  // Dates and times: 32-bit arithmetic; a time sum wraps at midnight, a difference not.
  if (l.blank && r.blank) return 0;
  const uint32_t right = r.blank ? 0 : r.payload.day;
  uint32_t w;
  if (l.blank) w = sub ? 0u - right : right;
  else w = sub ? l.payload.day - right : l.payload.day + right;
  // Example: 23:53:20 is 8600000, and adding 100000 (16:40 minutes) gives 8700000, which wraps to
  // 60000, that is 00:10:00.
  if (!sub && l.type == EXPR_TIME && w > 8639999u) w %= 8640000u;
  l.payload.day = w;
  l.blank = 0;
  return 0;
}

// Leaves the result in l, the lower of the two cells; Run then releases and drops r.
int16_t Binary(uint8_t op, ExprValue& l, ExprValue& r) {
  int16_t rc = 0;
  switch (op) {
    case exprcodec::kAdd: return AddOrSubtract(l, r, false);
    case exprcodec::kSub: return AddOrSubtract(l, r, true);
    case exprcodec::kMul:
      rc = ToNumber(l) | ToNumber(r);
      // A blank factor makes the product 0, not blank.
      l.payload.number = (l.blank || r.blank) ? 0 : l.payload.number * r.payload.number;
      l.blank = 0;
      return rc;
    case exprcodec::kDiv:
      rc = ToNumber(l) | ToNumber(r);
      // Dividing by zero or by a blank yields a blank result, not an error; a blank dividend over
      // a nonzero divisor gives 0.
      if (r.blank || r.payload.number == 0) {
        l.blank = 1;
      } else {
        l.payload.number = l.blank ? 0 : l.payload.number / r.payload.number;
        l.blank = 0;
      }
      return rc;
    case exprcodec::kAnd:
    case exprcodec::kOr: {
      rc = ToBoolean(l) | ToBoolean(r);
      // Both sides are already evaluated, so nothing is short-circuited. The blank flags are
      // consulted below because a blank operand has to count as false whatever its payload holds.
      const bool x = l.payload.boolean != 0, y = r.payload.boolean != 0;
      bool b;
      if (op == exprcodec::kAnd) b = !l.blank && !r.blank && x && y;
      else if (l.blank && r.blank) b = false;
      else if (l.blank) b = y;
      else if (r.blank) b = x;
      else b = x || y;
      SetBoolean(l, b);
      return rc;
    }
    default: {  // comparisons
      int c = 0;
      // An error returns before l is overwritten, so a text still in it is released when Run
      // unwinds the stack.
      rc = Compare(l, r, &c);
      if (rc) return rc;
      bool b = false;
      switch (op) {
        case exprcodec::kLess: b = c < 0; break;
        case exprcodec::kGreater: b = c > 0; break;
        case exprcodec::kLessEq: b = c <= 0; break;
        case exprcodec::kGreaterEq: b = c >= 0; break;
        case exprcodec::kEqual: b = c == 0; break;
        default: b = c != 0; break;
      }
      SetBoolean(l, b);
      return 0;
    }
  }
}

// Fetches field (type, ref, size) into the cell on top of the stack.
int16_t Fetch(ExprValue& cell, uint8_t type, uint32_t ref, uint16_t size, ExprFieldFetch fetch,
              ExprContext context) {
  TextPool& pool = Lib().pool;
  cell = ExprValue();
  cell.type = type;
  // Gives the cell a defined slot before any exit, so unwinding after an error does not release a
  // slot the cell never took.
  cell.payload.text.slot = -1;
  if (fetch == nullptr) return -2004;
  // The callback may call EXPREVAL, which resets the flag; it is put back after each fetch so that
  // the rest of this code compares as its header asked.
  const bool exact = g_exact;
  int16_t rc = 0;
  if (type == EXPR_TEXT) {
    if (!pool.Ensure(static_cast<size_t>(size) + 1)) {
      cell.blank = 1;
      return -2000;
    }
    const int slot = pool.Take();
    if (slot < 0) {
      cell.blank = 1;
      return -2000;
    }
    char* area = pool.FillPointer();
    // The host receives a buffer that reads as a string of exactly size characters, with its nul
    // in the extra byte.
    memset(area, 'A', size);
    area[size] = 0;
    // Committed before the callback, so that texts made by a nested evaluation land behind this
    // area and not inside it.
    pool.Commit(static_cast<size_t>(size) + 1);
    // The host gets the address of the pool entry, so it can either fill the area or point the
    // entry at a text of its own.
    rc = fetch(ref, &pool.Entry(slot), &cell.blank, context);
    g_exact = exact;
    // The address is looked up again and area is not reused: the host may have replaced the
    // pointer, or a nested evaluation may have made the pool move.
    char* text = pool.At(slot);
    if (rc != 0 || cell.blank) {
      pool.Release(slot);
      cell.blank = 1;
      SetText(cell, "", 0, -1);
      // The host's own error code is not passed on; any nonzero value becomes -2004.
      return rc != 0 ? -2004 : 0;
    }
    if (!pool.Owns(text)) {
      // The host lent a text of its own: it has no slot and is never moved by the pool.
      pool.Release(slot);
      const size_t n = text ? strnlen(text, 0x10000) : 0;
      if (n >= 0x10000) return -2004;
      SetText(cell, text ? text : "", n, -1);
    } else {
      // The search stops at size, so a host that fills the whole field without a nul still gets a
      // terminated text from the extra byte.
      const size_t n = strnlen(text, size);
      text[n] = 0;
      SetText(cell, text, n, slot);
    }
    // An empty text counts as blank, wherever its characters came from.
    if (cell.payload.text.length == 0) {
      ReleaseCell(cell);
      cell.blank = 1;
    }
    return 0;
  }
  if (type == EXPR_LONGTEXT) {
    ExprLongText lt = {nullptr, 0};
    rc = fetch(ref, &lt, &cell.blank, context);
    g_exact = exact;
    if (rc != 0) return -2004;
    // Turns the long text into an ordinary text cell, so no later step sees EXPR_LONGTEXT.
    SetText(cell, "", 0, -1);
    if (cell.blank || lt.text == nullptr) {
      cell.blank = 1;
      return 0;
    }
    if (lt.length >= 0x10000) return -2004;
    size_t n = lt.length;
    // One trailing nul counted by the host is dropped: "hello" delivered with length 6 is stored
    // with length 5.
    if (n > 0 && lt.text[n - 1] == 0) --n;
    // A copy in the pool gives the text its nul, which the host's need not have.
    if (int16_t r = CopyTextToPool(cell, lt.text, n); r != 0) return r;
    if (n == 0) {
      ReleaseCell(cell);
      cell.blank = 1;
    }
    return 0;
  }
  // Other types have a fixed size, so the host writes the value straight into the cell.
  rc = fetch(ref, cell.payload.bytes, &cell.blank, context);
  g_exact = exact;
  return rc != 0 ? -2004 : 0;
}

// The new cell starts with slot -1, so it can be released even if filling it fails. A full stack
// gives -2005.
int16_t Push(ExprValue** cell) {
  LibState& lib = Lib();
  if (lib.depth >= kStackCells) return -2005;
  *cell = &lib.stack[lib.depth++];
  **cell = ExprValue();
  (*cell)->payload.text.slot = -1;
  return 0;
}

// Cells are released one by one on the way down, because lowering the depth alone would leave
// their pool slots taken.
void PopTo(int depth) {
  LibState& lib = Lib();
  while (lib.depth > depth) ReleaseCell(lib.stack[--lib.depth]);
}

}  // namespace

bool ExactCase() { return g_exact; }
// The flag is private to this source file, so other code has to read and change it through this
// pair.
void SetExactCase(bool exact) { g_exact = exact; }

// Runs code from pos until its end; the result stays on the stack. Shared with the
// running summaries, which run a summary's argument code the same way.
int16_t Run(const uint8_t* code, ExprFieldFetch fetch, const void* summaryArea, ExprContext context,
            size_t* summaryAt) {
  LibState& lib = Lib();
  // Cells below entry belong to an outer evaluation. The depth checks count from here, so faulty
  // code cannot consume the caller's cells.
  const int entry = lib.depth;
  for (size_t pos = 0;;) {
    const uint8_t op = code[pos];
    size_t step = exprcodec::InstructionSize(code, pos);
    ExprValue* cell = nullptr;
    int16_t rc = 0;
    if (summaryAt != nullptr && (op == exprcodec::kEnd || op == exprcodec::kSkip)) {
      PopTo(entry);
      return -2007;  // a summary's arguments that do not end at its call
    }
    switch (op) {
      case exprcodec::kEnd:
        // At least one cell must have been pushed. On failure nothing lies above entry, so there
        // is nothing to unwind.
        return lib.depth > entry ? 0 : -2005;
      case exprcodec::kExactCase: g_exact = true; break;
      // Nothing to compute: parentheses, separators and the empty argument list are there for
      // EXPRDISPLAY, and ignoring case is already the state EXPREVAL starts with.
      case exprcodec::kIgnoreCase:
      case exprcodec::kParen:
      case exprcodec::kNextArg:
      case exprcodec::kEmptyArgs: break;
      case exprcodec::kNumber:
        rc = Push(&cell);
        if (!rc) {
          cell->type = EXPR_NUMBER;
          cell->payload.number = exprcodec::GetDouble(code + pos + 1);
        }
        break;
      case exprcodec::kText:
      case exprcodec::kNumFormat:
      case exprcodec::kDateFormat:
        rc = Push(&cell);
        if (!rc) {
          // The constant is not copied; the cell points into the code, which therefore has to
          // outlive the result.
          SetText(*cell, reinterpret_cast<const char*>(code + pos + 2), code[pos + 1], -1);
          cell->blank = code[pos + 1] == 0;
        }
        break;
      case exprcodec::kField:
        // Checked before the push, so an unknown field type never reaches the host.
        if (code[pos + 1] >= 6) {
          rc = -2004;
        } else if (!(rc = Push(&cell))) {
          // The cell is already on the stack, so an evaluation nested in the callback works above
          // it.
          rc = Fetch(*cell, code[pos + 1], Get32(code + pos + 2), Get16(code + pos + 6), fetch, context);
        }
        break;
      case exprcodec::kSkip:  // over a summary's argument code, to its call
        // The operand is added to the instruction's own size: an operand of 20 moves the position
        // 20 bytes past the end of this instruction.
        step += Get16(code + pos + 1);
        break;
      case exprcodec::kCall: {
        const uint16_t fn = Get16(code + pos + 1), argc = Get16(code + pos + 3);
        // With summaryAt set, the run ends successfully at the summary's call: its position is
        // handed back and the evaluated arguments stay on the stack for the caller.
        if (exprcodec::IsSummaryFunction(fn) && summaryAt != nullptr) {
          if (lib.depth - entry < argc) {
            rc = -2007;
          } else {
            *summaryAt = pos;
            return 0;
          }
        } else if (exprcodec::IsSummaryFunction(fn)) {
          // A running summary is read from its accumulator; without an area it is blank.
          rc = Push(&cell);
          if (!rc) {
            cell->type = EXPR_NUMBER;
            cell->blank = 1;
            // The call's third operand is the byte offset of this summary's accumulator within the
            // area.
            if (summaryArea != nullptr)
              ReadSummary(fn, static_cast<const uint8_t*>(summaryArea) + Get16(code + pos + 5), *cell);
          }
        } else if (lib.depth - entry < argc) {
          rc = -2005;  // the code asks for more cells than it pushed
        } else {
          rc = CallFunction(fn, argc, context);
        }
        break;
      }
      case exprcodec::kNot:
      case exprcodec::kNeg: {
        if (lib.depth - entry < 1) {
          rc = -2005;
          break;
        }
        ExprValue& v = lib.stack[lib.depth - 1];
        if (op == exprcodec::kNot) {
          ToBoolean(v);
          // A blank operand counts as false, so its negation is true.
          v.payload.boolean = v.blank ? 1 : !v.payload.boolean;
        } else {
          ToNumber(v);
          v.payload.number = v.blank ? 0 : -v.payload.number;
        }
        // Cleared only now, since both branches above still had to read it.
        v.blank = 0;
        break;
      }
      default:
        if (op >= exprcodec::kLess && op <= exprcodec::kDiv) {
          if (lib.depth - entry < 2) {
            rc = -2005;
            break;
          }
          // The right operand was pushed last and lies on top: for 10 - 3, r is 3 and l is 10.
          ExprValue& r = lib.stack[lib.depth - 1];
          ExprValue& l = lib.stack[lib.depth - 2];
          rc = Binary(op, l, r);
          // Done even when Binary failed; l is still on the stack then and goes with the unwinding
          // below.
          ReleaseCell(r);
          --lib.depth;
        } else {
          rc = -2003;  // not an instruction
        }
        break;
    }
    // Errors from all instructions meet here, so a failed run gives back its pool slots and leaves
    // the caller's depth as it found it.
    if (rc) {
      PopTo(entry);
      return rc;
    }
    pos += step;
  }
}

}  // namespace expr

using namespace expr;

TALWEXPR_API int16_t EXPREVAL(const uint8_t* code, ExprResult* result, ExprFieldFetch fetch,
                              void* summaryArea, ExprContext context) {
  LibState& lib = Lib();
  // Nothing has been pushed or reset yet, so this exit needs no cleanup.
  if (!lib.initialised || code == nullptr) return -2003;
  const int entry = lib.depth;
  // Has to precede Run, because the header instruction can only switch exact comparison on.
  g_exact = false;
  int16_t rc = Run(code, fetch, summaryArea, context);
  // Run has already unwound the stack, and result is left unwritten.
  if (rc) return rc;
  ExprValue& top = lib.stack[lib.depth - 1];
  // The result's characters stay in the pool (or the code, or the host's text) until the
  // next call into the library; the slot goes back.
  result->type = top.type;
  result->blank = top.blank;
  if (top.type == EXPR_TEXT) {
    result->value = TextOf(top);
    result->size = top.blank ? 0 : top.payload.text.length;
  } else {
    // Points into the stack cell itself, so a later evaluation that reuses the cell overwrites the
    // value; callers must copy it before that.
    result->value = top.payload.bytes;
    // Sizes are in bytes: 8 for a number, 2 for a boolean, 4 for a date or time, and 0 for a
    // blank.
    result->size = top.blank ? 0 : (top.type == EXPR_NUMBER ? 8 : (top.type == EXPR_BOOLEAN ? 2 : 4));
  }
  // Restores the depth found on entry, which also drops cells left below the result.
  PopTo(entry);
  return 0;
}
