// Reading macro texts and routine formats (helpengine/macros.h).
#include <strings.h>

#include <cctype>

#include "helpengine/macros.h"

namespace helpengine {

namespace {

// A recursive descent parser with p_ as its only position. Each method starts at p_ and leaves it
// behind what it read; on failure it sets error and returns false, which the callers pass straight
// up. It keeps a reference to the text, which must outlive it.
class Parser {
 public:
  explicit Parser(const std::string& text) : t_(text) {}

  bool Parse(std::vector<MacroCall>* calls) {
    for (;;) {
      Blanks();
      if (p_ >= t_.size()) break;
      MacroCall call;
      if (!Call(&call)) return false;
      calls->push_back(std::move(call));
      Blanks();
      if (p_ >= t_.size()) break;
      // Either separator will do, and one may follow the last macro: "Back();" is accepted, since
      // the loop then finds the end of the text. "Back();;Print()" fails, because a name must
      // follow each separator.
      if (t_[p_] != ';' && t_[p_] != ':') return Fail("';' expected between macros");
      ++p_;
    }
    return calls->empty() ? Fail("no macro") : true;
  }
  std::string error;

 private:
  bool Fail(const std::string& why) {
    // Columns count from 1, while p_ counts from 0.
    error = why + " at column " + std::to_string(p_ + 1);
    return false;
  }
  void Blanks() {
    while (p_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[p_]))) ++p_;
  }
  // The casts to unsigned char matter: the ctype functions are undefined for negative values,
  // which char can have for accented letters.
  static bool NameChar(char c, bool first) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (!first && std::isdigit(static_cast<unsigned char>(c)));
  }
  bool Name(std::string* name) {
    size_t start = p_;
    while (p_ < t_.size() && NameChar(t_[p_], p_ == start)) ++p_;
    if (p_ == start) return Fail("a name expected");
    *name = t_.substr(start, p_ - start);
    return true;
  }
  bool Call(MacroCall* call) {
    if (!Name(&call->name)) return false;
    Blanks();
    if (p_ >= t_.size() || t_[p_] != '(') return Fail("'(' expected after " + call->name);
    ++p_;
    Blanks();
    // An empty list is accepted only here, straight after the bracket. After a comma an argument
    // must follow, so "F(1,)" is an error.
    if (p_ < t_.size() && t_[p_] == ')') {
      ++p_;
      return true;
    }
    for (;;) {
      MacroArg arg;
      Blanks();
      if (!Arg(&arg)) return false;
      call->args.push_back(std::move(arg));
      Blanks();
      if (p_ >= t_.size()) return Fail("')' expected");
      if (t_[p_] == ')') {
        ++p_;
        return true;
      }
      if (t_[p_] != ',') return Fail("',' or ')' expected");
      ++p_;
    }
  }
  bool Arg(MacroArg* arg) {
    if (p_ >= t_.size()) return Fail("an argument expected");
    char c = t_[p_];
    if (c == '"' || c == '`') {
      // A string opened by a backquote ends at an apostrophe, so a quoted string can stand inside
      // a macro that is itself in double quotes, and the other way round.
      const char close = c == '"' ? '"' : '\'';
      arg->kind = MacroArg::Kind::String;
      ++p_;
      while (p_ < t_.size() && t_[p_] != close) {
        // A backslash makes the next character literal in double quotes only: "C:\\HELP" and
        // `C:\HELP' both give C:\HELP, while "C:\HELP" gives C:HELP.
        if (close == '"' && t_[p_] == '\\' && p_ + 1 < t_.size()) ++p_;
        arg->text.push_back(t_[p_++]);
      }
      if (p_ >= t_.size()) return Fail("the string does not end");
      ++p_;
      return true;
    }
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      bool negative = c == '-';
      if (negative) ++p_;
      int base = 10;
      // The sign comes before the prefix, so -0x10 is -16.
      if (p_ + 1 < t_.size() && t_[p_] == '0' && (t_[p_ + 1] == 'x' || t_[p_ + 1] == 'X')) {
        base = 16;
        p_ += 2;
      }
      size_t start = p_;
      uint64_t value = 0;
      while (p_ < t_.size() && std::isxdigit(static_cast<unsigned char>(t_[p_]))) {
        int d = std::isdigit(static_cast<unsigned char>(t_[p_])) ? t_[p_] - '0'
                                                                  : std::tolower(static_cast<unsigned char>(t_[p_])) - 'a' + 10;
        // Hex letters pass the loop's test in decimal too and stop it here: "12ab" reads as 12,
        // and Call then complains about the 'a'.
        if (d >= base) break;
        value = value * base + d;
        // Tested after each digit, so value stays within 32 bits between rounds and the 64-bit
        // product cannot overflow. The sign is applied later, which allows -4294967295 to
        // 4294967295.
        if (value > 0xFFFFFFFFull) return Fail("a number too large");
        ++p_;
      }
      // Catches a lone '-' and a "0x" without digits.
      if (p_ == start) return Fail("a number expected");
      arg->kind = MacroArg::Kind::Number;
      arg->number = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
      return true;
    }
    arg->kind = MacroArg::Kind::Name;
    return Name(&arg->text);
  }

  const std::string& t_;
  size_t p_ = 0;
};

}  // namespace

