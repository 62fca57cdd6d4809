// The compiler's state, shared by the lexer and the parser (one compilation at a time).
#pragma once

#include "exprlib.h"

namespace expr {

// Tokens of the lexer; single characters stand for themselves.
enum Token : int {
  kTokEnd = 0,
  kTokArgSep = 44,
  kTokQualifier = 46,
  kTokNumber = 257,
  kTokText = 258,
  kTokName = 259,
  kTokAnd = 260,
  kTokOr = 261,
  kTokLessEq = 262,
  kTokGreaterEq = 263,
  kTokNotEqual = 264,
  kTokNot = 267,
};

// The semantic value of a grammar symbol.
struct SymbolValue {
  double number = 0;     // a number token
  int slot = -1;         // a name's or text's pool slot
  int codePos = 0;       // where the symbol's code begins
  int argCount = 0;      // an argument list: its arguments
  int listStart = 0;     // an argument list: where its code begins
  int lastArgStart = 0;  // an argument list: where its last argument's code begins
  int sourceLength = 0;  // characters, blanks before included
  bool first = false;    // begins with the first token of the text
  int qualifierSlot = -1;  // L: P . P keeps the qualifier's slot
};

struct Compiler {
  // Lexer
  const char* input = nullptr;  // the next character to read
  int parenDepth = 0;
  bool firstToken = false;
  SymbolValue token;            // the value of the last token read
  // Parser and code
  uint8_t* code = nullptr;
  size_t capacity = 0;
  size_t length = 0;            // bytes written
  bool caseSensitive = false;
  int parsedLength = 0;
  uint16_t summarySize = 0;
  bool summaryAllowed = false;
  bool summarySeen = false;
  int16_t error = 0;
  ExprFieldResolver resolver = nullptr;
  ExprContext data = 0;

  // Records an error; later ones overwrite earlier ones.
  void Fail(int16_t code) { error = code; }
};

Compiler& TheCompiler();

// Reads the next token into TheCompiler().token.
int NextToken();

}  // namespace expr
