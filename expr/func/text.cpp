// The text functions of formulas, and the three routines they share with hosts: CMPLIKE
// (wildcards), MAKESOUND (a phonetic code) and CMPPREFIX (prefix test).
//
// Positions count from 1; counts are cut to 65534. Position, Span, SpanUntil, Translate
// and Exact compare bytes; Like ignores case; Prefix follows the code's case mode. A
// function that changes a text builds its result as a new pool text, so literals of the
// code and texts lent by the host are never written.

#include <cmath>
#include <string>

#include "convtext.h"
#include "exprlib.h"

namespace expr {

namespace {

// CallText matches these numbers against the function number it is given, and persisted byte code
// stores that number in its call instructions, so an existing value must not change.
enum : uint16_t {
  kAsc = 2, kChr = 8, kCombine = 9, kFill = 20, kLeft = 25, kLength = 26, kLike = 27, kLower = 30,
  kMiddle = 31, kPosition = 37, kPrefix = 39, kProper = 40, kReplace = 43, kRight = 44, kSpan = 49,
  kSpanUntil = 50, kTranslate = 55, kTrim = 56, kUpper = 58, kExact = 69, kSoundsLike = 70,
};

constexpr double kMaxCount = 65534;

// The integer part of min(v, 65534) of a number cell (0 for a blank).
long Count(ExprValue& v) {
  // The cell itself is converted, so after Count it no longer holds what the caller passed.
  ToNumber(v);
  if (v.blank) return 0;
  // The limits come before the cast because a double outside the range of long has no defined
  // conversion. Fractions are cut toward zero, so -1.9 gives -1.
  return static_cast<long>(std::trunc(std::fmax(std::fmin(v.payload.number, kMaxCount), -kMaxCount)));
}

size_t Len(const ExprValue& v) { return v.blank ? 0 : v.payload.text.length; }

// The pattern must match the whole text. Each turn consumes one text character and one pattern
// element, and only a star recurses. For "abc" and "a*c", the a matches, then the rest "c" is
// tried at "bc" and at "c", where it succeeds.
bool Like(const char* t, const char* p) {
  for (; *t; ++t, ++p) {
    if (*p == 0) return false;
    if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == 0) return true;
      // Trying only nonempty rests of the text is enough, because the pattern left here begins
      // with something other than a star and needs at least one character.
      for (; *t; ++t)
        if (Like(t, p)) return true;
      return false;
    }
    if (*p == '?') continue;
    // A backslash escapes only a star, a question mark or another backslash. Before anything else,
    // the end of the pattern included, it stands for itself.
    if (*p == '\\' && (p[1] == '*' || p[1] == '?' || p[1] == '\\')) ++p;
    if (WinLowerChar(*p) != WinLowerChar(*t)) return false;
  }
  while (*p == '*') ++p;
  // The text is used up, so what is left of the pattern may only be stars, which match nothing:
  // "ab" fits "ab**" but not "ab?".
  return *p == 0;
}

bool IsVowel(char c) {
  return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y';
}

char Up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Runs of equal adjacent letters of code[0 .. n) become one; returns the new length.
size_t Collapse(char* code, size_t n) {
  // The result is written over the input. This works because o never passes i, so no letter is
  // overwritten before it is read.
  size_t o = 0;
  for (size_t i = 0; i < n; ++i)
    if (o == 0 || code[o - 1] != code[i]) code[o++] = code[i];
  return o;
}

