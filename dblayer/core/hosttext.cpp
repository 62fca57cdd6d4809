// The small text routines of the layer: text lists, character searches, wildcards, path
// parts, numbers, sorting, date and time texts and measurements.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dos.h"
#include "core/fieldtext.h"
#include "core/host.h"
#include "core/hostutil.h"
#include "core/intl.h"
#include "core/registry.h"
#include "engine/table.h"
#include "win/kernel.h"
#include "win/module.h"
#include "win/text.h"

namespace {

// AnsiNext steps over a double-byte character as a whole, so a search never takes a trail byte for
// the character it looks for, such as the backslash. A plain ++p would do that in a double-byte
// code page.
const char* Next(const char* p) { return AnsiNext(p); }

// The separators of the locale record, or those of an empty [intl] section before the
// layer has started.
char ListSeparator() { return Locale() ? Locale()->listSep : ','; }
char DecimalSeparator() { return Locale() ? Locale()->decimalSep : '.'; }

}  // namespace

// ---- Text lists -----------------------------------------------------------------------

int16_t LoadTextOrReport(uint16_t id, char* buffer, int size) {
  const int n = LoadString(LayerInstance(), id, buffer, size);
  // A missing string is reported through the host's hook and the caller gets 0. The id 0x8004 is
  // left out, so a missing text for the report's own code does not lead to a second report.
  if (n == 0 && id != DB_ERR_NO_STRING) ReportHostError(DB_ERR_NO_STRING, id);
  return static_cast<int16_t>(n);
}

int16_t LoadListText(uint16_t id, char* buffer, int size) {
  const int16_t n = LoadTextOrReport(id, buffer, size);
  char mark[2];
  // String 101 holds the character that separates the items in the stored texts; each one becomes
  // the locale's list separator. When string 101 is missing the text stays as loaded, and the
  // length is the same either way because one byte replaces one.
  if (n > 0 && LoadString(LayerInstance(), 101, mark, sizeof mark) != 0)
    ReplaceChar(buffer, mark[0], ListSeparator());
  return n;
}

// With JOIN_SEPARATOR every gap gets the separator and a blank: "a, b, c". Otherwise the last gap
// gets string 163 or 164 between blanks instead, so three items read "a, b WORD c" and two read "a
// WORD b". A null item counts as an empty text, and no items give a block with an empty text.
char* JoinTextList(const char* const* items, uint16_t n, uint16_t flags) {
  char word[64] = {};
  if (!(flags & JOIN_SEPARATOR))
    LoadString(LayerInstance(), (flags & JOIN_WORD_163) ? 163 : 164, word, sizeof word);
  const char separator[3] = {ListSeparator(), ' ', 0};
  std::string out;
  for (uint16_t i = 0; i < n; ++i) {
    if (i > 0) {
      if (i + 1 < n || (flags & JOIN_SEPARATOR)) {
        out += separator;
      } else {
        out += ' ';
        out += word;
        out += ' ';
      }
    }
    if (flags & JOIN_QUOTED) out += '"';
    out += items[i] ? items[i] : "";
    if (flags & JOIN_QUOTED) out += '"';
  }
  // The limit also keeps size + 1 within the 16-bit argument of the allocation; a larger sum would
  // wrap and the copy would run past the block.
  if (out.size() > 0xFFF0) return nullptr;  // a block holds at most 64 KB
  auto* block = static_cast<char*>(GlobalAllocWithHandle(static_cast<uint16_t>(out.size() + 1)));
  // The caller receives the block itself and has to release it; null means too long or no memory.
  if (block) std::memcpy(block, out.c_str(), out.size() + 1);
  return block;
}

const char* SplitAt(const char* list, char sep, char* buffer, int size) {
  // Null is the end signal of a walk. "a;b" gives "a" and the rest "b", then "b" and a pointer to
  // the terminator, then null. So "a;" has one item, while "a;;b" has an empty one in the middle.
  if (!list || !*list) return nullptr;
  const char* p = list;
  while (*p && *p != sep) p = Next(p);
  const int n = static_cast<int>(p - list);
  if (buffer && size > 0) {
    // A part too long for the buffer is cut, but the returned position still lies behind the whole
    // part, so the walk stays in step.
    const int copied = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, list, static_cast<size_t>(copied));
    buffer[copied] = 0;
  }
  return *p ? p + 1 : p;
}

