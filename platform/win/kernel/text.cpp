// Code page 1252 text: case, classes, collation, formatting, OEM pages and UTF-8.
#include "win/text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "win/profile.h"

namespace {

// ---------------------------------------------------------------------------------------
// Tables. The high halves of the three code pages come from their published charts; the
// ANSI/OEM tables give, for each byte 0x80-0xFF of one page, the byte of the other page
// that shows the same character, or its best fit.

const uint16_t kAnsiUnicode[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

// Indexed by the ANSI byte less 0x80; MapBuff passes lower bytes through without a table. Several
// bytes share one result, 0x3F among them, so a trip to the OEM page and back need not return the
// same text.
const unsigned char kAnsiTo437[128] = {
    0x45, 0x3F, 0x2C, 0x9F, 0x22, 0x2E, 0x2B, 0x2B, 0x5E, 0x25, 0x53, 0x3C, 0x4F, 0x3F, 0x5A, 0x3F,  // 80
    0x3F, 0x27, 0x27, 0x22, 0x22, 0xF9, 0x2D, 0x2D, 0x7E, 0x54, 0x73, 0x3E, 0x6F, 0x3F, 0x7A, 0x59,  // 90
    0xFF, 0xAD, 0x9B, 0x9C, 0x6F, 0x9D, 0x7C, 0x3F, 0x22, 0x63, 0xA6, 0xAE, 0xAA, 0x2D, 0x72, 0x2D,  // A0
    0xF8, 0xF1, 0xFD, 0x33, 0x27, 0xE6, 0x3F, 0xFA, 0x2C, 0x31, 0xA7, 0xAF, 0xAC, 0xAB, 0x33, 0xA8,  // B0
    0x41, 0x41, 0x41, 0x41, 0x8E, 0x8F, 0x92, 0x80, 0x45, 0x90, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49,  // C0
    0x44, 0xA5, 0x4F, 0x4F, 0x4F, 0x4F, 0x99, 0x78, 0x4F, 0x55, 0x55, 0x55, 0x9A, 0x59, 0x54, 0xE1,  // D0
    0x85, 0xA0, 0x83, 0x61, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E0
    0x64, 0xA4, 0x95, 0xA2, 0x93, 0x6F, 0x94, 0xF6, 0x6F, 0x97, 0xA3, 0x96, 0x81, 0x79, 0x74, 0x98,  // F0
};

// None of the four page tables holds a zero, so a mapped string keeps its length.
const unsigned char kOem437ToAnsi[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 80
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x50, 0x83,  // 90
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAC, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A0
    0x23, 0x23, 0x23, 0x7C, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x7C, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B,  // B0
    0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2B, 0x2B,  // C0
    0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x23, 0x23, 0x23, 0x23, 0x23,  // D0
    0x61, 0xDF, 0x47, 0x70, 0x53, 0x73, 0xB5, 0x74, 0x46, 0x54, 0x4F, 0x64, 0x38, 0x66, 0x65, 0x6E,  // E0
    0x3D, 0xB1, 0x3E, 0x3C, 0x7C, 0x7C, 0xF7, 0x7E, 0xB0, 0xB7, 0xB7, 0x76, 0x6E, 0xB2, 0xA6, 0xA0,  // F0
};

const unsigned char kAnsiTo850[128] = {
    0x45, 0x3F, 0x2C, 0x9F, 0x22, 0x2E, 0x2B, 0x2B, 0x5E, 0x25, 0x53, 0x3C, 0x4F, 0x3F, 0x5A, 0x3F,  // 80
    0x3F, 0x27, 0x27, 0x22, 0x22, 0xFA, 0x2D, 0x2D, 0x7E, 0x54, 0x73, 0x3E, 0x6F, 0x3F, 0x7A, 0x59,  // 90
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,  // A0
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,  // B0
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,  // C0
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,  // D0
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E0
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,  // F0
};

const unsigned char kOem850ToAnsi[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 80
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,  // 90
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A0
    0x23, 0x23, 0x23, 0x7C, 0x2B, 0xC1, 0xC2, 0xC0, 0xA9, 0x2B, 0x7C, 0x2B, 0x2B, 0xA2, 0xA5, 0x2B,  // B0
    0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2B, 0xE3, 0xC3, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2B, 0xA4,  // C0
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x69, 0xCD, 0xCE, 0xCF, 0x2B, 0x2B, 0x23, 0x23, 0xA6, 0xCC, 0x23,  // D0
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,  // E0
    0xAD, 0xB1, 0x5F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0xA6, 0xA0,  // F0
};

// Upper-case letters of 1252 with a lower-case partner (the partner is 0x20 above, but
// for Š Œ Ž (0x10 above) and Ÿ (0x60 above)).
constexpr bool HasLowerPartner(int c) {
  // 0xD7 sits inside the range but is a sign, not a letter. Without the exclusion it would be
  // paired with 0xF7, another sign, and AnsiLower would turn one into the other.
  return (c >= 'A' && c <= 'Z') || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9F ||
         (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
// Call it only for bytes that HasLowerPartner accepts: from 0xE0 up, adding 0x20 would give an
// index beyond the 256 entries of the tables.
constexpr int LowerPartner(int c) {
  return c == 0x9F ? 0xFF : (c == 0x8A || c == 0x8C || c == 0x8E) ? c + 0x10 : c + 0x20;
}

// Bits, so that a byte can be in several classes. kAlpha is kept apart from the two cases because
// some letters have neither.
enum : unsigned char { kUpper = 1, kLower = 2, kAlpha = 4, kDigit = 8 };

// Built at compile time and indexed by the unsigned byte. Byte 0 maps to itself in both
// directions, and no other byte maps to 0, so mapping a string never moves its end.
struct CaseTables {
  unsigned char upper[256];
  unsigned char lower[256];
  unsigned char classes[256];
  constexpr CaseTables() : upper(), lower(), classes() {
    // Every byte starts as its own partner; the loop below then overwrites only the pairs, and
    // signs, digits and control bytes stay unchanged.
    for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<unsigned char>(c);
    for (int c = 0; c < 256; ++c) {
      if (!HasLowerPartner(c)) continue;
      // One pass over the upper-case letters fills both directions: for 0x41 the partner is 0x61,
      // so lower[0x41] becomes 0x61 and upper[0x61] becomes 0x41.
      int l = LowerPartner(c);
      lower[c] = static_cast<unsigned char>(l);
      upper[l] = static_cast<unsigned char>(c);
      classes[c] |= kUpper | kAlpha;
      classes[l] |= kLower | kAlpha;
    }
    // Lower-case letters without an upper-case form: ƒ µ ß (ÿ is paired with Ÿ above).
    for (int c : {0x83, 0xB5, 0xDF}) classes[c] |= kLower | kAlpha;
    // Ordinal indicators are letters of neither case.
    for (int c : {0xAA, 0xBA}) classes[c] |= kAlpha;
    for (int c = '0'; c <= '9'; ++c) classes[c] |= kDigit;
  }
};
// Must stand before Collation, whose constructor reads the lower table at compile time.
constexpr CaseTables kCase;

// The collation order of the header comment, lowest first; lower-case letters take the
// weight of their upper-case partner.
constexpr unsigned char kCollationOrder[] = {
    // control bytes and the undefined ones
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E,
    0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D,
    // spaces
    0x20, 0xA0,
    // punctuation and symbols
    0x5F, 0x2D, 0x96, 0x97, 0xAD, 0x2C, 0x3B, 0x3A, 0x21, 0xA1, 0x3F, 0xBF, 0x2E, 0x85, 0x27,
    0x91, 0x92, 0x82, 0x22, 0x93, 0x94, 0x84, 0xAB, 0xBB, 0x8B, 0x9B, 0x28, 0x29, 0x5B, 0x5D,
    0x7B, 0x7D, 0xA7, 0xB6, 0x40, 0x2A, 0x2F, 0x5C, 0x26, 0x23, 0x25, 0x89, 0x86, 0x87, 0x95,
    0x60, 0xB4, 0x88, 0xA8, 0x98, 0xAF, 0xB8, 0x5E, 0xA2, 0x24, 0xA3, 0xA4, 0xA5, 0x80, 0xA6,
    0xA9, 0xAE, 0x99, 0xB0, 0x2B, 0xB1, 0xF7, 0xD7, 0x3C, 0x3D, 0x3E, 0xAC, 0x7C, 0x7E, 0xB7,
    // digits
    0x30, 0x31, 0xB9, 0x32, 0xB2, 0x33, 0xB3, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xBC, 0xBD,
    0xBE,
    // letters
    'A', 0xAA, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 'B', 'C', 0xC7, 'D', 0xD0, 'E', 0xC8,
    0xC9, 0xCA, 0xCB, 'F', 0x83, 'G', 'H', 'I', 0xCC, 0xCD, 0xCE, 0xCF, 'J', 'K', 'L', 'M',
    'N', 0xD1, 'O', 0xBA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8, 0x8C, 'P', 'Q', 'R', 'S', 0x8A,
    0xDF, 'T', 'U', 0xD9, 0xDA, 0xDB, 0xDC, 'V', 'W', 'X', 'Y', 0xDD, 0x9F, 'Z', 0x8E, 0xDE,
    0xB5,
};

// Weights follow the position in kCollationOrder. The list and the lower-case partners together
// cover each byte but 0, which keeps weight 0 and so sorts below everything else. A byte left out
// of the list would also get 0 and be taken for the end of a string by weight.
struct Collation {
  unsigned char weight[256];
  constexpr Collation() : weight() {
    // Starts at 1 to leave 0 to the terminator. The list has 195 entries, so the last weight still
    // fits an unsigned char.
    int w = 1;
    for (unsigned char c : kCollationOrder) {
      weight[c] = static_cast<unsigned char>(w);
      // For a byte without a lower-case partner, lower[c] is c itself and this repeats the store
      // above.
      weight[kCase.lower[c]] = static_cast<unsigned char>(w);
      ++w;
    }
  }
};
constexpr Collation kCollation;

// Where char is signed, a byte from 0x80 up would be a negative table index; each lookup by a char
// goes through here first.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

// By Windows convention a pointer argument with nothing above its low 16 bits carries a character,
// not an address.
bool IsCharValue(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

LPSTR MapText(LPSTR text, const unsigned char* map) {
  // The character comes back in the same form and nothing is dereferenced: a text argument of 0x61
  // with the upper table returns 0x41 as a pointer value.
  if (IsCharValue(text)) {
    uintptr_t c = reinterpret_cast<uintptr_t>(text) & 0xFF;
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(map[c]));
  }
  for (char* p = text; *p; ++p) *p = static_cast<char>(map[U(*p)]);
  return text;
}

// Counts bytes and does not stop at a NUL. It goes front to back, reading each byte before writing
// it, so src and dst may be the same buffer.
void MapBuff(LPCSTR src, LPSTR dst, UINT len, const unsigned char* high) {
  if (src == nullptr || dst == nullptr) return;
  for (UINT i = 0; i < len; ++i) {
    unsigned char c = U(src[i]);
    dst[i] = static_cast<char>(c < 0x80 ? c : high[c - 0x80]);
  }
}

BOOL MapString(LPCSTR src, LPSTR dst, const unsigned char* high) {
  if (src == nullptr || dst == nullptr) return FALSE;
  // dst needs strlen(src) + 1 bytes. The terminator is written separately because MapBuff copies
  // only the counted characters.
  size_t len = strlen(src);
  MapBuff(src, dst, static_cast<UINT>(len), high);
  dst[len] = 0;
  return TRUE;
}

// 0 means that no page is chosen yet; WinOemCodePage fills it in at first use.
std::atomic<int> gOemCodePage{0};

// The page is asked for at each conversion, so a call of WinSetOemCodePage takes effect with the
// next one.
const unsigned char* AnsiToOemTable() { return WinOemCodePage() == 850 ? kAnsiTo850 : kAnsiTo437; }
const unsigned char* OemToAnsiTable() { return WinOemCodePage() == 850 ? kOem850ToAnsi : kOem437ToAnsi; }

// The first source that gives an answer wins: the environment, then the font file in SYSTEM.INI,
// then the code page entry there. Without any of them the page is 437.
int ChooseOemCodePage() {
  if (const char* env = getenv("BRISLE_OEMCP")) {
    int cp = atoi(env);
    // Text that is not a number makes atoi return 0, so it falls through to SYSTEM.INI like any
    // other page number.
    if (cp == 437 || cp == 850) return cp;
  }
  char buf[64];
  GetPrivateProfileString("boot", "oemfontfile", "", buf, sizeof buf, "SYSTEM.INI");
  // A substring test, since the page number is only a part of the font file's name; the entry read
  // next must be exactly "850".
  if (strstr(buf, "850")) return 850;
  GetPrivateProfileString("boot.description", "codepage", "", buf, sizeof buf, "SYSTEM.INI");
  return strcmp(buf, "850") == 0 ? 850 : 437;
}

// One conversion of the formatter: the characters of a number or text with its padding.
struct Spec {
  bool left = false;
  bool zero = false;
  int width = 0;
  // -1 means that no precision was given. For numbers it asks for no extra digits, for text it
  // sets no limit; 0 is a real precision and cuts text to nothing.
  int precision = -1;
};

// Writes into a buffer of fixed size and drops what does not fit, so the formatter need not check
// for room. Call End last: it writes the terminator and returns the number of characters stored,
// not the number that the full text would have needed.
class Out {
 public:
  // One byte is held back for the terminator. With a null buffer or a size of 0 or less nothing is
  // written at all and End returns 0.
  Out(LPSTR buf, int size) : buf_(buf), cap_(size > 0 ? size - 1 : 0), ok_(buf && size > 0) {}
  void Put(char c) {
    if (ok_ && n_ < cap_) buf_[n_++] = c;
  }
  void Repeat(char c, int count) {
    for (int i = 0; i < count; ++i) Put(c);
  }
  // A field: prefix (sign), then zero padding up to the width when zero-padded, the body.
  void Field(const Spec& s, const char* sign, const char* body, int bodyLen) {
    int signLen = static_cast<int>(strlen(sign));
    // Width 6 with sign "-" and body "42" leaves a pad of 3, which gives "   -42", zero-padded
    // "-00042" or left-aligned "-42   ". Left alignment overrides zero padding, and a field longer
    // than its width is not cut.
    int pad = std::max(0, s.width - signLen - bodyLen);
    if (!s.left && !s.zero) Repeat(' ', pad);
    for (const char* p = sign; *p; ++p) Put(*p);
    if (!s.left && s.zero) Repeat('0', pad);
    for (int i = 0; i < bodyLen; ++i) Put(body[i]);
    if (s.left) Repeat(' ', pad);
  }
  int End() {
    if (ok_) buf_[n_] = 0;
    return n_;
  }

 private:
  LPSTR buf_;
  int cap_;
  bool ok_;
  int n_ = 0;
};

// Digits of value in base (16 with upper or lower letters), at least minDigits of them.
int Digits(char* out, uint32_t value, unsigned base, bool upper, int minDigits) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // A 32-bit value has at most ten decimal digits, and the padding loop stops at 15 whatever
  // precision is asked for. The digits buffer in WinFormatV relies on this bound.
  char tmp[16];
  int n = 0;
  // Tested at the end so that 0 still yields one digit.
  do {
    tmp[n++] = set[value % base];
    value /= base;
  } while (value);
  while (n < minDigits && n < 15) tmp[n++] = '0';
  // The digits were produced lowest first: 45 with four digits wanted stands in tmp as "5400" and
  // is copied out as "0045".
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Case and classes

LPSTR AnsiUpper(LPSTR text) { return text ? MapText(text, kCase.upper) : text; }
LPSTR AnsiLower(LPSTR text) { return text ? MapText(text, kCase.lower) : text; }

// Works on a counted buffer and goes on past a NUL; unlike AnsiUpper it does not accept a
// character in place of the pointer.
UINT AnsiUpperBuff(LPSTR text, UINT len) {
  if (text == nullptr) return 0;
  for (UINT i = 0; i < len; ++i) text[i] = static_cast<char>(kCase.upper[U(text[i])]);
  return len;
}

UINT AnsiLowerBuff(LPSTR text, UINT len) {
  if (text == nullptr) return 0;
  for (UINT i = 0; i < len; ++i) text[i] = static_cast<char>(kCase.lower[U(text[i])]);
  return len;
}

// Section and key names of INI files are compared through this function, so a change to the upper
// table also changes which of those names are equal.
char WinUpperChar(char c) { return static_cast<char>(kCase.upper[U(c)]); }
char WinLowerChar(char c) { return static_cast<char>(kCase.lower[U(c)]); }

BOOL IsCharAlpha(char c) { return (kCase.classes[U(c)] & kAlpha) != 0; }
BOOL IsCharAlphaNumeric(char c) { return (kCase.classes[U(c)] & (kAlpha | kDigit)) != 0; }
// For 0xAA and 0xBA both this and IsCharLower are false although IsCharAlpha is true, so "not
// upper" does not mean lower.
BOOL IsCharUpper(char c) { return (kCase.classes[U(c)] & kUpper) != 0; }
BOOL IsCharLower(char c) { return (kCase.classes[U(c)] & kLower) != 0; }

LPSTR AnsiNext(LPCSTR current) {
  if (current == nullptr) return nullptr;
  // Stays on the terminator, so a loop that calls it too often does not leave the string. One step
  // is one byte, as the code page has no multi-byte characters.
  return const_cast<LPSTR>(*current ? current + 1 : current);
}

LPSTR AnsiPrev(LPCSTR start, LPCSTR current) {
  // Stops at start, so repeated calls end there.
  return const_cast<LPSTR>(current > start ? current - 1 : start);
}

// ---------------------------------------------------------------------------------------
// Collation

int WinCollationWeight(unsigned char c) { return kCollation.weight[c]; }

// A null string compares as an empty one. Since only the terminator weighs 0, a string sorts
// before its own extensions: "ab" against "abc" compares 0 with the weight of "c" and gives -1.
int lstrcmpi(LPCSTR a, LPCSTR b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++p, ++q) {
    unsigned char wp = kCollation.weight[*p], wq = kCollation.weight[*q];
    if (wp != wq) return wp < wq ? -1 : 1;
    // Equal weights mean that both strings end here or neither does, so testing one of them is
    // enough.
    if (*p == 0) return 0;
  }
}

// Case decides only between strings that are otherwise equal. "a" sorts before "A", yet "Ab" sorts
// before "ac", because the later difference in weight outranks the earlier one in case.
int lstrcmp(LPCSTR a, LPCSTR b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
  int caseOrder = 0;  // the first difference of case only: lower case sorts first
  for (;; ++p, ++q) {
    unsigned char wp = kCollation.weight[*p], wq = kCollation.weight[*q];
    if (wp != wq) return wp < wq ? -1 : 1;
    if (*p == 0) return caseOrder;
    // Different bytes with equal weights are always the two cases of one letter, so if *p is not
    // the lower-case one, *q is.
    if (caseOrder == 0 && *p != *q) caseOrder = (kCase.classes[*p] & kLower) ? -1 : 1;
  }
}

// ---------------------------------------------------------------------------------------
// Strings

int lstrlen(LPCSTR text) { return text ? static_cast<int>(strlen(text)) : 0; }

LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
  if (dst == nullptr) return nullptr;
  if (src == nullptr) src = "";
  // memmove allows src to lie inside dst, as when a program shifts a string to the left in its own
  // buffer.
  memmove(dst, src, strlen(src) + 1);
  return dst;
}

// max includes the terminator: 4 with "hello" stores "hel". With max of 0 or less dst is left
// untouched, without even a terminator.
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int max) {
  if (dst == nullptr || max <= 0) return dst;
  if (src == nullptr) src = "";
  // strnlen reads no further than it may copy, so src needs no terminator within its first max - 1
  // bytes.
  size_t n = strnlen(src, static_cast<size_t>(max - 1));
  memmove(dst, src, n);
  dst[n] = 0;
  return dst;
}

LPSTR lstrcat(LPSTR dst, LPCSTR src) {
  if (dst == nullptr) return nullptr;
  if (src == nullptr) return dst;
  // Both lengths are taken before any byte moves, so appending a string to itself works when the
  // buffer has room.
  memmove(dst + strlen(dst), src, strlen(src) + 1);
  return dst;
}

// ---------------------------------------------------------------------------------------
// Formatting

int WinFormatV(LPSTR buf, int size, LPCSTR format, va_list args) {
  Out out(buf, size);
  if (format == nullptr) return out.End();
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      out.Put(*f);
      continue;
    }
    // Remembers the percent sign, so that the default case can repeat an unknown conversion in
    // full.
    const char* start = f++;
    Spec s;
    // Flags may come in any order and be repeated. Leading zeros are used up here, so "%08x" sets
    // zero padding and then a width of 8.
    for (;; ++f) {
      if (*f == '-') s.left = true;
      else if (*f == '0') s.zero = true;
      else break;
    }
    while (*f >= '0' && *f <= '9') s.width = s.width * 10 + (*f++ - '0');
    if (*f == '.') {
      // A point without digits means precision 0, not a missing precision.
      s.precision = 0;
      for (++f; *f >= '0' && *f <= '9'; ++f) s.precision = s.precision * 10 + (*f - '0');
    }
    // The size prefix is read over: with or without it, the integer conversions below fetch an int
    // or an unsigned.
    if (*f == 'l' || *f == 'h') ++f;
    char digits[24];
    switch (*f) {
      case 'd':
      case 'i': {
        int v = va_arg(args, int);
        // The magnitude is computed unsigned because the lowest int has no positive counterpart:
        // for -2147483648 the subtraction gives 2147483648, which Digits then prints behind the
        // "-".
        uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        int n = Digits(digits, mag, 10, false, s.precision);
        out.Field(s, v < 0 ? "-" : "", digits, n);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint32_t v = va_arg(args, unsigned);
        int n = Digits(digits, v, *f == 'u' ? 10 : 16, *f == 'X', s.precision);
        out.Field(s, "", digits, n);
        break;
      }
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        // Characters and text are padded with spaces even when the format asks for zeros.
        s.zero = false;
        out.Field(s, "", &c, 1);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        // With a precision, strnlen keeps the read within that many bytes, so the text may lack a
        // terminator.
        int n = static_cast<int>(s.precision >= 0 ? strnlen(text, s.precision) : strlen(text));
        s.zero = false;
        out.Field(s, "", text, n);
        break;
      }
      case '%':
        out.Put('%');
        break;
      default:  // not a conversion: the text stands as written
        // "%q" comes out as "%q", and flags or widths before the unknown letter are repeated too.
        for (const char* p = start; p <= f && *p; ++p) out.Put(*p);
        // The format ended inside the conversion. Going on would let the loop step over the
        // terminator and read past the format.
        if (*f == 0) return out.End();
        break;
    }
  }
  return out.End();
}

