// Library life: EXPRINIT builds the environment once per process from the library's
// own name lists and the host's resources; EXPREXIT and WEP change nothing.
//
// The environment is one block: the ExprEnv record, then the pointer arrays of the eight
// lists (function names with a null after them, the six calendar lists back to back,
// the text operators with a null), then the texts of all lists with their nuls.

#include <vector>

#include "exprlib.h"

namespace expr {

namespace {

LibState g_state;
ExprEnv g_zeroEnv;

constexpr int kHostBitCounts = 26996;  // RCDATA of the host: set bits per byte value
constexpr UINT kHostTrueWord = 416, kHostFalseWord = 417;

struct ListResource {
  const char* name;
  const uint8_t* bytes = nullptr;
  size_t texts = 0;  // number of texts before the 0xFF
  size_t size = 0;   // their bytes with nuls
};

// Finds and locks an RCDATA resource; nullptr when the module lacks it.
const uint8_t* LockRcdata(HINSTANCE module, LPCSTR name, DWORD* size) {
  HRSRC res = FindResource(module, name, RT_RCDATA);
  if (res == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(module, res);
  if (loaded == nullptr) return nullptr;
  if (size) *size = SizeofResource(module, res);
  return static_cast<const uint8_t*>(LockResource(loaded));
}

// Counts the texts of a list resource up to its 0xFF byte, within its size.
bool CountList(ListResource& list, DWORD limit) {
  size_t pos = 0;
  while (pos < limit && list.bytes[pos] != 0xFF) {
    size_t n = strnlen(reinterpret_cast<const char*>(list.bytes) + pos, limit - pos);
    if (pos + n >= limit) return false;  // a text without its nul
    pos += n + 1;
    ++list.texts;
  }
  list.size = pos;
  return pos < limit;
}

}  // namespace

LibState& Lib() { return g_state; }

const ExprEnv& Env() { return g_state.env ? *g_state.env : g_zeroEnv; }

}  // namespace expr

using namespace expr;

TALWEXPR_API int16_t EXPRINIT(HINSTANCE host, ExprEnv** envOut, ExprHostHooks** hooksOut,
                              int16_t flag) {
  LibState& lib = Lib();
  if (lib.initialised) {
    if (flag == 0) return -1;
    if (envOut) *envOut = lib.env;
    if (hooksOut) *hooksOut = &lib.env->hooks;
    return 0;
  }
  // The stack, the pool and the result buffer; blocks made before a failure stay made.
  if (lib.stack == nullptr) lib.stack = static_cast<ExprValue*>(BlockAlloc(sizeof(ExprValue) * kStackCells));
  if (lib.stack == nullptr || !lib.pool.Init(1024)) return -1000;
  lib.depth = 0;

  const HINSTANCE self = LibraryInstance();
  ListResource lists[8] = {{"FuncNames"},  {"MonthNames"}, {"MonthSNames"}, {"DayNames"},
                           {"DaySNames"},  {"OrdNumbers"}, {"OrdStrings"},  {"TextOperators"}};
  for (ListResource& list : lists) {
    DWORD size = 0;
    list.bytes = LockRcdata(self, list.name, &size);
    if (list.bytes == nullptr || !CountList(list, size)) return -2010;
  }
  DWORD bitSize = 0;
  const uint8_t* bits = LockRcdata(host, MAKEINTRESOURCE(kHostBitCounts), &bitSize);
  if (bits == nullptr || bitSize < 256) return -2010;

  // The calendar lists have fixed lengths; a short resource cannot fill them.
  static constexpr size_t kFixed[8] = {0, 12, 12, 7, 7, 4, 4, 0};
  size_t pointers = 2, textBytes = 0;
  for (int i = 0; i < 8; ++i) {
    if (kFixed[i] && lists[i].texts < kFixed[i]) return -2010;
    pointers += kFixed[i] ? kFixed[i] : lists[i].texts;
    textBytes += lists[i].size;
  }
  const size_t total = sizeof(ExprEnv) + pointers * sizeof(char*) + textBytes;
  auto* block = static_cast<uint8_t*>(BlockAlloc(total));
  if (block == nullptr) return -2010;
  auto* env = reinterpret_cast<ExprEnv*>(block);
  memcpy(env->bitCounts, bits, 256);

  auto** arrays = reinterpret_cast<const char**>(block + sizeof(ExprEnv));
  char* texts = reinterpret_cast<char*>(arrays + pointers);
  const char* const** targets[8] = {&env->funcNames, &env->monthNames, &env->monthSNames,
                                    &env->dayNames,  &env->daySNames,  &env->ordNumbers,
                                    &env->ordStrings, &env->textOperators};
  const char** slot = arrays;
  for (int i = 0; i < 8; ++i) {
    *targets[i] = slot;
    memcpy(texts, lists[i].bytes, lists[i].size);
    const size_t count = kFixed[i] ? kFixed[i] : lists[i].texts;
    const char* t = texts;
    for (size_t k = 0; k < count; ++k) {
      *slot++ = t;
      t += strlen(t) + 1;
    }
    if (!kFixed[i]) *slot++ = nullptr;
    texts += lists[i].size;
  }
  // The first three operator words are and, not, or, by position.
  size_t operators = lists[7].texts;
  SetOperatorWords(env->textOperators, operators < 3 ? operators : 3);

  lib.keyBuffer = static_cast<uint8_t*>(BlockAlloc(512));
  if (lib.keyBuffer == nullptr) {
    BlockFree(block);
    return -1000;
  }
  lib.keyBufferSize = 512;

  lib.initialised = true;
  for (UINT id = 1; id <= 19; ++id) {
    const char* s = WinFindString(self, id);
    if (s && *s) env->formatLetters[id - 1] = *s;
  }
  env->argCounts = exprcodec::kArgCounts;
  env->summarySizes = exprcodec::kSummarySizes;
  char word[14];
  env->trueWordLength = static_cast<int16_t>(LoadString(host, kHostTrueWord, word, sizeof word));
  if (env->trueWordLength == 0) {
    strcpy(word, "Yes");
    env->trueWordLength = 3;
  }
  memcpy(env->trueWord, word, strlen(word) + 1);
  env->falseWordLength = static_cast<int16_t>(LoadString(host, kHostFalseWord, word, sizeof word));
  if (env->falseWordLength == 0) {
    strcpy(word, "No");
    env->falseWordLength = 2;
  }
  memcpy(env->falseWord, word, strlen(word) + 1);
  lib.env = env;
  if (envOut) *envOut = env;
  if (hooksOut) *hooksOut = &env->hooks;
  return 0;
}

TALWEXPR_API int16_t EXPREXIT() { return 0; }

TALWEXPR_API int16_t WEP(int16_t) { return 1; }