const char* NextListItem(const char* list, char* buffer, int size) {
  return SplitAt(list, ';', buffer, size);
}

int16_t ListContains(const char* list, const char* item) {
  // Items are compared without regard to case, and only by their first 255 bytes because longer
  // ones are cut here. A null or empty list contains nothing.
  char part[256];
  for (const char* p = NextListItem(list, part, sizeof part); p;
       p = NextListItem(p, part, sizeof part))
    if (lstrcmpi(part, item) == 0) return 1;
  return 0;
}

void ReplaceChar(char* text, char from, char to) {
  for (char* p = text; *p; p = AnsiNext(p))
    if (*p == from) *p = to;
}

int16_t DoubleChar(char* text, char c, int size) {
  int length = lstrlen(text);
  for (char* p = text; *p; p = AnsiNext(p)) {
    if (*p != c) continue;
    // size counts the whole buffer: the longer text takes length + 1 bytes and its terminator one
    // more. With length 4 and size 6 one doubling fits, the next would need 7, and the remaining
    // characters stay single.
    if (length + 2 > size) break;  // no room for another one
    std::memmove(p + 1, p, static_cast<size_t>(length - (p - text) + 1));
    ++length;
    ++p;  // onto the copy; the walk goes on behind it
  }
  return static_cast<int16_t>(length);
}

int16_t UndoubleChar(char* text, char c) {
  char* out = text;
  // The text shrinks in place: out never passes p, so nothing unread is overwritten. Pairs are
  // taken from the left, so three c in a row leave two.
  for (const char* p = text; *p;) {
    // A doubled c leaves one; any other character is copied whole.
    const char* next = *p == c && p[1] == c ? p + 2 : Next(p);
    const size_t n = *p == c ? 1 : static_cast<size_t>(next - p);
    std::memmove(out, p, n);
    out += n;
    p = next;
  }
  *out = 0;
  return static_cast<int16_t>(out - text);
}

int16_t RemoveChar(char* text, char c) {
  char* out = text;
  for (const char* p = text; *p;) {
    const char* next = Next(p);
    // Kept characters move down over the removed ones, whole double-byte characters at a time;
    // source and target can overlap, hence memmove.
    if (*p != c) {
      std::memmove(out, p, static_cast<size_t>(next - p));
      out += next - p;
    }
    p = next;
  }
  *out = 0;
  return static_cast<int16_t>(out - text);
}

void TrimBlanks(char* text) {
  const char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  // Tabs are skipped only in front; at the end only blanks are dropped. The length is taken before
  // the move, which may overwrite the old terminator.
  size_t n = std::strlen(start);
  while (n > 0 && start[n - 1] == ' ') --n;
  std::memmove(text, start, n);
  text[n] = 0;
}

// ---- Character searches ---------------------------------------------------------------

const char* FindChar(const char* text, char c) {
  // The loop stops at the terminator before comparing, so a c of 0 is never found, unlike with
  // strchr.
  for (const char* p = text; *p; p = Next(p))
    if (*p == c) return p;
  return nullptr;
}

const char* FindLastChar(const char* text, char c) {
  const char* found = nullptr;
  // The last hit is found by walking forward, since in double-byte text a byte read from the end
  // cannot be told apart as a lead or a trail byte.
  for (const char* p = text; *p; p = Next(p))
    if (*p == c) found = p;
  return found;
}

const char* FindAnyChar(const char* text, const char* set) {
  for (const char* p = text; *p; p = Next(p))
    if (std::strchr(set, *p)) return p;
  return nullptr;
}

const char* FindLastAnyChar(const char* text, const char* set) {
  const char* found = nullptr;
  for (const char* p = text; *p; p = Next(p))
    if (std::strchr(set, *p)) found = p;
  return found;
}

uint16_t SpanChars(const char* text, const char* set) {
  // The test for the terminator has to come first: strchr also finds the 0 that ends set, and the
  // walk would not stop at the end of text. The result counts bytes.
  const char* p = text;
  while (*p && std::strchr(set, *p)) p = Next(p);
  return static_cast<uint16_t>(p - text);
}

