// exprtool: evaluates formulas with the expression library, for people and tests.
//
//   exprtool [--field NAME=TYPE:VALUE ...] FORMULA ...
//
// TYPE is number, text, date (YYYYMMDD), time (HHMMSSCC) or boolean (T/F); an empty VALUE
// is a blank field. Each formula prints one line (see exprshow.h), or "error <code>" when
// it fails to compile or evaluate; then the exit status is 1. The locale comes from
// WIN.INI [intl], read as the database layer reads it (its defaults when absent).

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exprshow.h"
#include "talwexpr.h"

namespace {

// The program's resources that the library reads: the bit counts per byte value.
uint8_t g_bitCounts[256];
const WinResourceEntry kResources[] = {
    {RT_RCDATA, MAKEINTRESOURCE(26996), g_bitCounts, sizeof g_bitCounts},
};
const WinModuleDescriptor kProgram = {"EXPRTOOL", nullptr, 0, kResources, 1, nullptr, 0};

// One --field argument. The type decides which member holds the value: number, text or boolean for
// those types, and word for both a date and a time.
struct Field {
  std::string name;
  int16_t type = EXPR_NUMBER;
  bool blank = false;
  double number = 0;
  uint32_t word = 0;
  int16_t boolean = 0;
  std::string text;
};
// Filled while the arguments are read and left alone once formulas are compiled, because the
// references that Resolve hands out are positions in it.
std::vector<Field> g_fields;

// Looks a field name up without regard to case; the first of two equal names wins. The reference
// is the position plus one in the upper 16 bits, so the second field gets 0x00020000 and no field
// gets 0. Fetch undoes this. A text's size counts its terminator: "abc" gives 4.
int16_t Resolve(const char*, const char* name, uint32_t* ref, int16_t* type, int16_t* size,
                int16_t* caseFlag, ExprContext) {
  for (size_t i = 0; i < g_fields.size(); ++i) {
    if (lstrcmpi(g_fields[i].name.c_str(), name) != 0) continue;
    *ref = static_cast<uint32_t>(i + 1) << 16;
    *type = g_fields[i].type;
    *size = g_fields[i].type == EXPR_TEXT ? static_cast<int16_t>(g_fields[i].text.size() + 1)
            : g_fields[i].type == EXPR_NUMBER ? 8 : g_fields[i].type == EXPR_BOOLEAN ? 2 : 4;
    *caseFlag = 0;
    return 0;
  }
  return 1;
}

int16_t Fetch(uint32_t ref, void* dest, int16_t* blank, ExprContext) {
  // A reference below 0x10000 wraps round to a huge index here, which the next test turns away.
  const size_t i = (ref >> 16) - 1;
  if (i >= g_fields.size()) return 1;
  const Field& f = g_fields[i];
  *blank = f.blank ? 1 : 0;
  switch (f.type) {
    case EXPR_NUMBER: memcpy(dest, &f.number, 8); break;
    case EXPR_TEXT: {
      // For text the destination holds a pointer to the area to fill, while the other types are
      // written straight into it.
      char* area = *static_cast<char**>(dest);
      memcpy(area, f.text.c_str(), f.text.size() + 1);
      break;
    }
    case EXPR_BOOLEAN: memcpy(dest, &f.boolean, 2); break;
    default: memcpy(dest, &f.word, 4); break;
  }
  return 0;
}

// Splits at the first equals sign and the first colon after it, so the value may hold more of
// both: A=text:x:y gives the text x:y. The name must not be empty. On false the field may be
// partly filled, and main exits without storing it.
bool ParseField(const char* arg, Field* f) {
  const char* eq = strchr(arg, '=');
  const char* colon = eq ? strchr(eq, ':') : nullptr;
  if (!eq || !colon || eq == arg) return false;
  f->name.assign(arg, eq);
  const std::string type(eq + 1, colon);
  const std::string value = colon + 1;
  f->blank = value.empty();
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (type == "number") {
    f->type = EXPR_NUMBER;
    f->number = f->blank ? 0 : strtod(value.c_str(), nullptr);
  } else if (type == "text") {
    f->type = EXPR_TEXT;
    f->text = value;
  } else if (type == "date") {
    f->type = EXPR_DATE;
    if (!f->blank) {
      // The length test is needed since the widths in the format are upper limits: 1995123 would
      // otherwise still give three numbers.
      if (value.size() != 8 || sscanf(value.c_str(), "%4u%2u%2u", &a, &b, &c) != 3) return false;
      f->word = TODATE(static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c));
    }
  } else if (type == "time") {
    f->type = EXPR_TIME;
    if (!f->blank) {
      if (value.size() != 8 || sscanf(value.c_str(), "%2u%2u%2u%2u", &a, &b, &c, &d) != 4) return false;
      f->word = TOTIME(static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
                       static_cast<uint16_t>(d));
    }
  } else if (type == "boolean") {
    f->type = EXPR_BOOLEAN;
    if (!f->blank && value != "T" && value != "F") return false;
    f->boolean = value == "T" ? 1 : 0;
  } else {
    return false;
  }
  return true;
}