int wvsprintf(LPSTR buf, LPCSTR format, va_list args) {
  // The size of the caller's buffer is not known here, so WinFormatLimit is passed in its place;
  // the buffer must have room for the result up to that limit.
  return WinFormatV(buf, WinFormatLimit, format, args);
}

int wsprintf(LPSTR buf, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = WinFormatV(buf, WinFormatLimit, format, args);
  va_end(args);
  return n;
}

// ---------------------------------------------------------------------------------------
// OEM pages

int WinOemCodePage() {
  // Two threads that both see 0 each make the choice and store it. The number is all that is
  // shared, so relaxed ordering is enough.
  int cp = gOemCodePage.load(std::memory_order_relaxed);
  if (cp == 0) {
    cp = ChooseOemCodePage();
    gOemCodePage.store(cp, std::memory_order_relaxed);
  }
  return cp;
}

void WinSetOemCodePage(int codePage) {
  // Any other number stores 0, which drops the present choice and lets the next WinOemCodePage
  // read the environment and SYSTEM.INI again.
  gOemCodePage.store(codePage == 437 || codePage == 850 ? codePage : 0, std::memory_order_relaxed);
}

// The table is picked once before the string is mapped, so a change of page meanwhile cannot mix
// two pages in one result.
BOOL AnsiToOem(LPCSTR src, LPSTR dst) { return MapString(src, dst, AnsiToOemTable()); }
BOOL OemToAnsi(LPCSTR src, LPSTR dst) { return MapString(src, dst, OemToAnsiTable()); }
void AnsiToOemBuff(LPCSTR src, LPSTR dst, UINT len) { MapBuff(src, dst, len, AnsiToOemTable()); }
void OemToAnsiBuff(LPCSTR src, LPSTR dst, UINT len) { MapBuff(src, dst, len, OemToAnsiTable()); }