namespace {
// The walk of the quote-aware searches: every c outside double quotes goes to found,
// which answers true to stop.
template <class Found>
void WalkOutsideQuotes(const char* text, char c, Found found) {
  // The quote character itself only switches the state, so searching for '"' finds nothing. An
  // unclosed quote hides the rest of the text.
  bool quoted = false;
  for (const char* p = text; *p; p = Next(p)) {
    if (*p == '"')
      quoted = !quoted;
    else if (!quoted && *p == c && found(p))
      return;
  }
}
}  // namespace

const char* FindCharOutsideQuotes(const char* text, char c) {
  const char* result = nullptr;
  // The assignment is true for any hit, which stops the walk at the first one; the backward search
  // answers false instead and keeps the last.
  WalkOutsideQuotes(text, c, [&](const char* p) { return (result = p) != nullptr; });
  return result;
}

const char* FindCharOutsideQuotesBack(const char* text, char c) {
  const char* result = nullptr;
  WalkOutsideQuotes(text, c, [&](const char* p) {
    result = p;
    return false;
  });
  return result;
}

// The whole text must match, case included. Double quotes in the pattern stand for no character;
// between them '*' and '?' are literal. For "abcbd" and "a*bd" the star first takes nothing, "bd"
// fails at 'c', and after two more steps the star holds "bc" and "bd" fits.
int16_t WildcardMatch(const char* text, const char* pattern) {
  // Backtracking over the last '*': when a later part fails, that star takes one more
  // character and the rest is tried again.
  const char* star = nullptr;    // the pattern behind the last '*'
  const char* resume = nullptr;  // the text that star has swallowed up to
  bool quoted = false, starQuoted = false;
  const char* t = text;
  const char* p = pattern;
  while (*t) {
    if (*p == '"') {
      quoted = !quoted;
      ++p;
      continue;
    }
    // The star is tested before the literal comparison; otherwise a '*' in the text would use up
    // the pattern's star as an ordinary character.
    if (!quoted && *p == '*') {
      star = ++p;
      starQuoted = quoted;
      resume = t;
      continue;
    }
    if (*p && ((!quoted && *p == '?') || *p == *t)) {
      ++p;
      ++t;
      continue;
    }
    // Also reached when the pattern is used up but text remains: without a star that is a
    // mismatch, with one the star takes more.
    if (!star) return 0;
    p = star;
    quoted = starQuoted;
    t = ++resume;
  }
  // The text is at its end, so the rest of the pattern may only hold quotes and unquoted stars; a
  // '?' still needs a character.
  for (; *p; ++p) {
    if (*p == '"')
      quoted = !quoted;
    else if (quoted || *p != '*')
      return 0;
  }
  return 1;
}

// ---- Paths ----------------------------------------------------------------------------

const char* FileNamePartNear(const char* path) { return FileNamePart(path); }

const char* FileNamePartDbcs(const char* path) {
  const char* name = path;
  // A path ending in a separator has an empty name; one without any separator is all name.
  for (const char* p = path; *p; p = Next(p))
    if (*p == '\\' || *p == ':' || *p == '/') name = p + 1;
  return name;
}

int16_t AbbreviatePath(const char* path, char* out, int size) {
  if (size <= 0) return 0;
  const int length = lstrlen(path);
  if (length < size) {
    lstrcpyn(out, path, size);
    return static_cast<int16_t>(length);
  }
  const char* name = FileNamePartDbcs(path);
  const int nameLength = lstrlen(name);
  static constexpr char kGap[] = "\\...\\";
  // The longest head, cut at a backslash before the file name's own, that fits.
  int best = -1;
  for (const char* p = path; p < name; p = Next(p)) {
    const int head = static_cast<int>(p - path);
    // The 5 is the length of the gap, and the strict comparison leaves room for the terminator.
    // "C:\DATA\SALES\ORDERS.DBF" has 24 characters; with size 24 the head "C:\DATA" gives 7 + 5 +
    // 10 = 22, "C:\DATA\...\ORDERS.DBF". The backslash right before the name is passed over, as
    // cutting there would leave nothing out.
    if (*p == '\\' && p + 1 < name && head + 5 + nameLength < size) best = head;
  }
  // Not even the shortest head fits, or the path has no directory to cut: the name alone is given,
  // itself cut to the buffer if necessary.
  if (best < 0) {
    lstrcpyn(out, name, size);
    return static_cast<int16_t>(lstrlen(out));
  }
  std::memcpy(out, path, static_cast<size_t>(best));
  std::memcpy(out + best, kGap, 5);
  std::memcpy(out + best + 5, name, static_cast<size_t>(nameLength) + 1);
  return static_cast<int16_t>(best + 5 + nameLength);
}