// Writes the code and a nul to out and returns the length without the nul. One character yields at
// most two letters (X gives KS), so out needs 2 * strlen(text) + 1 bytes. "knight" and "night"
// both become NT: the opening KN gives N, the vowel is dropped, GH before T is silent, and T
// stays.
size_t MakeSound(const char* text, char* out) {
  const size_t n = strlen(text);
  // Reading past the end gives a nul, so the rules below can look two characters ahead without
  // checking the length.
  auto at = [&](size_t k) { return k < n ? Up(text[k]) : '\0'; };
  size_t o = 0, i = 0;
  const char c0 = at(0), c1 = at(1);
  // Openings with a silent or changed first letter are coded here, and i moves past them so that
  // the main loop does not code them again.
  if (c0 == 'A' && c1 == 'E') out[o++] = 'E', i = 2;
  else if ((c0 == 'G' || c0 == 'K' || c0 == 'P') && c1 == 'N') out[o++] = 'N', i = 2;
  else if (c0 == 'W' && c1 == 'R') out[o++] = 'R', i = 2;
  else if (c0 == 'W' && c1 == 'H') out[o++] = 'W', i = 2;
  else if (c0 == 'X') out[o++] = 'S', i = 1;
  for (; i < n; ++i) {
    const char c = at(i), next = at(i + 1), after = at(i + 2);
    // This is the preceding character of the text, not of the code, so vowels that were dropped
    // from the code still count.
    const char before = i > 0 ? at(i - 1) : '\0';
    auto put = [&](char x) { out[o++] = x; };
    switch (c) {
      case 'B': put('B'); break;
      case 'F': case 'V': put('F'); break;
      case 'J': put('J'); break;
      case 'K': put('K'); break;
      case 'L': put('L'); break;
      case 'N': put('N'); break;
      case 'Q': put('Q'); break;
      case 'R': put('R'); break;
      case 'Z': put('S'); break;
      case 'X': put('K'); put('S'); break;
      // Cases that also use up the next letter advance i themselves, and the loop then adds its
      // own step. Before a letter not listed, C is K after a vowel and S otherwise: "act" gives
      // AKT.
      case 'C':
        if (next == 'A' || next == 'O' || next == 'R' || next == 'U' || next == 0) put('K');
        else if (next == 'C' || next == 'K') put('K'), ++i;
        else if (next == 'E' || next == 'Y') put('S');
        else if (next == 'H') put('X'), ++i;
        else if (next == 'I') put(after == 'A' ? 'X' : 'S');
        else put(i > 0 && IsVowel(before) ? 'K' : 'S');
        break;
      case 'D':
        if (next == 'G' && (after == 'E' || after == 'I' || after == 'Y')) put('J'), ++i;
        else put('T');
        break;
      case 'G':
        if (next == 'E' || next == 'I' || next == 'Y') {
          put('J');
        } else if (next == 'G' || next == 'N') {
          put(next), ++i;
        } else if (next == 'H') {
          if (after == 0) {  // a final GH sounds as F, and ends the code
            put('F');
            i = n;
          } else {
            // Inside the text, GH sounds only before a vowel: "ghost" gives GST, while "night"
            // loses it. The final form above means the end of the whole text, not of a word.
            if (IsVowel(after)) put('G');
            ++i;
          }
        } else {
          put('G');
        }
        break;
      case 'H':
        // H is dropped only when it follows a vowel and no vowel comes after it, as in "oh";
        // "ahead" keeps it.
        if (i == 0 || !IsVowel(before) || IsVowel(next)) put('H');
        break;
      case 'M':
        put('M');
        if (next == 'N') ++i;
        break;
      case 'P':
        if (next == 'H') put('F'), ++i;
        else put('P');
        break;
      case 'S':
        if (next == 'C' && (after == 'E' || after == 'I' || after == 'Y')) put('S'), ++i;
        else if (next == 'H') put('X'), ++i;
        else if (next == 'I' && (after == 'O' || after == 'A')) put('X'), ++i;
        else put('S');
        break;
      case 'T':
        if (next == 'C' && after == 'H') put('X'), i += 2;
        else if (next == 'H') put('O'), ++i;  // O stands for the sound th
        else if (next == 'I' && (after == 'O' || after == 'A')) put('X'), ++i;
        else put('T');
        break;
      case 'W':
        if (IsVowel(next)) put('W');
        break;
      default:
        if (c == 'Y' && IsVowel(next)) {
          put('Y');
          break;
        }
        // Vowels and every other character: only one that begins the code is kept.
        o = Collapse(out, o);
        // The test is on the code, not on i, so a vowel after letters that gave no code is still
        // kept as its first letter.
        if (o == 0) put(c);
        break;
    }
  }
  // Dropped vowels leave no gap, so equal sounds on both sides of one also merge: "papa" gives PP
  // and then P.
  o = Collapse(out, o);
  out[o] = 0;
  return o;
}

// The exact prefix test: OEM copies, byte by byte.
bool ExactPrefix(const char* prefix, size_t lp, const char* text) {
  // Reads lp bytes of text, so the caller must first make sure that text is that long, as Prefix
  // does.
  std::string a(lp, 0), b(lp, 0);
  exprconv::CopyToOem(prefix, a.data(), lp);
  exprconv::CopyToOem(text, b.data(), lp);
  return a == b;
}

