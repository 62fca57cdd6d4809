// The international settings of the layer, read once at start from WIN.INI [intl] and
// SYSTEM.INI [boot], kept in the layer's locale record and copied into the expression
// library's environment.
#pragma once

#include <cstdint>
#include <string>

struct ExprEnv;

struct LocaleRecord {
  int16_t country;
  char language[9];
  int16_t measure;
  int16_t timeFormat;
  char timeSep;
  char amText[9];
  char pmText[9];
  int16_t hourLeadingZero;
  int16_t monthLeadingZero;
  int16_t dayLeadingZero;
  int16_t fourDigitYear;
  int16_t dateOrder;  // 0 month first, 1 day first, 2 year first
  char dateSep;
  char decimalSep;
  char thousandSep;
  char listSep;
  char currency[6];
  int16_t currencyPosition;
  int16_t currencyDigits;
  int16_t negativeCurrency;
  int16_t codePage;
};

// Reads the settings into the locale record and, when env is given, into its locale
// fields; builds the collation list. Returns 1.
int16_t LoadIntlSettings(ExprEnv* env);
// Frees the locale record and the collation list.
void FreeLocale();
// The locale record (null before LoadIntlSettings).
const LocaleRecord* Locale();
// The byte values 1 to 255 in case-blind collation order, one per group of equal ones.
const std::string& CollationList();
// WIN.INI [intl] sLongDate (string 96 when missing) into buffer; the characters copied.
int16_t ReadLongDateFormat(char* buffer, uint16_t size);