int16_t SameFile(const char* a, const char* b) {
  if (lstrcmpi(a, b) == 0) return 1;
  if (lstrcmpi(FileNamePartDbcs(a), FileNamePartDbcs(b)) != 0) return 0;
  // Same file name: the same file when the two directories are one. The directories are
  // compared by device and inode, so nothing is written into either of them.
  auto directoryOf = [](const char* path) {
    std::string host = LayerHostPath(path);
    const size_t slash = host.find_last_of('/');
    // A path without a slash lies in the current directory. For a slash at position 0 the root has
    // to be named, because the text before it is empty and stat would fail.
    if (slash == std::string::npos) return std::string(".");
    return slash == 0 ? std::string("/") : host.substr(0, slash);
  };
  struct stat sa {
  }, sb{};
  // A directory that cannot be examined makes the files count as different.
  if (stat(directoryOf(a).c_str(), &sa) != 0 || stat(directoryOf(b).c_str(), &sb) != 0) return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? 1 : 0;
}

const char* GetEnvironmentValue(const char* name) {
  const size_t n = std::strlen(name);
  // The environment is a row of zero-terminated entries closed by an empty one. The test for '='
  // keeps "PATH" from matching "PATHEXT=...". The result points into the environment itself, and
  // case matters.
  for (const char* entry = GetDOSEnvironment(); entry && *entry; entry += std::strlen(entry) + 1)
    if (std::strncmp(entry, name, n) == 0 && entry[n] == '=') return entry + n + 1;
  return nullptr;
}

// ---- Numbers and sorting --------------------------------------------------------------

uint16_t ParseDigits(const char* text) {
  return ParseDigitsShort(text, static_cast<uint16_t>(std::strspn(text, "0123456789")));
}

int32_t IntPower(int32_t base, int16_t exp) {
  // A negative power is a fraction that truncates to 0, except for the bases 1 and -1: -1 to the
  // power -3 is -1, to the power -2 it is 1.
  if (exp < 0) return base == 1 ? 1 : base == -1 ? ((-exp) % 2 ? -1 : 1) : 0;
  int32_t result = 1;
  for (int16_t i = 0; i < exp; ++i) result *= base;
  return result;
}

char* CopyText(char* dst, const char* src, int max) { return lstrcpyn(dst, src, max); }

int16_t IsWin31() {
  const DWORD version = GetVersion();
  // The major version is in the lowest byte and the minor one in the next, so 3.10 arrives as 3
  // and 10.
  const unsigned major = version & 0xFF, minor = (version >> 8) & 0xFF;
  return major > 3 || (major == 3 && minor >= 10) ? 1 : 0;
}

namespace {

// Sorts elements of any size by copying their bytes through spare, which must hold one element.
// Equal elements may change their order.
struct SortRun {
  uint8_t* base;
  size_t size;
  int (*compare)(const void*, const void*);
  uint8_t* spare;
  uint8_t* At(long i) const { return base + static_cast<size_t>(i) * size; }
  void Swap(long i, long j) const {
    std::memcpy(spare, At(i), size);
    std::memcpy(At(i), At(j), size);
    std::memcpy(At(j), spare, size);
  }
  void Sort(long lo, long hi) const {
    while (lo < hi) {
      // The pivot is kept as an index, not as a copy, so when a swap moves that element the index
      // must move with it; otherwise later comparisons would use a different element.
      long pivot = lo + (hi - lo) / 2;  // followed through the swaps
      long i = lo, j = hi;
      // The inner scans need no bounds check: the pivot stops them in the first round, and
      // elements already swapped stop them later. This relies on compare giving consistent
      // answers.
      while (i <= j) {
        while (compare(At(i), At(pivot)) < 0) ++i;
        while (compare(At(j), At(pivot)) > 0) --j;
        if (i <= j) {
          if (i != j) Swap(i, j);
          if (pivot == i)
            pivot = j;
          else if (pivot == j)
            pivot = i;
          ++i;
          --j;
        }
      }
      // The smaller side recursively, the larger one in the loop.
      if (j - lo < hi - i) {
        Sort(lo, j);
        lo = i;
      } else {
        Sort(i, hi);
        hi = j;
      }
    }
  }
};

}  // namespace

