// Inspecting compiled code without a record: type and size prediction (EXPRTYPE), the
// field walkers, the case mode of text comparisons, and the compilation of literal
// format patterns inside stored code (EXPRFMTCVT).

#include <algorithm>

#include "exprlib.h"

namespace expr {

namespace {

using exprcodec::Get16;
using exprcodec::Get32;
using exprcodec::InstructionSize;

// A type cell: the value type, the largest size in bytes (a text's counts its nul) and
// whether the value may be blank.
struct TypeCell {
  int16_t type;
  int32_t size;
  bool mayBlank;
};

// The size of a value shown as text.
int32_t ShownSize(const TypeCell& c) {
  // Each result counts the nul, as a text's own size does, so callers can compare or add them
  // directly. Texts and long texts fall to the default and keep the size they have.
  switch (c.type) {
    case EXPR_NUMBER: return 129;
    case EXPR_DATE: return 11;
    case EXPR_TIME: return 14;
    case EXPR_BOOLEAN: return 4;
    default: return c.size;
  }
}

TypeCell Text(int32_t size) { return {EXPR_TEXT, size, false}; }

// The result cell of a call of fn over its arguments a[0 .. n-1].
TypeCell CallType(uint16_t fn, const TypeCell* a, int n) {
  // An index outside the given arguments reads as an 8-byte number. That makes arg(n - 2) valid
  // for a single argument, and a missing one then counts 129 bytes when shown.
  auto arg = [&](int i) { return i >= 0 && i < n ? a[i] : TypeCell{EXPR_NUMBER, 8, true}; };
  switch (fn) {
    case 8: return Text(2);                                   // Chr
    case 11: case 54: case 82: return {EXPR_DATE, 4, false};  // Date Today TextToDate
    case 53: case 78: case 81: return {EXPR_TIME, 4, false};  // Time CurrTime TextToTime
    case 13: case 35: return Text(10);                        // DayName MonthName
    case 17: case 84: return Text(255);                       // DateToText NumToText
    case 79: return Text(52);                                 // ^ADateToText
    case 80:                                                  // ^ATimeToText
      return Text(24 + std::max(ShownSize(arg(n - 2)), ShownSize(arg(n - 1))));
    case 24: case 27: case 39: case 69: case 70: case 83: case 85:
      return {EXPR_BOOLEAN, 2, false};
    case 25: case 30: case 31: case 40: case 44: case 55: case 56: case 58: {  // text of the first
      // A text or long text keeps its own size; another type becomes a text of its shown size, so
      // a date gives 11.
      TypeCell c = arg(0);
      if (c.type != EXPR_TEXT && c.type != EXPR_LONGTEXT) c = Text(ShownSize(c));
      return c;
    }
    case 9: {  // Combine
      // Starts at 1 for the final nul; each argument then adds its shown size less its own nul.
      // Texts of sizes 5 and 3 give 1 + 4 + 2 = 7.
      int32_t size = 1;
      bool longText = false;
      for (int i = 0; i < n; ++i) {
        size += ShownSize(a[i]) - 1;
        longText = longText || a[i].type == EXPR_LONGTEXT;
      }
      return {longText ? EXPR_LONGTEXT : EXPR_TEXT, size, false};
    }
    case 20: {  // Fill
      if (arg(0).type == EXPR_LONGTEXT) return arg(0);
      int32_t u = ShownSize(arg(0));
      // Keeps the division below from dividing by zero. With u = 5 the result is 5 * 51 + 1 = 256.
      if (u == 0) u = 1;
      return Text(u * (256 / u) + 1);
    }
    case 43: {  // Replace
      const bool longText = arg(0).type == EXPR_LONGTEXT || arg(3).type == EXPR_LONGTEXT;
      return {longText ? EXPR_LONGTEXT : EXPR_TEXT, arg(0).size + arg(3).size - 1, false};
    }
    case 23: {  // If
      const TypeCell t = arg(1), e = arg(2);
      // The first branch decides the type unless a text is involved. A long text in the second
      // branch wins at once, and one in the first is returned at the end; otherwise one text makes
      // the result a text as large as the larger shown size. A number against a text of size 5
      // gives a text of 129.
      if (e.type == EXPR_LONGTEXT) return e;
      if (t.type == EXPR_TEXT || (e.type == EXPR_TEXT && t.type != EXPR_LONGTEXT))
        return Text(std::max(ShownSize(t), ShownSize(e)));
      return t;
    }
    case 7: {  // Blank
      const TypeCell v = arg(0), r = arg(1);
      // The same choice as for If, between the tested value and its replacement.
      if (r.type == EXPR_LONGTEXT) return {EXPR_LONGTEXT, r.size, false};
      if (v.type == EXPR_TEXT || (r.type == EXPR_TEXT && v.type != EXPR_LONGTEXT))
        return Text(std::max(ShownSize(v), ShownSize(r)));
      return v;
    }
    case 61: case 64: case 65:  // SAverage SMin SMax
      if (arg(0).type == EXPR_DATE || arg(0).type == EXPR_TIME) return {arg(0).type, 4, false};
      return {EXPR_NUMBER, 8, false};
    default: return {EXPR_NUMBER, 8, false};
  }
}

}  // namespace

}  // namespace expr

