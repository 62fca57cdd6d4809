// Formulas as users type them: compiled, typed, evaluated over a small record (a value of
// every type and a blank one of each), with running summaries over a few records, shown
// back as text, and that text compiled again.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "talwexpr.h"
#include "toolhost.h"

namespace {

struct Field {
  const char* name;
  int16_t type;
  bool blank;
  double number;
  uint32_t word;
  const char* text;
};
// The record: every type with a value and blank.
const Field kFields[] = {
    {"a", EXPR_NUMBER, false, 2, 0, nullptr},       {"x", EXPR_NUMBER, false, -1e300, 0, nullptr},
    {"n0", EXPR_NUMBER, true, 0, 0, nullptr},       {"name", EXPR_TEXT, false, 0, 0, "Smith"},
    {"s0", EXPR_TEXT, true, 0, 0, ""},              {"d", EXPR_DATE, false, 0, 727308, nullptr},
    {"d0", EXPR_DATE, true, 0, 0, nullptr},         {"t", EXPR_TIME, false, 0, 8639999, nullptr},
    {"bt", EXPR_BOOLEAN, false, 0, 1, nullptr},     {"b0", EXPR_BOOLEAN, true, 0, 0, nullptr},
};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];

int16_t Resolve(const char*, const char* name, uint32_t* ref, int16_t* type, int16_t* size, int16_t* caseFlag,
                ExprContext) {
  for (size_t i = 0; i < kFieldCount; ++i) {
    if (lstrcmpi(kFields[i].name, name) != 0) continue;
    *ref = static_cast<uint32_t>(i + 1) << 16;
    *type = kFields[i].type;
    *size = kFields[i].type == EXPR_TEXT ? 6 : kFields[i].type == EXPR_NUMBER ? 8 : kFields[i].type == EXPR_BOOLEAN ? 2 : 4;
    *caseFlag = i == 3 ? 1 : 0;
    return 0;
  }
  return 1;
}

int16_t Fetch(uint32_t ref, void* dest, int16_t* blank, ExprContext) {
  const size_t i = (ref >> 16) - 1;
  if (i >= kFieldCount) return 1;
  const Field& f = kFields[i];
  *blank = f.blank ? 1 : 0;
  switch (f.type) {
    case EXPR_NUMBER: std::memcpy(dest, &f.number, 8); break;
    case EXPR_TEXT: std::strcpy(*static_cast<char**>(dest), f.text); break;
    case EXPR_BOOLEAN: {
      const int16_t b = static_cast<int16_t>(f.word);
      std::memcpy(dest, &b, 2);
      break;
    }
    default: std::memcpy(dest, &f.word, 4); break;
  }
  return 0;
}

int16_t Name(uint32_t ref, char* name, ExprContext) {
  const size_t i = (ref >> 16) - 1;
  if (i >= kFieldCount) return 1;
  std::strcpy(name, kFields[i].name);
  return 0;
}

// Reads every byte of a result, so that a value pointing outside its buffer shows.
void Touch(const ExprResult& r) {
  if (r.blank || !r.value) return;
  volatile unsigned sum = 0;
  const size_t n = r.type == EXPR_TEXT ? r.size : r.type == EXPR_NUMBER ? 8 : r.type == EXPR_BOOLEAN ? 2 : 4;
  for (size_t i = 0; i < n; ++i) sum = sum + static_cast<const uint8_t*>(r.value)[i];
}

// Compiles, types and evaluates text; answers whether it compiled.
bool Run(const std::string& text, std::vector<uint8_t>* code, uint16_t* codeLen) {
  code->assign(4096, 0);
  uint16_t length = static_cast<uint16_t>(code->size()), parsed = 0, summary = 0;
  if (EXPRPARSE(text.c_str(), &length, code->data(), Resolve, &summary, &parsed, 0) != 0) {
    FUZZ_CHECK(parsed <= text.size());
    return false;
  }
  FUZZ_CHECK(length <= code->size());
  *codeLen = length;
  int16_t type = 0, size = 0;
  EXPRTYPE(code->data(), &type, &size);
  // Evaluated from a copy with its format patterns compiled, as a host keeps stored code;
  // the code itself stays as compiled for the display below.
  std::vector<uint8_t> run(*code);
  EXPRFMTCVT(run.data(), 0);
  std::vector<uint8_t> area(summary + 16u);
  ExprResult result{};
  if (summary > 0) {
    if (EXPRSUMINIT(run.data(), area.data()) == 0) {
      for (int i = 0; i < 3; ++i) EXPRSUMINC(run.data(), Fetch, area.data(), 0);
      EXPRSUMDEC(run.data(), Fetch, area.data(), 0);
    }
  }
  if (EXPREVAL(run.data(), &result, Fetch, summary > 0 ? area.data() : nullptr, 0) == 0) Touch(result);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartHeadless();
  DbToolRegisterProgram();
  ExprEnv* env = nullptr;
  FUZZ_CHECK(EXPRINIT(GetModuleHandle(nullptr), &env, nullptr, 1) == 0);
  env->thousandSep = ',';
  env->decimalSep = '.';
  env->listSep = ',';
  env->timeSep = ':';
  std::strcpy(env->amText, "AM");
  std::strcpy(env->pmText, "PM");
  env->dateSep = '/';
  std::strcpy(env->currency, "$");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  std::vector<uint8_t> code;
  uint16_t length = 0;
  if (!Run(text, &code, &length)) return 0;
  // The formula shown back as text compiles again. Control characters cannot be typed
  // into a formula, and inside a format pattern they read as the pattern's own codes.
  for (unsigned char c : text)
    if (c < 32) return 0;
  char shown[2048];
  uint16_t room = sizeof shown;
  if (EXPRDISPLAY(code.data(), &room, shown, Name, 0) == 0) {
    FUZZ_CHECK(room <= sizeof shown && std::memchr(shown, 0, sizeof shown));
    std::vector<uint8_t> again;
    uint16_t againLength = 0;
    if (!Run(shown, &again, &againLength)) {
      std::fprintf(stderr, "fuzz: shown as [%s]\n", shown);
      FUZZ_CHECK(!"the shown formula compiles");
    }
  }
  return 0;
}
