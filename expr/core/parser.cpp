// EXPRPARSE: a table-driven LALR(1) parser over the packed tables of the resource
// "UD_RES_yyYACC" (laid out in expr/grammar/packtables.py), emitting postfix byte code
// as each rule is reduced.
//
// Errors: later ones overwrite earlier ones (the unclosed quotes only when none is
// recorded), and the parse goes on after an error as long as the grammar allows, so the
// result is the last error recorded.

#include "compiler.h"

namespace expr {

namespace {

// Turns formula text into postfix byte code in a single pass. EXPRPARSE resets the one shared
// Compiler, loads the tables and runs Parse, which keeps a stack of states with a parallel stack
// of SymbolValues. Each reduction calls Action, which appends code and records where that code
// starts, so that later rules can find or move it. Names and text constants travel as pool slots,
// which the emitting functions release. Because the compiler state is shared, a call of EXPRPARSE
// wipes what the previous one left there, except for the parenthesis depth, which it restores.
Compiler g_compiler;

using exprcodec::Get16;
using exprcodec::Put16;
using exprcodec::Put32;

// The seven arrays of the packed tables, by word offset.
constexpr int kDefaults = 0, kReduceLists = 17, kShiftLists = 27, kShiftIndex = 176,
              kGotoLists = 213, kRuleGoto = 256, kRuleLength = 289;
// State numbers fall into three ranges. States 0 to 16 can shift or reduce, 17 to 36 can only
// shift, and a number from 37 up stands for an immediate reduction by rule number minus 20, so 37
// means rule 17.
constexpr int kTableStates = 37, kReducingStates = 17, kStartState = 36, kReduceOffset = 20;
constexpr int kMaxStates = 150;

// Reads the tables in place as signed 16-bit words. Nothing here checks an index, so the caller
// must make sure that the resource is large enough and must keep it locked while the object is in
// use.
class Tables {
 public:
  explicit Tables(const uint8_t* bytes) : bytes_(bytes) {}
  int16_t Word(int index) const { return static_cast<int16_t>(Get16(bytes_ + 2 * index)); }

  // The target of token in state's shift list, or -1.
  int Shift(int state, int token) const {
    // Tokens run upwards from start and end with a negative word, while their targets run
    // downwards from start - 1, stored as complements. The token at start + 2 therefore has its
    // target at start - 3.
    const int start = kShiftLists + Word(kShiftIndex + state);
    for (int k = 0;; ++k) {
      int16_t t = Word(start + k);
      if (t < 0) return -1;
      if (t == token) return ~Word(start - k - 1);
    }
  }
  bool ShiftsAnything(int state) const { return Word(kShiftLists + Word(kShiftIndex + state)) >= 0; }
  // The rule that state reduces by for token; needToken tells whether it looks ahead.
  bool NeedsToken(int state) const { return Word(kDefaults + state) < 0; }
  int Reduce(int state, int token) const {
    int16_t d = Word(kDefaults + state);
    if (d >= 0) return d;
    // A negative default is the complement of a position in the reduce lists: -1 gives 0, the
    // first pair. The pairs are token and rule, and a negative token ends the list and supplies
    // the rule for every token not named before it.
    for (int k = kReduceLists + ~d;; k += 2) {
      int16_t t = Word(k);
      if (t < 0 || t == token) return Word(k + 1);
    }
  }
  int Goto(int rule, int state) const {
    // The word at start is the complemented default target. The states to compare follow it
    // upwards, and their targets lie below it, so the state at start + 1 belongs to the target at
    // start - 1.
    const int start = kGotoLists + Word(kRuleGoto + rule);
    for (int k = 0;; ++k) {
      int16_t s = Word(start + 1 + k);
      if (s < 0) return ~Word(start);
      if (s == state) return ~Word(start - k - 1);
    }
  }
  int Length(int rule) const { return Word(kRuleLength + rule); }

