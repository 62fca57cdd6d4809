// CString: the members that are not inline, the formatter and the string resources.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "afx.h"
#include "ansi.h"

namespace {

// CString keeps its text in the std::string m_str, and the members here work on that. Formatting
// runs from FormatImpl through FormatV to FormatArgs, which splits the format into single
// conversions and has AppendOne print them. Left, Right and the two Span members end in Mid, where
// ranges are clipped. String resources are looked up in the module that AfxGetResourceHandle
// returns, so AfxSetResourceHandle must run before a load that is to use another module.
// FormatStrings builds on LoadString and fills in the placeholders.
HINSTANCE g_hInstResource = nullptr;

// Appends one value, formatted by one printf conversion (size letters removed), to out.
template <class T>
void AppendOne(std::string& out, const char* conversion, T value) {
  char small[128];
  int n = std::snprintf(small, sizeof small, conversion, value);
  if (n < 0) return;
  // snprintf returns the length without the terminator, so 127 characters still fit in small,
  // while 128 take the second pass below.
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, n);
    return;
  }
  size_t at = out.size();
  // One byte more than the text, for the terminator that snprintf writes; the last resize cuts it
  // off again.
  out.resize(at + n + 1);
  std::snprintf(&out[at], n + 1, conversion, value);
  out.resize(at + n);
}

// Reads the digits of a width or precision, or '*' from the arguments.
int ReadCount(const char*& p, va_list& args) {
  if (*p == '*') {
    ++p;
    return va_arg(args, int);
  }
  // Without digits the count is 0, so "%.f" means precision 0, as in printf.
  int n = 0;
  while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
  return n;
}

// The formatter behind Format. Integer conversions take a 32-bit argument whatever the
// size letter: the system was written where %ld and %d differ in width, and its LONG is
// an int here; reading an int also takes the low half of a 64-bit argument correctly.
std::string FormatArgs(const char* fmt, va_list argsIn) {
  va_list args;
  // ReadCount takes the list by reference. Where va_list is an array type, the parameter argsIn
  // has decayed to a pointer and could not be passed that way; the local copy can.
  va_copy(args, argsIn);
  std::string out;
  for (const char* p = fmt; *p;) {
    if (*p != '%') {
      const char* q = std::strchr(p, '%');
      size_t n = q ? static_cast<size_t>(q - p) : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string conversion = "%";
    while (*p && std::strchr("-+ #0", *p)) conversion += *p++;
    if (*p == '*' || (*p >= '0' && *p <= '9')) {
      int w = ReadCount(p, args);
      if (w < 0) {  // a negative '*' width means left-justified
        conversion += '-';
        w = -w;
      }
      conversion += std::to_string(w);
    }
    if (*p == '.') {
      ++p;
      int prec = ReadCount(p, args);
      // A negative precision from '*' counts as none given, as in printf.
      if (prec >= 0) conversion += "." + std::to_string(prec);
    }
    // The last size letter is remembered, but only 'h' has an effect below.
    char size = 0;
    while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'F' || *p == 'N') size = *p++;
    char conv = *p;
    // The format ended inside a conversion: the rest is kept as text, so "100%" stays "100%".
    if (!conv) {
      out.append(start);
      break;
    }
    ++p;
    conversion += conv;
    switch (conv) {
      case 'd':
      case 'i': {
        int v = va_arg(args, int);
        // Cuts the value to 16 bits with its sign: 70000 prints as 4464.
        if (size == 'h') v = static_cast<short>(v);
        AppendOne(out, conversion.c_str(), v);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        unsigned v = va_arg(args, unsigned);
        // The unsigned counterpart: -1 under "%hu" prints as 65535.
        if (size == 'h') v = static_cast<unsigned short>(v);
        AppendOne(out, conversion.c_str(), v);
        break;
      }
      case 'c':
        AppendOne(out, conversion.c_str(), va_arg(args, int));
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        AppendOne(out, conversion.c_str(), s ? s : "(null)");
        break;
      }
      case 'p':
        AppendOne(out, conversion.c_str(), va_arg(args, void*));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        AppendOne(out, conversion.c_str(), va_arg(args, double));
        break;
      default:  // not a conversion: kept as written
        // No argument is read for the unknown letter itself, though a '*' before it has already
        // taken one.
        out.append(start, p - start);
        break;
    }
  }
  va_end(args);
  return out;
}

