#include "stats/intake/scrambler.h"

#include <cstring>

const DWORD kDefaultScrambleKey = 0x5A3C96E1u;

namespace {

DWORD g_key = kDefaultScrambleKey;

constexpr int kMaxChars = 256;
constexpr int kPrintableFirst = 32;
constexpr int kPrintableCount = 95;  // 32 to 126

// The seed of the key stream: every character of the user name mixed into the
// installation value.
DWORD Seed(LPCSTR user) {
  DWORD h = 2166136261u ^ g_key;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(user ? user : ""); *p; ++p) {
    h ^= *p;
    h *= 16777619u;
  }
  return h ^ (g_key >> 7);
}

// Shifts each printable character of text by the next step of the key stream, forward
// (+1) to scramble or back (-1) to unscramble.
CString Transform(LPCSTR user, LPCSTR text, int direction) {
  char buf[kMaxChars + 1];
  size_t n = text ? strnlen(text, kMaxChars) : 0;
  memcpy(buf, text ? text : "", n);
  buf[n] = '\0';
  DWORD state = Seed(user);
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    int c = static_cast<unsigned char>(buf[i]);
    if (c < kPrintableFirst || c >= kPrintableFirst + kPrintableCount) continue;
    int shift = static_cast<int>((state >> 16) % kPrintableCount);
    int v = (c - kPrintableFirst + direction * shift + kPrintableCount) % kPrintableCount;
    buf[i] = static_cast<char>(kPrintableFirst + v);
  }
  return CString(buf);
}

}  // namespace

void SetScrambleKey(DWORD key) { g_key = key; }
DWORD GetScrambleKey() { return g_key; }

CString ScramblePassword(LPCSTR user, LPCSTR password) { return Transform(user, password, 1); }
CString UnscramblePassword(LPCSTR user, LPCSTR scrambled) { return Transform(user, scrambled, -1); }