 private:
  const uint8_t* bytes_;
};

// ---- Emitting ------------------------------------------------------------------------

bool Room(Compiler& c, size_t n) {
  // The byte for the closing kEnd is not reserved here; EXPRPARSE tests for it once the parse is
  // over.
  if (c.length + n > c.capacity) {
    c.Fail(-2000);
    return false;
  }
  return true;
}

void Emit(Compiler& c, uint8_t op) {
  if (Room(c, 1)) c.code[c.length++] = op;
}

void ReleaseSlot(int& slot) {
  if (slot >= 0) Lib().pool.Release(slot);
  // With the slot set to -1, a second release of the same value does nothing.
  slot = -1;
}

void EmitField(Compiler& c, SymbolValue& qualifier, SymbolValue& name, bool qualified) {
  TextPool& pool = Lib().pool;
  uint32_t ref = 0;
  int16_t type = 0, size = 0, caseFlag = 0;
  // Starting from 1 makes a missing resolver, or a name without a slot, end in the same -2004 as a
  // name that the resolver refuses.
  int16_t rc = 1;
  if (c.resolver && name.slot >= 0)
    rc = c.resolver(qualified && qualifier.slot >= 0 ? pool.At(qualifier.slot) : nullptr,
                    pool.At(name.slot), &ref, &type, &size, &caseFlag, c.data);
  if (rc != 0 || type == EXPR_PICTURE) {
    c.Fail(-2004);
  } else {
    if (caseFlag) c.caseSensitive = true;
    if (Room(c, 8)) {
      uint8_t* p = c.code + c.length;
      p[0] = exprcodec::kField;
      p[1] = static_cast<uint8_t>(type);
      Put32(p + 2, ref);
      Put16(p + 6, static_cast<uint16_t>(size));
      c.length += 8;
    }
  }
  if (qualified) ReleaseSlot(qualifier.slot);
  ReleaseSlot(name.slot);
}

void EmitText(Compiler& c, SymbolValue& text) {
  const char* s = Lib().pool.At(text.slot);
  const size_t n = strlen(s);
  // The length byte holds at most 255: a longer constant is refused, never cut.
  if (n > 255) {
    c.Fail(-2000);
  } else if (Room(c, n + 3)) {
    // The instruction is opcode, length, characters and nul: "abc" takes 6 bytes, with 3 in the
    // length byte. The nul lets the pattern compilers work on the constant where it stands.
    uint8_t* p = c.code + c.length;
    p[0] = exprcodec::kText;
    p[1] = static_cast<uint8_t>(n);
    memcpy(p + 2, s, n + 1);
    c.length += n + 3;
  }
  ReleaseSlot(text.slot);
}

void EmitNumber(Compiler& c, double v) {
  if (Room(c, 9)) {
    c.code[c.length] = exprcodec::kNumber;
    exprcodec::PutDouble(c.code + c.length + 1, v);
    c.length += 9;
  }
}

// The function number of name, or -1: ASCII letters compare without case; empty names
// are skipped.
int FindFunction(const char* name) {
  const char* const* names = Env().funcNames;
  for (int i = 0; names && names[i]; ++i) {
    const char* f = names[i];
    // A skipped empty name still uses up its index, so the function numbers after it do not shift.
    if (*f == 0) continue;
    const char* a = f;
    const char* b = name;
    for (;; ++a, ++b) {
      char x = *a, y = *b;
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
      if (x != y) break;
      if (x == 0) return i;
    }
  }
  return -1;
}

// True when the last argument's code is one text constant (then perhaps a 19).
bool LastArgIsText(const Compiler& c, const SymbolValue& args) {
  if (args.argCount == 0) return false;
  const size_t at = static_cast<size_t>(args.lastArgStart);
  if (at >= c.length || c.code[at] != exprcodec::kText) return false;
  // Opcode, length byte and nul add 3 to the characters: a constant of 4 characters at 20 ends at
  // 27. The code must stop there, or at 28 when rule 15 has put kNextArg behind the argument.
  // Anything more means the argument is a larger expression.
  const size_t end = at + c.code[at + 1] + 3;
  return end == c.length || (end + 1 == c.length && c.code[end] == exprcodec::kNextArg);
}

void EmitCall(Compiler& c, SymbolValue& name, SymbolValue& args) {
  const int fn = FindFunction(Lib().pool.At(name.slot));
  ReleaseSlot(name.slot);
  if (fn < 0) {
    c.Fail(-2008);
    return;
  }
  const int16_t want = exprcodec::kArgCounts[fn];
  if (want != -1 && want != args.argCount) {
    c.Fail(-2001);
    return;
  }
  const uint16_t summary = exprcodec::kSummarySizes[fn];
  if (summary == 0) {
    // In the function list, 84 is NumToText and 17 is DateToText. Their constant pattern is
    // compiled here, inside the emitted code; this works because the compiled pattern has the same
    // length, so the length byte and all later positions stay valid.
    if ((fn == 84 || fn == 17) && LastArgIsText(c, args)) {
      uint8_t* op = c.code + args.lastArgStart;
      char* pattern = reinterpret_cast<char*>(op + 2);
      int16_t rc;
      if (fn == 84) {
        *op = exprcodec::kNumFormat;
        rc = CompileNumberPattern(pattern, Env());
      } else {
        *op = exprcodec::kDateFormat;
        rc = CompileDatePattern(pattern, Env().formatLetters);
      }
      if (rc != 0) c.Fail(rc);
    }
    if (Room(c, 5)) {
      uint8_t* p = c.code + c.length;
      p[0] = exprcodec::kCall;
      Put16(p + 1, static_cast<uint16_t>(fn));
      Put16(p + 3, static_cast<uint16_t>(args.argCount));
      c.length += 5;
    }
    return;
  }
  if (!c.summaryAllowed) {
    c.Fail(-2006);
    return;
  }
  if (c.summarySeen) {
    c.Fail(-2011);
    return;
  }
  // Every field must stand inside the summary's arguments.
  const size_t listStart = static_cast<size_t>(args.listStart);
  // This scan finds fields to the left of the summary, starting at 1 to step over the case header.
  // Fields to the right are caught by rule 24, once summarySeen is set.
  for (size_t pos = 1; pos < listStart && pos < c.length; pos += exprcodec::InstructionSize(c.code, pos)) {
    if (c.code[pos] == exprcodec::kField) {
      c.Fail(-2009);
      break;
    }
  }
  // Needs 3 bytes for the skip and 7 for the call. With one field as argument, listStart 1 and
  // length 9, the 8 argument bytes move to 4, the skip takes 1 to 3, the call starts at 12 and the
  // length becomes 19. The expression still begins at listStart.
  if (!Room(c, 10)) return;
  const size_t argLength = c.length - listStart;
  memmove(c.code + listStart + 3, c.code + listStart, argLength);
  c.code[listStart] = exprcodec::kSkip;
  Put16(c.code + listStart + 1, static_cast<uint16_t>(argLength));
  c.length += 3;
  uint8_t* p = c.code + c.length;
  p[0] = exprcodec::kCall;
  Put16(p + 1, static_cast<uint16_t>(fn));
  Put16(p + 3, static_cast<uint16_t>(args.argCount));
  Put16(p + 5, c.summarySize);
  c.length += 7;
  c.summarySize = static_cast<uint16_t>(c.summarySize + summary);
  c.summarySeen = true;
}

// Runs rule's action over its right-hand side rhs[0 .. n-1]; the result goes to out.
void Action(Compiler& c, int rule, SymbolValue* rhs, int n, SymbolValue& out) {
  out = SymbolValue();
  for (int i = 0; i < n; ++i) out.sourceLength += rhs[i].sourceLength;
  out.first = n > 0 && rhs[0].first;
  out.codePos = n > 0 ? rhs[0].codePos : static_cast<int>(c.length);
  // Operator code 5 is not in the list, so the codes stop running in step with the rules: rule 6
  // emits 4 and rule 7 emits 6. Both operands are already in the code, which makes it postfix.
  static constexpr uint8_t kBinary[] = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11};  // rules 3 to 12
  if (rule >= 3 && rule <= 12) {
    Emit(c, kBinary[rule - 3]);
    return;
  }
  switch (rule) {
    case 13:  // A: empty
      out.codePos = out.listStart = static_cast<int>(c.length);
      out.argCount = 0;
      Emit(c, exprcodec::kEmptyArgs);
      break;
    case 14:  // A: E
      out.argCount = 1;
      out.listStart = out.lastArgStart = rhs[0].codePos;
      break;
    case 15:  // A: A , E
      out.argCount = rhs[0].argCount + 1;
      out.listStart = rhs[0].listStart;
      // The start is taken from the argument itself, before kNextArg goes behind it; EmitCall
      // relies on it to find a constant pattern.
      out.lastArgStart = rhs[2].codePos;
      Emit(c, exprcodec::kNextArg);
      break;
    case 16:  // L: P
      out.codePos = static_cast<int>(c.length);
      EmitField(c, rhs[0], rhs[0], false);
      break;
    case 17: case 18: case 19: case 20:  // P: a name or an operator word
      out.slot = rhs[0].slot;
      break;
    case 21:  // L: P . P
      out.codePos = static_cast<int>(c.length);
      EmitField(c, rhs[0], rhs[2], true);
      break;
    case 22:
      out.codePos = static_cast<int>(c.length);
      EmitText(c, rhs[0]);
      break;
    case 23:
      out.codePos = static_cast<int>(c.length);
      EmitNumber(c, rhs[0].number);
      break;
    case 24:  // E: L
      if (c.summarySeen) c.Fail(-2009);
      break;
    case 25:  // E: name ( A )
      out.codePos = rhs[2].listStart;
      EmitCall(c, rhs[0], rhs[2]);
      break;
    case 26: out.codePos = rhs[1].codePos; break;  // unary +
    case 27: out.codePos = rhs[1].codePos; Emit(c, exprcodec::kNeg); break;
    case 28: out.codePos = rhs[1].codePos; Emit(c, exprcodec::kParen); break;
    case 29: Emit(c, exprcodec::kDiv); break;
    case 30: Emit(c, exprcodec::kMul); break;
    case 31: out.codePos = rhs[1].codePos; Emit(c, exprcodec::kNot); break;
    default: break;
  }
}

// The parse loop; true when the text was accepted.
bool Parse(Compiler& c, const Tables& t) {
  int states[kMaxStates + 1];
  SymbolValue values[kMaxStates + 1];
  int top = 0;
  states[0] = kStartState;
  int token = -1;  // none waiting
  SymbolValue tokenValue;
  // A token is read only when a decision needs it, and it stays waiting across reductions until a
  // shift consumes it.
  auto fetch = [&]() {
    if (token < 0) {
      token = NextToken();
      tokenValue = c.token;
    }
  };
  for (;;) {
    int state = states[top];
    int rule;
    if (state < kTableStates) {
      if (t.ShiftsAnything(state)) {
        fetch();
        int target = t.Shift(state, token);
        if (target >= 0) {
          if (top + 1 >= kMaxStates) return false;  // "Parser stack overflow"
          states[++top] = target;
          values[top] = tokenValue;
          token = -1;
          continue;
        }
      }
      if (state >= kReducingStates) return false;  // "Syntax error"
      if (t.NeedsToken(state)) fetch();
      rule = t.Reduce(state, token < 0 ? 0 : token);
    } else {
      rule = state - kReduceOffset;
    }
    if (rule == 0) return true;
    if (rule == 1 || rule == 2) return false;
    const int n = t.Length(rule);
    SymbolValue result;
    Action(c, rule, &values[top - n + 1], n, result);
    // A dropped name or text token still holds its slot; the call's end releases it.
    top -= n;
    // A reduction that includes the first token covers the text from its beginning. The length is
    // frozen at the first error, so the caller learns how much was reduced before it.
    if (result.first && c.error == 0) c.parsedLength = result.sourceLength;
    const int next = t.Goto(rule, states[top]);
    if (top + 1 >= kMaxStates) return false;
    states[++top] = next;
    values[top] = result;
  }
}

}  // namespace