// ---------------------------------------------------------------------------------------
// UTF-8

char32_t WinAnsiToUnicode(unsigned char c) { return c < 0x80 ? c : kAnsiUnicode[c - 0x80]; }

std::string WinAnsiToUtf8(std::string_view ansi) {
  std::string out;
  // Exact for plain ASCII; other characters take two or three bytes each and may make the string
  // grow.
  out.reserve(ansi.size());
  for (char ch : ansi) {
    char32_t u = WinAnsiToUnicode(U(ch));
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      // 0xE9 is U+00E9 and becomes C3 A9.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // Table entries are 16 bits wide, so three bytes are the most a character needs: 0x80 is
      // U+20AC and becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

namespace {

// The ANSI byte for a code point, or '?'.
char UnicodeToAnsi(char32_t u) {
  if (u < 0x80) return static_cast<char>(u);
  if (u >= 0xA0 && u <= 0xFF) return static_cast<char>(u);  // Latin-1 is 1252 there
  // Only the entries for 0x80 to 0x9F differ from Latin-1. The undefined bytes there, such as
  // 0x81, stand in the table as the code point of the same number and so survive a round trip.
  for (int i = 0; i < 0x20; ++i)
    if (kAnsiUnicode[i] == u) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string WinUtf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = U(utf8[i]);
    // The lead byte tells how many bytes follow; -1 marks one that cannot start a character, such
    // as a stray continuation byte.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    char32_t u = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // The last byte of the sequence must lie inside the text, so that the loop below can read it.
    bool valid = extra >= 0 && i + extra < utf8.size();
    for (int k = 1; valid && k <= extra; ++k) {
      unsigned char t = U(utf8[i + k]);
      if ((t & 0xC0) != 0x80) valid = false;
      else u = (u << 6) | (t & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Rejects values written with more bytes than they need, such as C0 80 for 0, and also
    // surrogates and anything above U+10FFFF. The test of valid comes first because extra may be
    // -1, which is no index into kMin.
    if (valid && (u < kMin[extra] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))) valid = false;
    if (!valid) {
      out += '?';
      // Only the lead byte is skipped, so decoding picks up again at the next byte: a text that
      // ends after E2 82 gives two question marks, while a valid character outside the page gives
      // one.
      ++i;
      continue;
    }
    out += UnicodeToAnsi(u);
    i += extra + 1;
  }
  return out;
}
