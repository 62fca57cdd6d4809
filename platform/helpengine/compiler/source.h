// The help compiler's reading of help sources: plain text files (UTF-8) that describe a
// help file. Lines:
//
//   ; a comment
//   .title Brisle View Help           the help window's caption
//   .contents 1000                    the contents topic
//   .routine KVRHLP02.DLL SEARCHHLP u=S
//                                     an extension routine: library, export, format
//   .topic 0x10000+32940 New Map      a topic: a context number, then its title
//   .context 0x10000+32941            one more context number of the topic
//   .keywords map; new map            search keywords, separated by ';'
//   = Creating a map                  a heading
//   - an item of a list               a bullet item (lines indented by two blanks go on)
//   Text ...                          a paragraph; lines up to a blank line are joined
//
// Numbers are decimal or 0x hex and may be sums ("0x10000+32940"). Inside text,
// {jump NUMBER|shown text} jumps to the topic with that context number and
// {macro MACRO|shown text} runs the macro when clicked; "{{" is a brace.
//
// Every jump must reach a topic of the file, and every macro must call a built-in macro
// or a routine the sources register, with arguments that fit its format.
#pragma once

#include <string>
#include <vector>

#include "helpengine/helpfile.h"

namespace helpengine {

struct SourceFile {
  std::string name;  // for the messages
  std::string text;  // UTF-8
};

// Compiles the sources (in order) into *file; false with one "name:line: message" per
// fault in *errors.
bool CompileHelpSources(const std::vector<SourceFile>& sources, HelpFile* file, std::vector<std::string>* errors);

}  // namespace helpengine