int16_t QuickSort(void* base, uint16_t count, uint16_t size,
                  int (*compare)(const void*, const void*)) {
  if (count < 2 || size == 0) return 0;
  auto* spare = static_cast<uint8_t*>(DbLocalAlloc(size));
  // The spare element is taken before anything moves, so a lack of memory leaves the array as it
  // was.
  if (!spare) return DB_NO_MEMORY;
  SortRun{static_cast<uint8_t*>(base), size, compare, spare}.Sort(0, count - 1);
  DbLocalFree(spare);
  return 0;
}

// ---- Date and time texts --------------------------------------------------------------

namespace {

struct Clock {
  int year, month, day, hour, minute, second;
  // One call fills all fields, so they belong to the same moment. Month and day share a word, as
  // do hour and minute: 0x0C1F is month 12, day 31.
  Clock() {
    uint16_t dt[4];
    DosGetDateTime(dt);
    year = dt[0];
    month = dt[1] >> 8;
    day = dt[1] & 0xFF;
    hour = dt[2] >> 8;
    minute = dt[2] & 0xFF;
    second = dt[3] >> 8;
  }
};

}  // namespace

namespace {
int16_t FormatToday(char* buffer, bool compact) {
  const Clock now;
  const LocaleRecord* locale = Locale();
  // Order 0 is month, day, year; 1 is day, month, year; 2 is year, month, day. 5 March 1997 reads
  // 03/05/97, 05/03/97 or 97/03/05. The buffer must have 24 bytes, the bound given to snprintf.
  const int order = locale ? locale->dateOrder : 0;
  const char sep = locale ? locale->dateSep : '/';
  const int yy = now.year % 100;
  const int first = order == 0 ? now.month : order == 1 ? now.day : yy;
  const int second = order == 0 ? now.day : now.month;
  const int third = order == 2 ? now.day : yy;
  return static_cast<int16_t>(
      compact ? std::snprintf(buffer, 24, "%02d%02d%02d", first, second, third)
              : std::snprintf(buffer, 24, "%02d%c%02d%c%02d", first, sep, second, sep, third));
}
}  // namespace

int16_t TodayText(char* buffer) { return FormatToday(buffer, false); }
int16_t TodayTextCompact(char* buffer) { return FormatToday(buffer, true); }

namespace {
int16_t FormatNow(char* buffer, bool compact) {
  const Clock now;
  const LocaleRecord* locale = Locale();
  const char sep = locale ? locale->timeSep : ':';
  if (locale && locale->timeFormat == 1)
    return static_cast<int16_t>(
        compact ? std::snprintf(buffer, 24, "%02d%02d%02d", now.hour, now.minute, now.second)
                : std::snprintf(buffer, 24, "%02d%c%02d%c%02d", now.hour, sep, now.minute, sep,
                                now.second));
  // Hours 0 and 12 both show as 12 and 13 shows as 1; only the suffix tells midnight from noon.
  // Five past midnight is "12:05:00 AM", or "120500AM" in compact form.
  const int hour12 = now.hour % 12 == 0 ? 12 : now.hour % 12;
  const char* suffix =
      now.hour < 12 ? (locale ? locale->amText : "AM") : (locale ? locale->pmText : "PM");
  return static_cast<int16_t>(
      compact ? std::snprintf(buffer, 24, "%02d%02d%02d%s", hour12, now.minute, now.second, suffix)
              : std::snprintf(buffer, 24, "%02d%c%02d%c%02d %s", hour12, sep, now.minute, sep,
                              now.second, suffix));
}
}  // namespace

int16_t NowText(char* buffer) { return FormatNow(buffer, false); }
int16_t NowTextCompact(char* buffer) { return FormatNow(buffer, true); }

// ---- Measurements ---------------------------------------------------------------------