// A blank matches only another blank. An empty prefix that is not blank is the start of every text
// that is not blank.
bool Prefix(const char* prefix, bool prefixBlank, const char* text, bool textBlank, bool exact) {
  if (prefixBlank || textBlank) return prefixBlank && textBlank;
  const size_t lp = strlen(prefix);
  if (lp > strlen(text)) return false;
  if (exact) return ExactPrefix(prefix, lp, text);
  // The comparison takes whole strings, so the text is first cut to the length of the prefix.
  return exprconv::CompareNoCase(prefix, std::string(text, lp).c_str()) == 0;
}

// The cell's text with f applied to each character, as a new pool text.
template <typename F>
int16_t MapText(ExprValue& v, F f) {
  std::string s(TextOf(v), Len(v));
  for (char& c : s) c = f(c);
  return SetTextResult(v, s.data(), s.size());
}

int16_t Proper(ExprValue& v) {
  std::string s(TextOf(v), Len(v));
  bool wordStart = true;
  for (char& c : s) {
    c = WinLowerChar(c);
    // Only white space starts a word, and any other character ends the start: "o'neil SMITH-jones"
    // becomes "O'neil Smith-jones", and the letter after an opening parenthesis stays small.
    if (wordStart && IsCharAlpha(c)) c = WinUpperChar(c);
    wordStart = c == ' ' || c == '\t' || c == '\r' || c == '\n';
  }
  return SetTextResult(v, s.data(), s.size());
}

int16_t SoundsLike(ExprValue& a, ExprValue& b) {
  const size_t la = Len(a), lb = Len(b);
  if (!Lib().pool.Ensure(2 * la + 2 * lb + 2)) {
    MakeBlank(a, EXPR_BOOLEAN);
    return -2000;
  }
  // Each buffer has room for the longest code, two letters per character, and its nul.
  std::string x(2 * la + 1, 0), y(2 * lb + 1, 0);
  const size_t nx = MakeSound(TextOf(a), x.data()), ny = MakeSound(TextOf(b), y.data());
  SetBoolean(a, nx == ny && memcmp(x.data(), y.data(), nx) == 0);
  return 0;
}

}  // namespace

