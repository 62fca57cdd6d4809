// CString: a string of 8-bit ANSI (Windows-1252) bytes.
//
// The bytes are kept as they are; a CString may hold zero bytes inside (when read from an
// archive), but the C-string views (operator LPCSTR, Find, Format) stop at the first one.
// Case changes and case-blind comparison follow the platform's ANSI rules.
#pragma once

#include <cstdarg>
#include <string>
#include <utility>

#include "win/types.h"

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(LPCSTR psz) : m_str(psz ? psz : "") {}  // NOLINT: implicit, as in the class library
  CString(LPCSTR pch, int nLength) : m_str(pch, nLength > 0 ? nLength : 0) {}
  CString(char ch, int nRepeat = 1) : m_str(nRepeat > 0 ? nRepeat : 0, ch) {}
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCSTR psz) { m_str = psz ? psz : ""; return *this; }
  CString& operator=(char ch) { m_str.assign(1, ch); return *this; }

  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }

  // REQUIRES: 0 <= nIndex < GetLength().
  char GetAt(int nIndex) const { return m_str[nIndex]; }
  char operator[](int nIndex) const { return m_str[nIndex]; }
  void SetAt(int nIndex, char ch) { m_str[nIndex] = ch; }

  operator LPCSTR() const { return m_str.c_str(); }  // NOLINT: implicit, as in the class library

  CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
  CString& operator+=(LPCSTR psz) { if (psz) m_str += psz; return *this; }
  CString& operator+=(char ch) { m_str += ch; return *this; }
  friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, LPCSTR b) { CString r(a); r += b; return r; }
  friend CString operator+(LPCSTR a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }
  friend CString operator+(char a, const CString& b) { CString r(a); r += b; return r; }

  // Byte-wise comparison (<0, 0, >0); a null psz compares as "".
  int Compare(LPCSTR psz) const;
  // Comparison without regard to case, by the platform's case-blind ANSI comparison.
  int CompareNoCase(LPCSTR psz) const;
  // Comparison in the platform's collation order.
  int Collate(LPCSTR psz) const;

  // Substrings; out-of-range counts and positions are clipped to the string.
  CString Mid(int nFirst) const;
  CString Mid(int nFirst, int nCount) const;
  CString Left(int nCount) const;
  CString Right(int nCount) const;
  CString SpanIncluding(LPCSTR lpszCharSet) const;
  CString SpanExcluding(LPCSTR lpszCharSet) const;

  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  void TrimLeft();   // removes leading blanks, tabs and line ends
  void TrimRight();  // removes trailing blanks, tabs and line ends

  // Position of the first (Find) or last (ReverseFind) match, or -1.
  int Find(char ch) const;
  int Find(LPCSTR lpszSub) const;
  int ReverseFind(char ch) const;
  int FindOneOf(LPCSTR lpszCharSet) const;

  // printf-style formatting into this string. Conversions: d i u x X o c s p e f g
  // with flags, width, precision and '*'; 'l' and 'h' size letters are accepted, and an
  // integer conversion takes a 32-bit argument whatever its size letter (LONG and int are
  // both 32-bit here). A CString argument may be passed for %s directly.
  template <class... Args>
  void Format(LPCSTR lpszFormat, const Args&... args) {
    FormatImpl(lpszFormat, Pass(args)...);
  }
  // The same with the format text taken from a string resource.
  template <class... Args>
  void Format(UINT nFormatID, const Args&... args) {
    CString fmt;
    fmt.LoadString(nFormatID);
    FormatImpl(fmt, Pass(args)...);
  }
  void FormatV(LPCSTR lpszFormat, va_list args);

  // Loads string resource nID of the resource module (AfxGetResourceHandle). Returns FALSE,
  // leaving the string empty, when the resource does not exist.
  BOOL LoadString(UINT nID);

  // A writable buffer of at least nMinBufLength characters plus a terminating zero; the
  // current text is kept at its start. Valid until the next change of the string.
  LPSTR GetBuffer(int nMinBufLength);
  // Ends a GetBuffer: the length becomes nNewLength, or strlen of the buffer for -1.
  void ReleaseBuffer(int nNewLength = -1);
  // A buffer of exactly nNewLength characters; the string takes that length.
  LPSTR GetBufferSetLength(int nNewLength);

  // The bytes, for code that needs the whole string including inner zero bytes.
  const std::string& Bytes() const { return m_str; }

 private:
  static LPCSTR Pass(const CString& s) { return s; }
  template <class T>
  static const T& Pass(const T& v) { return v; }
  void FormatImpl(LPCSTR lpszFormat, ...);

  std::string m_str;
};

inline bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
inline bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
inline bool operator==(LPCSTR a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
inline bool operator!=(const CString& a, LPCSTR b) { return a.Compare(b) != 0; }
inline bool operator!=(LPCSTR a, const CString& b) { return b.Compare(a) != 0; }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
inline bool operator<(const CString& a, LPCSTR b) { return a.Compare(b) < 0; }
inline bool operator<(LPCSTR a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
inline bool operator>(const CString& a, LPCSTR b) { return a.Compare(b) > 0; }
inline bool operator>(LPCSTR a, const CString& b) { return b.Compare(a) < 0; }
inline bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
inline bool operator<=(const CString& a, LPCSTR b) { return a.Compare(b) <= 0; }
inline bool operator<=(LPCSTR a, const CString& b) { return b.Compare(a) >= 0; }
inline bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
inline bool operator>=(const CString& a, LPCSTR b) { return a.Compare(b) >= 0; }
inline bool operator>=(LPCSTR a, const CString& b) { return b.Compare(a) <= 0; }

// The module whose string table CString::LoadString and the Afx string helpers read:
// the program unless set otherwise.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);

// rString = string nIDS with every "%1" replaced by lpsz1 (and "%2" by lpsz2).
void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1);
void AfxFormatString2(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2);