namespace {

// The steps of a unit per whole unit (thousandths of an inch, hundredths of a centimetre,
// tenths of a point), and the size of one step in 1/2286000 of an inch, the largest unit
// of which all three steps are whole multiples (1/1000 in, 1/254 in, 1/720 in).
constexpr int32_t kStepsPerUnit[3] = {1000, 100, 10};
constexpr int64_t kStepSize[3] = {2286, 9000, 3175};
// The string ids of the unit names, in the same order as the two tables above; a MEASURE_ value
// indexes all three.
constexpr uint16_t kUnitWord[3] = {274, 275, 276};

int16_t DefaultUnit() { return Locale() && Locale()->measure == 0 ? MEASURE_CM : MEASURE_INCH; }

}  // namespace

// Reads sign, number and optional unit name. Returns 0, or -1 with value and unit untouched.
int16_t ParseMeasurement(const char* text, int32_t* value, int16_t* unit) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  int64_t whole = 0, fraction = 0, fractionScale = 1;
  bool digits = false;
  for (; *p >= '0' && *p <= '9'; ++p, digits = true)
    if (whole < 100000000) whole = whole * 10 + (*p - '0');
  if (*p == DecimalSeparator()) {
    for (++p; *p >= '0' && *p <= '9'; ++p, digits = true)
      if (fractionScale < 1000000) {
        fraction = fraction * 10 + (*p - '0');
        fractionScale *= 10;
      }
  }
  // Digits on one side of the separator are enough, so ".5" is accepted while "-" or "." alone is
  // not.
  if (!digits) return -1;
  while (*p == ' ') ++p;
  int16_t found = DefaultUnit();
  if (*p) {
    char word[32];
    found = -1;
    // The rest of the text must equal a unit's name apart from case and outer blanks. Without a
    // name the locale's default unit holds.
    for (int16_t u = 0; u < 3 && found < 0; ++u)
      if (LoadString(LayerInstance(), kUnitWord[u], word, sizeof word) != 0) {
        char given[32];
        lstrcpyn(given, p, sizeof given);
        TrimBlanks(given);
        if (lstrcmpi(given, word) == 0) found = u;
      }
    if (found < 0) return -1;
  }
  const int64_t steps = kStepsPerUnit[found];
  // Doubling before the division and halving after it rounds to the nearest step. "1.2345" inches:
  // 2345 * 1000 * 2 / 10000 = 469, plus 1 and halved 235, so 1235 thousandths.
  int64_t v = whole * steps + (fraction * steps * 2 / fractionScale + 1) / 2;
  if (v > INT32_MAX) return -1;
  *value = static_cast<int32_t>(negative ? -v : v);
  *unit = found;
  return 0;
}

int32_t ConvertMeasurement(int32_t value, int16_t from, int16_t to) {
  if (from == to || from < 0 || from > 2 || to < 0 || to > 2) return value;
  // The value passes through the common small unit in 64 bits. 254 hundredths of a centimetre are
  // 254 * 9000 = 2286000, divided by 2286 exactly 1000 thousandths of an inch. Halves round away
  // from zero, equally for both signs. An unknown unit returns the value unchanged.
  const int64_t micro = static_cast<int64_t>(value) * kStepSize[from];
  const int64_t step = kStepSize[to];
  return static_cast<int32_t>(micro >= 0 ? (micro + step / 2) / step
                                         : -((-micro + step / 2) / step));
}

int16_t FormatMeasurement(int32_t value, int16_t unit, char* buffer, int size) {
  if (unit < 0 || unit > 2 || size <= 0) return 0;
  const int32_t steps = kStepsPerUnit[unit];
  const int decimals = unit == MEASURE_INCH ? 3 : unit == MEASURE_CM ? 2 : 1;
  // The sign is written separately because the whole part of -500 thousandths is 0 and would lose
  // it: the text is "-0.500". Unsigned negation also holds for the smallest int32_t.
  const uint32_t magnitude =
      value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char word[32] = {};
  LoadString(LayerInstance(), kUnitWord[unit], word, sizeof word);
  const int n = std::snprintf(buffer, static_cast<size_t>(size), "%s%u%c%0*u%s%s",
                              value < 0 ? "-" : "", magnitude / steps, DecimalSeparator(), decimals,
                              magnitude % steps, word[0] ? " " : "", word);
  // snprintf answers the length the full text would have; when it was cut, size - 1 characters are
  // in the buffer.
  return static_cast<int16_t>(n < size ? n : size - 1);
}
