// Text of the system: 8-bit ANSI (Windows-1252) strings, their case, order and formatting,
// the OEM code pages (437 and 850) and the conversion to UTF-8 at the edges.
//
// Every function here works on bytes of code page 1252 through fixed tables, whatever the
// C locale of the process says, so that case folding, character classes and the order of
// texts are the same on every machine. The order matters beyond the screen: lstrcmpi also
// orders the text keys of the database layer's index pages, which live in files.
//
// Collation (lstrcmpi, lstrcmp). Every byte has a weight; texts compare weight by weight
// from the first byte, and a text that is a prefix of the other sorts first. The weights
// rise in this order of groups:
//   1. control bytes 0x01-0x1F, 0x7F and the bytes 1252 leaves undefined (0x81 0x8D 0x8F
//      0x90 0x9D), by byte value;
//   2. space, no-break space;
//   3. punctuation and symbols:  _ - – — soft-hyphen , ; : ! ¡ ? ¿ . … ' ‘ ’ ‚ " “ ” „ « » ‹ ›
//      ( ) [ ] { } § ¶ @ * / \ & # % ‰ † ‡ • ` ´ ˆ ¨ ˜ ¯ ¸ ^ ¢ $ £ ¤ ¥ € ¦ © ® ™ ° + ± ÷ ×
//      < = > ¬ | ~ ·
//   4. digits, each superscript right after its digit (1 ¹, 2 ², 3 ³), then ¼ ½ ¾;
//   5. letters in alphabetical order, every accented form right after its base letter and
//      ligatures after their first letter:  A ª À Á Â Ã Ä Å Æ B C Ç D Ð E È É Ê Ë F ƒ G H
//      I Ì Í Î Ï J K L M N Ñ O º Ò Ó Ô Õ Ö Ø Œ P Q R S Š ß T U Ù Ú Û Ü V W X Y Ý Ÿ Z Ž,
//      then Þ and µ.
// An upper-case letter and its lower-case form share one weight. lstrcmpi compares weights
// only. lstrcmp compares weights first and, for texts that are then equal, decides by the
// first position where the case differs: the lower-case text sorts first ("abc" < "ABC"
// < "abd"). Both return -1, 0 or 1. Hyphens and apostrophes weigh like the other signs
// (they are not skipped as a word sort would).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "win/types.h"

// Case. The string forms convert a NUL-terminated text in place and return it. Passed a
// value below 0x10000 instead of a pointer (a character in the low byte), they return the
// converted character in the same form: (LPSTR)(uintptr_t)converted.
LPSTR AnsiUpper(LPSTR text);
LPSTR AnsiLower(LPSTR text);
// Convert exactly len bytes in place (NULs included); return len.
UINT AnsiUpperBuff(LPSTR text, UINT len);
UINT AnsiLowerBuff(LPSTR text, UINT len);
// The single-character forms that the code of the platform itself uses.
char WinUpperChar(char c);
char WinLowerChar(char c);

// Character classes of code page 1252 (letters include the accented ones, ª º ß µ ƒ).
BOOL IsCharAlpha(char c);
BOOL IsCharAlphaNumeric(char c);
BOOL IsCharUpper(char c);
BOOL IsCharLower(char c);

// Walking a text (one byte per character in 1252). AnsiNext stays on the NUL at the end;
// AnsiPrev stays on start.
LPSTR AnsiNext(LPCSTR current);
LPSTR AnsiPrev(LPCSTR start, LPCSTR current);

// Comparison in the order documented above. A null text compares as the empty text.
int lstrcmp(LPCSTR a, LPCSTR b);
int lstrcmpi(LPCSTR a, LPCSTR b);
// The collation weight of one byte (for code that sorts by the same order without texts).
int WinCollationWeight(unsigned char c);

// Length, copy and concatenation. lstrlen of null is 0. lstrcpyn copies at most max-1
// characters and always ends the copy with a NUL (nothing is written when max <= 0).
int lstrlen(LPCSTR text);
LPSTR lstrcpy(LPSTR dst, LPCSTR src);
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int max);
LPSTR lstrcat(LPSTR dst, LPCSTR src);

// Formatting with %[-][0][width][.precision][l|h]{d i u x X s c} and %%. Numbers and %c
// read an int, with l a LONG/DWORD (both 32 bits); %s reads a text (a null text prints as
// "(null)"); precision limits the characters of %s and gives the least digits of a number.
// At most WinFormatLimit-1 characters are written, then a NUL. Returns the number of
// characters written, without the NUL.
constexpr int WinFormatLimit = 1024;
int wsprintf(LPSTR buf, LPCSTR format, ...);
int wvsprintf(LPSTR buf, LPCSTR format, va_list args);
// The same into a buffer of size bytes (size <= 0 writes nothing).
int WinFormatV(LPSTR buf, int size, LPCSTR format, va_list args);

// OEM code page. Conversions between ANSI and the OEM page in use, byte for byte, with a
// best fit (the letter without its accent, an ASCII look-alike, else '?') for characters
// that the target page lacks. Bytes below 0x80 are kept. Source and destination may be the
// same buffer. The string forms stop after the NUL.
BOOL AnsiToOem(LPCSTR src, LPSTR dst);
BOOL OemToAnsi(LPCSTR src, LPSTR dst);
void AnsiToOemBuff(LPCSTR src, LPSTR dst, UINT len);
void OemToAnsiBuff(LPCSTR src, LPSTR dst, UINT len);

// The OEM page in use: 437 or 850. Unless set, it comes from the environment variable
// BRISLE_OEMCP, else from SYSTEM.INI: [boot] oemfontfile (a font file with "850" in its
// name means 850) or [boot.description] codepage=850, else 437. WinSetOemCodePage(0) forgets a setting and asks again.
int WinOemCodePage();
void WinSetOemCodePage(int codePage);

// ANSI text to UTF-8 (for the screen, PDF files and Linux file names) and back. Characters
// that 1252 cannot hold, and bytes that are not valid UTF-8, become '?'.
std::string WinAnsiToUtf8(std::string_view ansi);
std::string WinUtf8ToAnsi(std::string_view utf8);
// The Unicode code point of an ANSI byte.
char32_t WinAnsiToUnicode(unsigned char c);
