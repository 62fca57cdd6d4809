// The lexer: cuts a formula into tokens by the locale's separators. Names and texts go
// into the text pool, where the parser finds them by slot.

#include "compiler.h"
#include "convtext.h"

namespace expr {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EndsNumber(char c) { return c == 0 || strchr(" \t/*+-=<>(),;", c) != nullptr; }

bool EndsName(char c) { return EndsNumber(c) || c == '.'; }

// The operator words and their tokens, by the position of the words in "TextOperators".
const int kOperatorTokens[3] = {kTokAnd, kTokNot, kTokOr};

// Reads a bare name from p into a fresh slot; -1 on a pool failure (recorded).
int ReadName(Compiler& c, const char*& p) {
  TextPool& pool = Lib().pool;
  int slot = pool.Take();
  if (slot < 0) {
    c.Fail(-2000);
    return -1;
  }
  do {
    if (!pool.Append(*p++)) {
      pool.Release(slot);
      c.Fail(-2000);
      return -1;
    }
  } while (!EndsName(*p));
  if (!pool.Close()) {
    pool.Release(slot);
    c.Fail(-2000);
    return -1;
  }
  return slot;
}

// Reads a quoted text or name after its opening quote. A doubled quote stands for one
// single quote (texts) or an apostrophe (names); names keep their double quotes.
int ReadQuoted(Compiler& c, const char*& p, char quote, int16_t unclosed) {
  TextPool& pool = Lib().pool;
  int slot = pool.Take();
  if (slot < 0) {
    c.Fail(-2000);
    return -1;
  }
  bool ok = quote != '"' || pool.Append('"');
  for (; ok;) {
    if (*p == 0) {
      pool.Release(slot);
      if (c.error == 0) c.Fail(unclosed);
      return -1;
    }
    if (*p == quote) {
      if (p[1] != quote) {
        ++p;
        break;
      }
      ok = pool.Append('\'');
      p += 2;
      continue;
    }
    ok = pool.Append(*p++);
  }
  if (ok && quote == '"') ok = pool.Append('"');
  if (!ok || !pool.Close()) {
    pool.Release(slot);
    c.Fail(-2000);
    return -1;
  }
  return slot;
}

// A name that is one of the operator words gives the operator's token.
int NameToken(int slot) {
  const char* text = Lib().pool.At(slot);
  for (int i = 0; i < 3; ++i) {
    const char* word = Lib().operatorWords[i];
    if (word && exprconv::CompareNoCase(text, word) == 0) return kOperatorTokens[i];
  }
  return kTokName;
}

int Scan(Compiler& c) {
  const ExprEnv& env = Env();
  const char*& p = c.input;
  SymbolValue& v = c.token;
  while (*p == ' ' || *p == '\t') ++p;
  const char ch = *p;
  switch (ch) {
    case 0: return kTokEnd;
    case '(': ++c.parenDepth; ++p; return '(';
    case ')': --c.parenDepth; ++p; return ')';
    case '*': case '+': case '-': case '/': case '=': ++p; return ch;
    case '<':
      ++p;
      if (*p == '=') return ++p, kTokLessEq;
      if (*p == '>') return ++p, kTokNotEqual;
      return '<';
    case '>':
      ++p;
      if (*p == '=') return ++p, kTokGreaterEq;
      return '>';
    default: break;
  }
  const bool numberStart = IsDigit(ch) || (ch == ',' && env.decimalSep == ',') ||
                           (ch == ';' && env.decimalSep == ';') || (ch == '.' && env.listSep != '.');
  if (!numberStart && (ch == ',' || ch == ';' || ch == '.')) {
    ++p;
    return kTokArgSep;
  }
  if (numberStart) {
    const char* start = p;
    double value = 0;
    int digits = 0;
    while (IsDigit(*p)) {
      if (++digits > 99) {
        c.Fail(-2000);
        return kTokEnd;
      }
      value = value * 10 + (*p++ - '0');
    }
    const char point = IsDigit(ch) ? env.decimalSep : ch;
    bool fraction = false;
    if (*p == point && point != 0) {
      fraction = true;
      ++p;
      uint32_t divisor = 10;
      bool counting = true;
      for (; IsDigit(*p); ++p) {
        if (!counting) continue;
        value += (*p - '0') / static_cast<double>(divisor);
        if (divisor <= 429496729u) divisor *= 10;
        else counting = false;  // nine fraction digits count
      }
    }
    if (EndsNumber(*p)) {
      if (digits == 0 && p == start + 1 && fraction) return kTokQualifier;  // the point alone
      v.number = value;
      return kTokNumber;
    }
    // Not a number after all: a qualifier point, or a name such as 2abc.
    p = start;
    if (!IsDigit(ch)) {
      ++p;
      return kTokQualifier;
    }
  }
  if (ch == '\'') {
    ++p;
    int slot = ReadQuoted(c, p, '\'', kExprUnclosedText);
    if (slot < 0) return kTokEnd;
    v.slot = slot;
    return kTokText;
  }
  int slot = -1;
  if (ch == '"') {
    ++p;
    slot = ReadQuoted(c, p, '"', kExprUnclosedName);
  } else {
    slot = ReadName(c, p);
  }
  if (slot < 0) return kTokEnd;
  v.slot = slot;
  return ch == '"' ? kTokName : NameToken(slot);
}

}  // namespace

void SetOperatorWords(const char* const* words, size_t count) {
  for (size_t i = 0; i < 3; ++i) Lib().operatorWords[i] = i < count ? words[i] : nullptr;
}

int NextToken() {
  Compiler& c = TheCompiler();
  const char* before = c.input;
  c.token = SymbolValue();
  int token = Scan(c);
  c.token.sourceLength = static_cast<int>(c.input - before) + (token == kTokEnd ? 1 : 0);
  c.token.first = c.firstToken;
  c.firstToken = false;
  return token;
}

}  // namespace expr
