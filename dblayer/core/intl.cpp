// International settings: WIN.INI [intl] and SYSTEM.INI [boot] wincodepage.
#include "intl.h"

#include <cstring>
#include <functional>
#include <memory>

#include "core/registry.h"
#include "talwexpr.h"
#include "win/module.h"
#include "win/profile.h"
#include "win/text.h"

namespace {

// Both are null until LoadIntlSettings and again after FreeLocale. A reload fills the same record
// in place, so pointers from Locale() stay valid across it but not across FreeLocale.
std::unique_ptr<LocaleRecord> g_locale;
std::unique_ptr<std::string> g_collation;

void Text(const char* key, const char* def, char* out, int size) {
  GetProfileString("intl", key, def, out, size);
}

char FirstChar(const char* key, const char* def) {
  // Zeroed, and a key that is present but empty gives NUL rather than def.
  char buf[8] = {};
  Text(key, def, buf, sizeof buf);
  return buf[0];
}

int16_t Number(const char* key, int def) { return static_cast<int16_t>(GetProfileInt("intl", key, def)); }

bool IsSeparator(char c) { return c == ',' || c == ';' || c == '.'; }

// The short date format: leading zeros, four-digit year, the order and the separator.
void ReadShortDate(LocaleRecord& l) {
  char fmt[15] = {};
  Text("sShortDate", "m/d/yy", fmt, sizeof fmt);
  // Upper case lets one search per letter serve both "m/d/yy" and "dd.MM.yyyy".
  AnsiUpper(fmt);
  const char* m = std::strchr(fmt, 'M');
  const char* d = std::strchr(fmt, 'D');
  const char* y = std::strchr(fmt, 'Y');
  l.monthLeadingZero = m && m[1] == 'M';
  l.dayLeadingZero = d && d[1] == 'D';
  l.fourDigitYear = y && y[1] == 'Y' && y[2] == 'Y';
  // The first of the three letters sets the order, and the character after its run is the
  // separator: "dd.MM.yyyy" gives order 1 and '.'. A format with none of them gives order 0 and
  // '/'.
  const char* first = fmt + std::strcspn(fmt, "MDY");
  l.dateOrder = *first == 'D' ? 1 : *first == 'Y' ? 2 : 0;
  const char* after = first;
  // Without the test of *first, a format lacking the letters would start at its NUL, match it
  // against itself and run past the end.
  if (*first) while (*after == *first) ++after;
  l.dateSep = *after ? *after : '/';
}

// Bytes 1..255 in lstrcmpi order, stable, each run of equal ones kept as its first member.
std::string BuildCollation() {
  std::string in;
  // Ascending byte order decides which of several equal characters survives: 'A' (65) comes before
  // 'a' (97), so 'A' is kept when lstrcmpi finds them equal.
  for (int c = 1; c < 256; ++c) in += static_cast<char>(c);
  auto cmp = [](char a, char b) {
    char x[2] = {a, 0}, y[2] = {b, 0};
    return lstrcmpi(x, y);
  };
  // Merge sort, dropping the right-hand element of every equal pair during the merges.
  std::function<std::string(const std::string&)> sort = [&](const std::string& s) -> std::string {
    if (s.size() <= 1) return s;
    std::string left = sort(s.substr(0, s.size() / 2)), right = sort(s.substr(s.size() / 2));
    std::string out;
    size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
      int c = cmp(left[i], right[j]);
      if (c < 0) {
        out += left[i++];
      } else if (c > 0) {
        out += right[j++];
      } else {
        // Both halves are already free of equal pairs, so taking one from the left and skipping
        // one on the right leaves no duplicate. The result can therefore be shorter than 255
        // bytes.
        out += left[i++];
        ++j;
      }
    }
    out.append(left, i, std::string::npos);
    out.append(right, j, std::string::npos);
    return out;
  };
  return sort(in);
}

}  // namespace

int16_t LoadIntlSettings(ExprEnv* env) {
  if (!g_locale) g_locale = std::make_unique<LocaleRecord>();
  LocaleRecord& l = *g_locale;
  l.codePage = static_cast<int16_t>(GetPrivateProfileInt("boot", "wincodepage", 1252, "system.ini"));
  l.country = Number("iCountry", 1);
  Text("sLanguage", "ENU", l.language, sizeof l.language);
  l.measure = Number("iMeasure", 1);
  l.timeFormat = Number("iTime", 0);
  l.timeSep = FirstChar("sTime", ":");
  Text("s1159", "AM", l.amText, 8);
  Text("s2359", "PM", l.pmText, 8);
  l.hourLeadingZero = Number("iTLZero", 0);
  ReadShortDate(l);
  l.decimalSep = FirstChar("sDecimal", ".");
  l.thousandSep = FirstChar("sThousand", ",");
  l.listSep = FirstChar("sList", ",");
  // The order matters: both separators are first forced into the permitted set, then parted. A
  // list separator '|' becomes ','; if the decimal separator is ',' too, the list separator ends
  // as ';'.
  if (!IsSeparator(l.listSep)) l.listSep = ',';
  if (!IsSeparator(l.decimalSep)) l.decimalSep = '.';
  if (l.listSep == l.decimalSep) l.listSep = l.listSep == ';' ? ',' : ';';
  Text("sCurrency", "$", l.currency, 5);
  l.currencyPosition = Number("iCurrency", 0);
  l.currencyDigits = Number("iCurrDigits", 2);
  l.negativeCurrency = Number("iNegCurr", 0);
  // Built once and kept over reloads; only after FreeLocale is it built anew.
  if (!g_collation) g_collation = std::make_unique<std::string>(BuildCollation());
  // The expression environment gets copies, so a later change of settings reaches it only through
  // another call with env. With null only the shared record is filled.
  if (env) {
    env->decimalSep = l.decimalSep;
    env->thousandSep = l.thousandSep;
    env->listSep = l.listSep;
    env->timeFormat = l.timeFormat;
    env->timeSep = l.timeSep;
    // The length is that of the destination, so the record's text fields must be at least as large
    // as those of env.
    std::memcpy(env->amText, l.amText, sizeof env->amText);
    std::memcpy(env->pmText, l.pmText, sizeof env->pmText);
    env->hourLeadingZero = l.hourLeadingZero;
    env->monthLeadingZero = l.monthLeadingZero;
    env->dayLeadingZero = l.dayLeadingZero;
    env->fourDigitYear = l.fourDigitYear;
    env->dateOrder = l.dateOrder;
    env->dateSep = l.dateSep;
    std::memcpy(env->currency, l.currency, sizeof env->currency);
  }
  return 1;
}

void FreeLocale() {
  // Invalidates the pointers from Locale() and the references to a built list from
  // CollationList().
  g_locale.reset();
  g_collation.reset();
}

const LocaleRecord* Locale() { return g_locale.get(); }

const std::string& CollationList() {
  static const std::string kEmpty;
  // Before loading and after freeing, callers get a lasting empty string instead of a null
  // reference.
  return g_collation ? *g_collation : kEmpty;
}

int16_t ReadLongDateFormat(char* buffer, uint16_t size) {
  char def[64] = {};
  // The layer's string 96 is the default for a missing sLongDate; def is zeroed so that it is
  // empty if that string cannot be loaded.
  LoadString(LayerInstance(), 96, def, sizeof def);
  return static_cast<int16_t>(GetProfileString("intl", "sLongDate", def, buffer, size));
}
