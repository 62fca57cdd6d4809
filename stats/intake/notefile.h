// The small text notes the intake keeps beside its queue in the database directory
// (FETCHED.MSG, STORING.MSG): the reader of their text and the read that sets a damaged
// note aside.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "afx.h"

// Reads a note's text from the start: words, numbers and counted bytes, each call FALSE
// at anything it does not expect.
class CNoteReader {
 public:
  explicit CNoteReader(const std::string& text) : m_s(text) {}
  // The word w and one blank.
  bool Word(const char* w);
  // Exactly the bytes of text.
  bool Text(const char* text);
  // A number of at most 20 digits in base (10 or 16, lower case) and then the byte end.
  bool Number(uint64_t* value, int base, char end);
  // The next n bytes.
  bool Bytes(size_t n, CString* out);
  bool Char(char c);
  // TRUE when exactly tail is left.
  bool Rest(const char* tail) const;
  // TRUE when only blanks are left.
  bool Blanks() const;

 private:
  const std::string& m_s;
  size_t m_at = 0;
};

// Reads note fileName of the database directory and hands its text to parse: 1 when
// parse took it, 0 when there is no note (emptyIsNone: also when the file is empty or
// holds only blanks, and such a file is deleted). A
// note that cannot be read or that parse refuses is renamed aside (asideName, or a
// numbered .BAD file when that is taken), logged, and 0 answered.
int ReadDatabaseNote(LPCSTR fileName, LPCSTR asideName, const std::function<bool(const std::string&)>& parse,
                     bool emptyIsNone = false);
// The same for a note that parse(bytes, out) reads into *out, empty or blank being none:
// *out is T() unless the note was read whole.
template <class T, class Parse>
int ReadParsedNote(LPCSTR fileName, LPCSTR asideName, Parse parse, T* out) {
  *out = T();
  return ReadDatabaseNote(
      fileName, asideName,
      [&](const std::string& bytes) {
        if (parse(bytes, out)) return true;
        *out = T();
        return false;
      },
      true);
}
// Deletes note fileName of the database directory; a missing one is no error.
void DeleteDatabaseNote(LPCSTR fileName);