bool ParseMacros(const std::string& text, std::vector<MacroCall>* calls, std::string* error) {
  calls->clear();
  Parser p(text);
  if (p.Parse(calls)) return true;
  // Drops the macros read before the mistake, so a caller never gets part of a text.
  calls->clear();
  if (error) *error = p.error;
  return false;
}

// Reads an optional result letter with '=', then one letter for each argument: "U=SU" returns a
// 'U' and takes a string and a number. args is filled in only when the whole text is good.
bool ParseRoutineFormat(const std::string& text, RoutineFormat* format, std::string* error) {
  *format = RoutineFormat{};
  std::string args = text;
  size_t eq = text.find('=');
  if (eq != std::string::npos) {
    // The '=' must be the second character, so "=S" and "UU=S" are refused. 'v' is allowed as a
    // result only, 'S' and 'H' as arguments only.
    if (eq != 1 || std::string("uUiIv").find(text[0]) == std::string::npos) {
      if (error) *error = "unknown result type in \"" + text + "\"";
      return false;
    }
    format->result = text[0];
    args = text.substr(2);
  }
  for (char c : args) {
    if (std::string("uUiISH").find(c) == std::string::npos) {
      if (error) *error = std::string("unknown argument type '") + c + "' in \"" + text + "\"";
      return false;
    }
  }
  // CallRoutine has room for 8 arguments in its arrays and relies on this limit.
  if (args.size() > 8) {
    if (error) *error = "more than 8 arguments in \"" + text + "\"";
    return false;
  }
  format->args = args;
  return true;
}

const char* BuiltInMacroFormat(const std::string& name) {
  struct BuiltIn {
    const char* name;
    const char* format;
  };
  // The length of a format is also the number of arguments Call demands. CallBuiltIn treats any
  // name it does not test for as JumpContext, so a new row here needs a branch there.
  static const BuiltIn kBuiltIns[] = {{"Back", ""},  {"Contents", ""},         {"Search", ""},
                                      {"Print", ""}, {"JumpContext", "SU"}, {"JC", "SU"}};
  for (const BuiltIn& b : kBuiltIns)
    if (strcasecmp(b.name, name.c_str()) == 0) return b.format;
  return nullptr;
}

// Gives the type letter of an engine variable, or 0 for an unknown name; as no type letter is 0,
// such a name fits no argument.
char MacroVariableType(const std::string& name) {
  if (strcasecmp(name.c_str(), "hwndApp") == 0 || strcasecmp(name.c_str(), "hwndContext") == 0) return 'H';
  if (strcasecmp(name.c_str(), "qchPath") == 0) return 'S';
  if (strcasecmp(name.c_str(), "lTopicNo") == 0) return 'U';
  return 0;
}

bool MacroArgFits(const MacroArg& arg, char type) {
  const bool number = type == 'u' || type == 'U' || type == 'i' || type == 'I';
  switch (arg.kind) {
    case MacroArg::Kind::String:
      return type == 'S';
    case MacroArg::Kind::Number:
      return number || type == 'H';
    case MacroArg::Kind::Name: {
      char v = MacroVariableType(arg.text);
      // The topic number may go into any of the four number types, but not into 'H', although a
      // literal number may.
      return v == type || (v == 'U' && number);
    }
  }
  return false;
}

}  // namespace helpengine