using namespace expr;

// Runs the code on type cells instead of values: operands push a cell, operators and calls replace
// their operands' cells with a result cell. The walk starts at 1 because byte 0 holds the case
// mode, and it ends only at kEnd. Returns -2003 when an operand is missing and -2005 when the
// stack is full; the outputs are written only on success.
TALWEXPR_API int16_t EXPRTYPE(const uint8_t* code, int16_t* type, int16_t* size) {
  TypeCell stack[kStackCells];
  int depth = 0;
  auto push = [&](TypeCell c) {
    if (depth >= kStackCells) return false;
    stack[depth++] = c;
    return true;
  };
  for (size_t pos = 1;; pos += InstructionSize(code, pos)) {
    const uint8_t op = code[pos];
    bool ok = true;
    switch (op) {
      case exprcodec::kEnd:
        // The top cell is the result. Its size is capped because the output has 16 bits: 40000 is
        // reported as 32767.
        if (depth < 1) return -2003;
        *type = stack[depth - 1].type;
        *size = static_cast<int16_t>(std::min<int32_t>(stack[depth - 1].size, 0x7FFF));
        return 0;
      case exprcodec::kNumber: ok = push({EXPR_NUMBER, 8, false}); break;
      case exprcodec::kText:
      case exprcodec::kNumFormat:
      // The length byte leaves out the nul, so a text of three characters has size 4.
      case exprcodec::kDateFormat: ok = push(Text(code[pos + 1] + 1)); break;
      case exprcodec::kField: {
        // The operand is a type byte, a four-byte reference and, for a text, its 16-bit size at
        // offset 6. Field cells are where mayBlank enters the walk.
        const int16_t t = code[pos + 1];
        const int32_t s = t == EXPR_NUMBER ? 8 : t == EXPR_TEXT ? Get16(code + pos + 6) : t == EXPR_BOOLEAN ? 2 : 4;
        ok = push({t, s, true});
        break;
      }
      case exprcodec::kCall: {
        const uint16_t fn = Get16(code + pos + 1), argc = Get16(code + pos + 3);
        if (fn >= exprcodec::kFunctionCount) break;
        // Limits the count to the cells present, so the argument pointer cannot fall below the
        // stack's base.
        const int n = std::min<int>(argc, depth);
        TypeCell* a = stack + depth - n;
        bool mayBlank = false;
        for (int i = 0; i < n; ++i) mayBlank = mayBlank || a[i].mayBlank;
        TypeCell r = CallType(fn, a, n);
        // Replaces whatever flag CallType left: a call may be blank when one of its arguments may.
        r.mayBlank = mayBlank;
        depth -= n;
        ok = push(r);
        break;
      }
      case exprcodec::kNot:
      case exprcodec::kNeg:
        if (depth < 1) return -2003;
        stack[depth - 1] = op == exprcodec::kNot ? TypeCell{EXPR_BOOLEAN, 2, stack[depth - 1].mayBlank}
                                                 : TypeCell{EXPR_NUMBER, 8, false};
        break;
      default:
        if (op >= exprcodec::kLess && op <= exprcodec::kDiv) {
          if (depth < 2) return -2003;
          // The result overwrites the left cell in place, so the right cell is copied and mayBlank
          // worked out before the assignment below.
          TypeCell& l = stack[depth - 2];
          const TypeCell r = stack[depth - 1];
          const bool mayBlank = l.mayBlank || r.mayBlank;
          const auto dayOrTime = [](int16_t t) { return t == EXPR_DATE || t == EXPR_TIME; };
          if (op == exprcodec::kAdd || op == exprcodec::kSub) {
            // Date minus date, or time minus time, is a number. Otherwise a date or time on either
            // side gives its type to the result, the right one first: number + date is a date.
            if (op == exprcodec::kSub && l.type == r.type && dayOrTime(l.type)) l = {EXPR_NUMBER, 8, false};
            else if (dayOrTime(r.type)) l = {r.type, 4, false};
            else if (dayOrTime(l.type)) l = {l.type, 4, false};
            else l = {EXPR_NUMBER, 8, false};
          } else if (op >= exprcodec::kMul) {
            l = {EXPR_NUMBER, 8, false};
          } else {
            l = {EXPR_BOOLEAN, 2, mayBlank};
          }
          --depth;
        }
        break;  // 18 to 20, 22, 24, 25: no type of their own
    }
    if (!ok) return -2005;
  }
}