Compiler& TheCompiler() { return g_compiler; }

}  // namespace expr

using namespace expr;

TALWEXPR_API int16_t EXPRPARSE(const char* text, uint16_t* codeLen, uint8_t* code,
                               ExprFieldResolver resolver, uint16_t* summarySize,
                               uint16_t* parsedLen, ExprContext data) {
  Compiler& c = TheCompiler();
  const int savedDepth = c.parenDepth;
  // Remembers the slots in use before this call, so that the loop at the end leaves them alone.
  // That loop also passes slots that are already free to Release.
  bool taken[kPoolSlots];
  Lib().pool.TakenMask(taken);

  c = Compiler();
  c.parenDepth = 0;
  c.firstToken = true;
  c.input = text ? text : "";
  c.code = code;
  c.capacity = codeLen ? *codeLen : 0;
  c.summaryAllowed = summarySize != nullptr;
  c.resolver = resolver;
  c.data = data;
  if (c.capacity != 0 && code != nullptr) {
    code[0] = exprcodec::kIgnoreCase;
    c.length = 1;
  } else {
    c.Fail(-2000);
  }

  bool accepted = false;
  if (Lib().initialised) {
    HINSTANCE self = LibraryInstance();
    HRSRC res = FindResource(self, "UD_RES_yyYACC", "yyYACCTBL");
    HGLOBAL loaded = res ? LoadResource(self, res) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    // Tables reads without bounds, so a resource that is too short must be turned away before the
    // parse starts.
    if (bytes && SizeofResource(self, res) >= 656) {
      accepted = Parse(c, Tables(bytes));
      UnlockResource(loaded);
      FreeResource(loaded);
    }
  }
  if (parsedLen) *parsedLen = static_cast<uint16_t>(c.parsedLength);

  int16_t result = 0;
  // A recorded error wins over a failed parse. Without one, the sign of the parenthesis depth
  // picks the message, and -2002 covers the rest, including a library that is not initialised.
  if (c.error != 0) {
    result = c.error;
  } else if (!accepted) {
    result = c.parenDepth > 0 ? kExprOpenParens : (c.parenDepth < 0 ? kExprCloseParens : -2002);
  } else if (c.length + 1 > c.capacity) {
    result = -2000;
  } else {
    code[c.length++] = exprcodec::kEnd;
    // A field's case flag can turn up anywhere in the formula, so the header written at the start
    // is corrected only now.
    if (c.caseSensitive) code[0] = exprcodec::kExactCase;
    *codeLen = static_cast<uint16_t>(c.length);
    if (summarySize) *summarySize = c.summarySize;
  }
  // Every slot this compilation took goes back.
  for (int i = 0; i < kPoolSlots; ++i)
    if (!taken[i]) Lib().pool.Release(i);
  c.parenDepth = savedDepth;
  return result;
}
