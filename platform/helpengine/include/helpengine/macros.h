// The help macro language: what a macro hotspot, HELP_COMMAND or an extension runs.
//
// A macro text is one or more calls separated by ';' or ':':
//     JumpContext(qchPath, 65536); Print()
// An argument is a string in double quotes ("..."; \" and \\ inside) or in `...' quotes,
// a whole number (decimal, 0x hex, an optional minus sign) or one of the engine's
// variables:
//     hwndApp      the help window (a window handle)
//     hwndContext  the window the topic is shown in, a child of the help window
//     qchPath      the full path of the current help file (a string)
//     lTopicNo     the context number of the current topic (a number)
//
// Macros built into the engine (names in any case):
//     Back()  Contents()  Search()  Print()  JumpContext(file, context), also JC(...)
// An empty file name in JumpContext means the current file.
//
// Routines that a help file registers are called by their name with their format, a
// string of argument types, optionally preceded by the result type and '=':
//     u WORD   U DWORD   i 16-bit signed   I 32-bit signed   S string   H window handle
//     v (result only) nothing
// e.g. "u=HSSSUU" takes a window, three strings and two DWORDs and answers a WORD.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace helpengine {

struct MacroArg {
  enum class Kind { String, Number, Name } kind = Kind::Number;
  std::string text;     // String: the text; Name: the variable's name
  int64_t number = 0;   // Number
};

struct MacroCall {
  std::string name;
  std::vector<MacroArg> args;
};

// Splits a macro text into its calls; false with *error saying where it is wrong.
bool ParseMacros(const std::string& text, std::vector<MacroCall>* calls, std::string* error);

struct RoutineFormat {
  char result = 'v';
  std::string args;  // one type letter per argument
};
// Reads a routine's format; false with *error for an unknown letter.
bool ParseRoutineFormat(const std::string& text, RoutineFormat* format, std::string* error);

// The argument types of a built-in macro ("" for none), or nullptr when name is not one.
const char* BuiltInMacroFormat(const std::string& name);

// The type letter of a variable's value ('H', 'S' or 'U'), 0 for an unknown name.
char MacroVariableType(const std::string& name);

// Whether an argument fits a type letter: numbers fit u U i I (and H, as 0 for no window),
// strings fit S, variables fit their own type (a number variable fits every number type).
bool MacroArgFits(const MacroArg& arg, char type);

}  // namespace helpengine