// Reads the mode from byte 0. Another value there gives -1, by which EXPRSETCASE refuses the code.
TALWEXPR_API int16_t EXPRISCASESENS(const uint8_t* code) {
  if (code[0] == exprcodec::kExactCase) return 1;
  if (code[0] == exprcodec::kIgnoreCase) return 0;
  return -1;
}

// Hands the callback a pointer to each field's operand, starting at its type byte. The first
// nonzero answer stops the walk and is returned.
TALWEXPR_API int16_t EXPRFINDFLD(const uint8_t* code, ExprFieldWalk callback, ExprContext data) {
  for (size_t pos = 1; code[pos] != exprcodec::kEnd; pos += InstructionSize(code, pos)) {
    if (code[pos] != exprcodec::kField) continue;
    if (int16_t r = callback(code + pos + 1, data); r != 0) return r;
  }
  return 0;
}

// The reference is compared at offset 2, past the opcode and the type byte.
TALWEXPR_API int16_t EXPRUSESFLD(const uint8_t* code, uint32_t ref) {
  for (size_t pos = 1; code[pos] != exprcodec::kEnd; pos += InstructionSize(code, pos))
    if (code[pos] == exprcodec::kField && Get32(code + pos + 2) == ref) return 1;
  return 0;
}

// Stops at the first call listed below and returns its function number, or at the first nonzero
// callback answer. Fields that stand before such a call have already been passed to the callback.
TALWEXPR_API int16_t EXPRFINDFLDSPECIAL(const uint8_t* code, ExprFieldWalkSpecial callback,
                                        uint16_t data1, uint16_t data2) {
  for (size_t pos = 1; code[pos] != exprcodec::kEnd; pos += InstructionSize(code, pos)) {
    if (code[pos] == exprcodec::kCall) {
      const uint16_t fn = Get16(code + pos + 1);
      // These do not depend on the record's fields alone.
      if (fn == 42 || fn == 54 || fn == 78 || fn == 85 || exprcodec::IsSummaryFunction(fn))
        return static_cast<int16_t>(fn);
    } else if (code[pos] == exprcodec::kField) {
      // Passes the code's start and a 16-bit offset to the operand rather than a pointer.
      if (int16_t r = callback(code, static_cast<uint16_t>(pos + 1), data1, data2); r != 0) return r;
    }
  }
  return 0;
}