// Returns false, with rc 0, when fn is not a text function; otherwise true, with the status in rc
// and the result in a[0]. Arguments are converted in place. The stages run in a fixed order:
// functions whose first argument is not simply made a text, then those with their own answer for
// blanks, then those that turn blank when an argument is blank. A new function must join the stage
// whose blank rule it needs, and the list in the second switch if it comes after that.
bool CallText(uint16_t fn, uint16_t argc, ExprValue* a, int16_t* rc) {
  *rc = 0;
  ExprValue& r = a[0];
  switch (fn) {
    case kChr: {
      ToNumber(r);
      if (r.blank) {
        MakeBlank(r, EXPR_TEXT);
        return true;
      }
      // Held to what a long takes before the cut to a byte.
      const double code = std::fmax(std::fmin(r.payload.number, 255), -2147483648.0);
      // The mask wraps negative codes, so -1 gives byte 255, while 300 was already held to 255.
      const char c = static_cast<char>(static_cast<long>(std::trunc(code)) & 0xFF);
      *rc = SetTextResult(r, &c, 1);
      return true;
    }
    case kCombine: {
      std::string s;
      // Tells an empty result from a blank one: blank arguments are skipped, and the result is
      // blank only if all of them were.
      bool any = false;
      for (uint16_t i = 0; i < argc; ++i) {
        if ((*rc = ToText(a[i])) != 0) return true;
        if (a[i].blank) continue;
        any = true;
        s.append(TextOf(a[i]), a[i].payload.text.length);
      }
      if (any) *rc = SetTextResult(r, s.data(), s.size());
      else MakeBlank(r, EXPR_TEXT);
      return true;
    }
    default: break;
  }
  // Other function numbers must leave here, before ToText changes a cell that belongs to another
  // handler.
  switch (fn) {
    case kAsc: case kFill: case kLeft: case kLength: case kLike: case kLower: case kMiddle:
    case kPosition: case kPrefix: case kProper: case kReplace: case kRight: case kSpan:
    case kSpanUntil: case kTranslate: case kTrim: case kUpper: case kExact: case kSoundsLike: break;
    default: return false;
  }
  // The first argument is a text for all of them, and so are these functions' others.
  if ((*rc = ToText(r)) != 0) return true;
  const bool textArgs = fn == kLike || fn == kPosition || fn == kPrefix || fn == kSpan ||
                        fn == kSpanUntil || fn == kTranslate || fn == kExact || fn == kSoundsLike;
  if (textArgs) {
    for (uint16_t i = 1; i < argc && i < 3; ++i)
      if ((*rc = ToText(a[i])) != 0) return true;
  }
  if (fn == kReplace && (*rc = ToText(a[3])) != 0) return true;
  // Fetched after the conversions, because ToText can give a cell a different text.
  const char* t = TextOf(r);
  const size_t n = Len(r);
  switch (fn) {
    // The unsigned cast keeps bytes above 127 from becoming negative. An empty or blank text gives
    // 0.
    case kAsc: SetNumber(r, n ? static_cast<unsigned char>(t[0]) : 0); return true;
    case kLength: SetNumber(r, static_cast<double>(n)); return true;
    // A blank counts as an empty text here, so it fits the pattern "*".
    case kLike: SetBoolean(r, Like(Len(r) ? t : "", Len(a[1]) ? TextOf(a[1]) : "")); return true;
    case kPrefix: {
      // Computed before SetBoolean overwrites r, which still holds one of the operands.
      const bool result = Prefix(t, r.blank != 0, TextOf(a[1]), a[1].blank != 0, ExactCase());
      SetBoolean(r, result);
      return true;
    }
    case kExact: {
      const bool result = (r.blank || a[1].blank) ? (r.blank && a[1].blank) : lstrcmp(t, TextOf(a[1])) == 0;
      SetBoolean(r, result);
      return true;
    }
    default: break;
  }
  const bool anyBlank = [&] {
    for (uint16_t i = 0; i < argc; ++i)
      if (a[i].blank) return true;
    return false;
  }();
  switch (fn) {
    case kSoundsLike:
      if (anyBlank) MakeBlank(r, EXPR_BOOLEAN);
      else *rc = SoundsLike(r, a[1]);
      return true;
    case kSpan: case kSpanUntil: case kPosition: {
      long start = 0;
      if (fn == kPosition) start = Count(a[2]);
      if (anyBlank) {
        MakeBlank(r, EXPR_NUMBER);
        return true;
      }
      const std::string_view text(t, n), other(TextOf(a[1]), a[1].payload.text.length);
      size_t k;
      if (fn == kSpan) {
        k = text.find_first_not_of(other);
      } else if (fn == kSpanUntil) {
        k = text.find_first_of(other);
      } else {
        // The 1-based start becomes an offset, and a start below 1 searches from the beginning. In
        // "banana", "an" from 3 searches at offset 2, is found at offset 3 and returns 4.
        const size_t offset = static_cast<size_t>(start > 1 ? start - 1 : 0);
        const size_t at = offset < n ? text.find(other, offset) : std::string_view::npos;
        SetNumber(r, at == std::string_view::npos ? 0 : static_cast<double>(at + 1));
        return true;
      }
      // When no character stops the scan, the whole length is the answer. Otherwise the index
      // found equals the length of the run before it: "2024-05" spanned by the digits gives 4.
      SetNumber(r, static_cast<double>(k == std::string_view::npos ? n : k));
      return true;
    }
    default: break;
  }
  if (r.blank || anyBlank) {
    // Translate's third argument may be blank: it removes the character.
    if (!(fn == kTranslate && !r.blank && !a[1].blank)) {
      MakeBlank(r, EXPR_TEXT);
      return true;
    }
  }
  switch (fn) {
    case kLower: *rc = MapText(r, WinLowerChar); break;
    case kUpper: *rc = MapText(r, WinUpperChar); break;
    case kProper: *rc = Proper(r); break;
    case kTrim: {
      // Only spaces are trimmed, not tabs or line ends, and a text of nothing but spaces becomes
      // blank rather than empty.
      size_t b = 0, e = n;
      while (b < e && t[b] == ' ') ++b;
      while (e > b && t[e - 1] == ' ') --e;
      if (b == e) MakeBlank(r, EXPR_TEXT);
      else *rc = SetTextResult(r, t + b, e - b);
      break;
    }
    case kLeft: case kRight: {
      const long c = Count(a[1]);
      // The sign is tested before the cast, which would turn a negative count into a huge one. A
      // count beyond the text takes all of it.
      const size_t k = c <= 0 ? 0 : (static_cast<size_t>(c) < n ? static_cast<size_t>(c) : n);
      *rc = SetTextResult(r, fn == kLeft ? t : t + n - k, k);
      break;
    }
    case kMiddle: {
      const long start = Count(a[1]), c = Count(a[2]);
      // A start outside the text gives a blank, while a count that is too long is only shortened:
      // "abcdef" from 5 for 9 gives "ef".
      if (start < 1 || static_cast<size_t>(start) > n) {
        MakeBlank(r, EXPR_TEXT);
        break;
      }
      const size_t from = static_cast<size_t>(start - 1);
      const size_t k = c <= 0 ? 0 : std::min(static_cast<size_t>(c), n - from);
      *rc = SetTextResult(r, t + from, k);
      break;
    }
    case kFill: {
      const long c = Count(a[1]);
      // Keeps the result within 65535 bytes by whole repeats: a text of 10 gets at most 6553. The
      // other branch avoids dividing by zero for an empty text.
      const size_t most = n ? 65535 / n : 65534;
      const size_t times = c <= 0 ? 0 : std::min(static_cast<size_t>(c), most);
      std::string s;
      s.reserve(times * n);
      for (size_t i = 0; i < times; ++i) s.append(t, n);
      *rc = SetTextResult(r, s.data(), s.size());
      break;
    }
    case kReplace: {
      ToNumber(a[1]);
      // Any start below 1 means the first character; s is counted from 0.
      long s = static_cast<long>(std::trunc(std::fmin(std::fmax(a[1].payload.number, 1.0), kMaxCount))) - 1;
      const long last = static_cast<long>(n) - 1;
      if (s > last) s = last > 0 ? last : 0;  // a start beyond the text replaces its last character
      long c = Count(a[2]);
      if (c < 0) c = 0;
      // With s and c inside the text, the tail appended below cannot have a negative length.
      // "abcdef" from 3 for 2 with "XY-" gives "abXY-ef"; a count of 0 inserts.
      if (c > static_cast<long>(n) - s) c = static_cast<long>(n) - s;
      std::string out(t, static_cast<size_t>(s));
      out.append(TextOf(a[3]), Len(a[3]));
      out.append(t + s + c, n - static_cast<size_t>(s + c));
      *rc = SetTextResult(r, out.data(), out.size());
      break;
    }
    case kTranslate: {
      const size_t lf = Len(a[1]);
      // With no character to look for, the text is returned unchanged; the next line reads the
      // first byte of that argument.
      if (lf == 0) {
        *rc = SetTextResult(r, t, n);
        break;
      }
      const char from = TextOf(a[1])[0];
      // An empty third argument removes the character just as a blank one does. Only the first
      // byte of the second and third arguments is used.
      const bool remove = Len(a[2]) == 0;
      const char to = remove ? 0 : TextOf(a[2])[0];
      std::string out;
      out.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        if (t[i] != from) out.push_back(t[i]);
        else if (!remove) out.push_back(to);
      }
      *rc = SetTextResult(r, out.data(), out.size());
      break;
    }
    default: break;
  }
  return true;
}

}  // namespace expr

using namespace expr;

TALWEXPR_API int16_t CMPLIKE(const char* text, const char* pattern) {
  return Like(text ? text : "", pattern ? pattern : "") ? 1 : 0;
}

// Returns the bytes written, the nul included. The caller's buffer must hold twice the length of
// text plus 1, since no size is passed.
TALWEXPR_API int16_t MAKESOUND(const char* text, char* out) {
  return static_cast<int16_t>(MakeSound(text ? text : "", out) + 1);
}

// Blankness comes only from the two flags: a null pointer with its flag at 0 is an empty text, not
// a blank.
TALWEXPR_API int16_t CMPPREFIX(const char* prefix, int16_t prefixBlank, const char* text, int16_t textBlank,
                               int16_t exact, int16_t /*evaluator: the same comparison either way*/) {
  return Prefix(prefix ? prefix : "", prefixBlank != 0, text ? text : "", textBlank != 0, exact != 0) ? 1 : 0;
}