int Clip(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Until a handle is set, or after it is set to null, the program's own module serves.
HINSTANCE AfxGetResourceHandle() {
  return g_hInstResource ? g_hInstResource : GetModuleHandle(nullptr);
}

void AfxSetResourceHandle(HINSTANCE hInstResource) { g_hInstResource = hInstResource; }

// A null pointer compares as the empty string, here and in the two comparisons below.
int CString::Compare(LPCSTR psz) const { return std::strcmp(m_str.c_str(), psz ? psz : ""); }

int CString::CompareNoCase(LPCSTR psz) const {
  return afx_ansi::CompareNoCase(m_str.c_str(), psz ? psz : "");
}

int CString::Collate(LPCSTR psz) const { return afx_ansi::Collate(m_str.c_str(), psz ? psz : ""); }

CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const {
  // The start is clipped first because the limit of the count depends on it. For "abcdef", Mid(4,
  // 10) gives "ef" and Mid(-2, 3) gives "abc".
  nFirst = Clip(nFirst, 0, GetLength());
  nCount = Clip(nCount, 0, GetLength() - nFirst);
  return CString(m_str.data() + nFirst, nCount);
}

CString CString::Left(int nCount) const { return Mid(0, nCount); }

CString CString::Right(int nCount) const {
  // Clipped before the subtraction: Right(10) of "abc" would otherwise start at -7 and rely on Mid
  // to mend it.
  nCount = Clip(nCount, 0, GetLength());
  return Mid(GetLength() - nCount, nCount);
}

CString CString::SpanIncluding(LPCSTR lpszCharSet) const {
  return Left(static_cast<int>(std::strspn(m_str.c_str(), lpszCharSet)));
}

CString CString::SpanExcluding(LPCSTR lpszCharSet) const {
  return Left(static_cast<int>(std::strcspn(m_str.c_str(), lpszCharSet)));
}

void CString::MakeUpper() { afx_ansi::Upper(m_str.data(), m_str.size()); }
void CString::MakeLower() { afx_ansi::Lower(m_str.data(), m_str.size()); }
void CString::MakeReverse() { std::reverse(m_str.begin(), m_str.end()); }

// A fixed set, independent of the locale. It also takes negative char values, which the C isspace
// does not accept.
static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void CString::TrimLeft() {
  size_t i = 0;
  while (i < m_str.size() && IsSpace(m_str[i])) ++i;
  m_str.erase(0, i);
}

void CString::TrimRight() {
  size_t n = m_str.size();
  while (n > 0 && IsSpace(m_str[n - 1])) --n;
  m_str.resize(n);
}

int CString::Find(char ch) const {
  const char* p = std::strchr(m_str.c_str(), ch);
  // strchr finds the terminator when ch is 0; the test of ch turns that into -1.
  return p && ch ? static_cast<int>(p - m_str.c_str()) : -1;
}

int CString::Find(LPCSTR lpszSub) const {
  const char* p = std::strstr(m_str.c_str(), lpszSub);
  return p ? static_cast<int>(p - m_str.c_str()) : -1;
}

int CString::ReverseFind(char ch) const {
  const char* p = std::strrchr(m_str.c_str(), ch);
  return p && ch ? static_cast<int>(p - m_str.c_str()) : -1;
}

int CString::FindOneOf(LPCSTR lpszCharSet) const {
  const char* p = std::strpbrk(m_str.c_str(), lpszCharSet);
  return p ? static_cast<int>(p - m_str.c_str()) : -1;
}

// The arguments are untyped here, so they must match the conversions in the format.
void CString::FormatImpl(LPCSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  FormatV(lpszFormat, args);
  va_end(args);
}

void CString::FormatV(LPCSTR lpszFormat, va_list args) {
  // The result is built apart and assigned last, so the format or an argument may point into this
  // same string.
  m_str = FormatArgs(lpszFormat ? lpszFormat : "", args);
}

// A missing string empties the object and returns FALSE; the old text is not kept.
BOOL CString::LoadString(UINT nID) {
  const char* text = WinFindString(AfxGetResourceHandle(), nID);
  m_str = text ? text : "";
  return text != nullptr;
}

LPSTR CString::GetBuffer(int nMinBufLength) {
  // The length itself grows here, filled with zero bytes, until ReleaseBuffer sets the real one.
  // The pointer is good only until the string is next resized or assigned.
  if (nMinBufLength > GetLength()) m_str.resize(nMinBufLength);
  return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength) {
  // A negative length means up to the first zero byte: after GetBuffer(100) and a copy of "abc",
  // the length becomes 3.
  if (nNewLength < 0) nNewLength = static_cast<int>(std::strlen(m_str.c_str()));
  // The clip means this call can shorten the string but not lengthen it.
  m_str.resize(Clip(nNewLength, 0, GetLength()));
}

LPSTR CString::GetBufferSetLength(int nNewLength) {
  m_str.resize(nNewLength > 0 ? nNewLength : 0);
  return m_str.data();
}

// Replaces each "%1".."%9" of the format by the matching argument.
static void FormatStrings(CString& rString, UINT nIDS, const LPCSTR* args, int nArgs) {
  CString fmt;
  fmt.LoadString(nIDS);
  std::string out;
  for (const char* p = fmt; *p; ++p) {
    // A number beyond the given arguments stays as text: with two of them "%3" is copied
    // unchanged. Inserted text is not scanned again, so a "%1" inside an argument survives.
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && p[1] - '1' < nArgs) {
      const char* a = args[p[1] - '1'];
      out += a ? a : "";
      ++p;
    } else {
      out += *p;
    }
  }
  // Assigned only at the end, so an argument may point into rString.
  rString = out.c_str();
}

void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1) {
  FormatStrings(rString, nIDS, &lpsz1, 1);
}

void AfxFormatString2(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2) {
  LPCSTR args[2] = {lpsz1, lpsz2};
  FormatStrings(rString, nIDS, args, 2);
}