namespace {

// The state CLLBKSETCASE works on during one EXPRSETCASE.
struct CaseWalk {
  ExprCaseCallback callback;
  ExprContext data;
};
// Shared because CLLBKSETCASE has no parameter for the callback or its data. EXPRSETCASE saves and
// restores it, so a callback may itself run EXPRSETCASE.
CaseWalk g_caseWalk;

}  // namespace

// Once the flag is nonzero, later fields no longer reach the callback.
TALWEXPR_API int16_t CLLBKSETCASE(const uint8_t* operand, int16_t* flag) {
  if (*flag == 0 && g_caseWalk.callback) g_caseWalk.callback(Get32(operand + 1), flag, g_caseWalk.data);
  return 0;
}

// Asks the callback about the fields and rewrites byte 0 from the flag. Code without fields ends
// up ignoring case; code with an unknown mode byte is left untouched.
TALWEXPR_API int16_t EXPRSETCASE(uint8_t* code, ExprCaseCallback callback, ExprContext data) {
  if (EXPRISCASESENS(code) < 0) return -1;
  const CaseWalk saved = g_caseWalk;
  g_caseWalk = {callback, data};
  int16_t flag = 0;
  for (size_t pos = 1; code[pos] != exprcodec::kEnd; pos += InstructionSize(code, pos))
    if (code[pos] == exprcodec::kField) CLLBKSETCASE(code + pos + 1, &flag);
  g_caseWalk = saved;
  code[0] = flag ? exprcodec::kExactCase : exprcodec::kIgnoreCase;
  return 0;
}

TALWEXPR_API int16_t EXPRFMTCVT(uint8_t* code, int16_t flag) {
  const ExprEnv& env = Env();
  for (size_t pos = 1; code[pos] != exprcodec::kEnd; pos += InstructionSize(code, pos)) {
    const uint8_t op = code[pos];
    // Plain texts are candidates, and number formats already marked are compiled again when flag
    // is 0.
    if (op != exprcodec::kText && !(op == exprcodec::kNumFormat && flag == 0)) continue;
    const size_t next = pos + InstructionSize(code, pos);
    // Only a literal directly followed by the argument mark and the call is that call's last
    // argument, and so its pattern.
    if (code[next] != exprcodec::kNextArg || code[next + 1] != exprcodec::kCall) continue;
    const uint16_t fn = Get16(code + next + 2);
    char* text = reinterpret_cast<char*>(code + pos + 2);
    const size_t n = code[pos + 1];
    if (fn == 84) {
      // The loop's step measures this instruction by its new opcode, so texts and formats must
      // share one layout.
      code[pos] = exprcodec::kNumFormat;
      for (size_t i = 0; i < n; ++i) {
        // One pass with a single test per character, so swapped separators are not swapped back:
        // with a decimal comma and a thousands point, #,##0.00 becomes #.##0,00.
        if (text[i] == '.') text[i] = env.decimalSep;
        else if (text[i] == ',') text[i] = env.thousandSep;
      }
      // A pattern that fails to compile becomes spaces of the same length, which keeps the
      // following instructions in place.
      if (CompileNumberPattern(text, env) != 0) memset(text, ' ', n);
    } else if (fn == 17 && op == exprcodec::kText) {
      code[pos] = exprcodec::kDateFormat;
      const char letters[19] = {'M', 'D', 'Y', '4', '3', '2', '"', env.formatLetters[7]};
      CompileDatePattern(text, letters);
    }
  }
  return 0;
}
