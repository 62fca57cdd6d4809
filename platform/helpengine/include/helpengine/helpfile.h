// Help files of the help engine: the compiled form that the engine reads, in memory and on
// disk (the byte layout is described in src/helpfile.cpp, its one owner).
//
// A help file holds topics. A topic has one or more context numbers (what programs ask
// for: WinHelp(..., HELP_CONTEXT, number)), a title, search keywords and paragraphs of
// runs: plain text, jumps to another topic of the file by context number, and macro
// hotspots that run a help macro when clicked. The file also names its contents topic
// and the extension routines it registers (a library, an exported routine and the
// routine's argument format), which its macros may then call.
//
// Text is 8-bit ANSI (Windows-1252), as everywhere in the system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace helpengine {

enum class RunKind : uint8_t { Text = 0, Jump = 1, Macro = 2 };

struct Run {
  RunKind kind = RunKind::Text;
  std::string text;      // what is shown
  uint32_t context = 0;  // Jump: the topic jumped to
  std::string macro;     // Macro: the macro text run when clicked
};

enum class ParagraphKind : uint8_t { Text = 0, Heading = 1, Bullet = 2 };

struct Paragraph {
  ParagraphKind kind = ParagraphKind::Text;
  std::vector<Run> runs;
};

struct Topic {
  std::vector<uint32_t> contexts;  // at least one; unique within the file
  std::string title;
  std::vector<std::string> keywords;
  std::vector<Paragraph> paragraphs;
};

// An extension routine the file registers: the engine loads the library when the file
// opens and makes the routine callable as a macro of its own name.
struct Routine {
  std::string library;  // "KVRHLP02.DLL": a bare name is looked for in the program directory
  std::string name;     // the export, also the macro's name (any case)
  std::string format;   // argument types, optionally "r=" before them for the result (macros.h)
};

struct HelpFile {
  std::string title;          // the help window's caption
  uint32_t contents = 0;      // the contents topic's context number
  std::vector<Routine> routines;
  std::vector<Topic> topics;

  // The topic with the context number, or nullptr.
  const Topic* Find(uint32_t context) const;
};

// The file's bytes.
std::string EncodeHelpFile(const HelpFile& file);
// Reads a file's bytes into *file. Every length and count is checked against the bytes;
// a damaged file (also one with a context number twice, or without its contents topic)
// answers false with *error saying what is wrong, and *file is left empty.
bool DecodeHelpFile(const std::string& bytes, HelpFile* file, std::string* error);

}  // namespace helpengine