// The locale fields from WIN.INI [intl], with the layer's defaults and rules.
void LoadLocale(ExprEnv& env) {
  char buf[32];
  auto text = [&](const char* key, const char* def, int max) {
    GetProfileString("intl", key, def, buf, max + 1);
    // The copy matters because the next call overwrites buf.
    return std::string(buf);
  };
  env.timeFormat = static_cast<int16_t>(GetProfileInt("intl", "iTime", 0));
  env.timeSep = text("sTime", ":", 8)[0];
  snprintf(env.amText, sizeof env.amText, "%s", text("s1159", "AM", 7).c_str());
  snprintf(env.pmText, sizeof env.pmText, "%s", text("s2359", "PM", 7).c_str());
  env.hourLeadingZero = static_cast<int16_t>(GetProfileInt("intl", "iTLZero", 0));
  std::string date = text("sShortDate", "m/d/yy", 14);
  for (char& ch : date) ch = WinUpperChar(ch);
  // Tells whether the first occurrence of the letter starts a run of at least this many: in
  // MM/D/YYYY the test for two passes for M and fails for D.
  auto follows = [&](char letter, int run) {
    size_t at = date.find(letter);
    if (at == std::string::npos) return false;
    for (int k = 1; k < run; ++k)
      if (at + k >= date.size() || date[at + k] != letter) return false;
    return true;
  };
  env.monthLeadingZero = follows('M', 2);
  env.dayLeadingZero = follows('D', 2);
  env.fourDigitYear = follows('Y', 3);
  const size_t first = date.find_first_of("MDY");
  const char lead = first == std::string::npos ? 'M' : date[first];
  env.dateOrder = lead == 'D' ? 1 : lead == 'Y' ? 2 : 0;
  // The date separator is whatever follows the run of the leading letter: DD.MM.YYYY gives order 1
  // and a dot.
  size_t after = first == std::string::npos ? date.size() : first;
  while (after < date.size() && date[after] == lead) ++after;
  env.dateSep = after < date.size() ? date[after] : '/';
  char decimal = text("sDecimal", ".", 8)[0], thousand = text("sThousand", ",", 8)[0];
  char list = text("sList", ",", 8)[0];
  auto separator = [](char c) { return c == ',' || c == ';' || c == '.'; };
  if (!separator(list)) list = ',';
  if (!separator(decimal)) decimal = '.';
  // The list separator must differ from the decimal one: with a comma for both, the list separator
  // becomes a semicolon; with a semicolon for both, it becomes a comma.
  if (list == decimal) list = list == ';' ? ',' : ';';
  env.decimalSep = decimal;
  env.thousandSep = thousand;
  env.listSep = list;
  snprintf(env.currency, sizeof env.currency, "%s", text("sCurrency", "$", 4).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 0; i < 256; ++i) g_bitCounts[i] = static_cast<uint8_t>(__builtin_popcount(i));
  WinSetProgramModule(&kProgram);
  ExprEnv* env = nullptr;
  if (int16_t rc = EXPRINIT(GetModuleHandle(nullptr), &env, nullptr, 1); rc != 0) {
    printf("error %d\n", rc);
    return 1;
  }
  LoadLocale(*env);
  // Formulas are only collected here and run after the loop, so a field may follow the formula
  // that uses it.
  std::vector<const char*> formulas;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--field") == 0 && i + 1 < argc) {
      Field f;
      if (!ParseField(argv[++i], &f)) {
        fprintf(stderr, "exprtool: bad field %s (NAME=TYPE:VALUE)\n", argv[i]);
        return 2;
      }
      g_fields.push_back(f);
    } else {
      formulas.push_back(argv[i]);
    }
  }
  if (formulas.empty()) {
    fprintf(stderr, "usage: exprtool [--field NAME=TYPE:VALUE ...] FORMULA ...\n");
    return 2;
  }
  int status = 0;
  std::vector<uint8_t> code(4096);
  for (const char* formula : formulas) {
    // The length goes in as the room in the buffer and is passed by address, so it is set anew for
    // each formula.
    uint16_t length = static_cast<uint16_t>(code.size()), parsed = 0;
    int16_t rc = EXPRPARSE(formula, &length, code.data(), Resolve, nullptr, &parsed, 0);
    ExprResult result;
    if (rc == 0) rc = EXPREVAL(code.data(), &result, Fetch, nullptr, 0);
    if (rc != 0) {
      // The compiler's codes above 32767 are shown as the words they are.
      printf("error %d\n", rc < -30000 ? static_cast<uint16_t>(rc) : rc);
      // One failing formula does not stop the others, but it still decides the exit status.
      status = 1;
      continue;
    }
    printf("%s\n", ExprShowResult(result).c_str());
  }
  return status;
}
