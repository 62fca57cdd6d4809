// Dialog data exchange and validation.
//
// Numbers are read as the whole text of the field: optional blanks, a sign where the type
// allows one, digits, optional blanks, and nothing else; a value that does not fit the
// member's type is not a number of that type. The messages are the class library's
// (AFX_IDP_PARSE_*), with the limits put in for %1 and %2.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "afxwin.h"

// Moves values between dialog controls and members, in the direction m_bSaveAndValidate gives:
// TRUE reads the controls, FALSE fills them. Each DDX routine looks up its control through
// PrepareCtrl or PrepareEditCtrl, which record it as the last control; a DDV check relies on that
// record, so it must directly follow the DDX call for the same field. A bad value shows a message
// and then calls Fail, which throws. CDialog::UpdateData catches that exception and returns FALSE,
// so fields after the bad one are not read, while members already read keep their new values.
CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// Finds the control and records it for Fail and DDV_MaxChars. A missing control throws before the
// record changes.
HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND hWndCtrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  if (hWndCtrl == nullptr) AfxThrowNotSupportedException();  // the template lacks the control
  m_hWndLastControl = hWndCtrl;
  m_bEditLastControl = FALSE;
  return hWndCtrl;
}

// The flag must be set after PrepareCtrl, which clears it.
HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND hWndCtrl = PrepareCtrl(nIDC);
  m_bEditLastControl = TRUE;
  return hWndCtrl;
}

// Does not return: it always ends in a throw, and callers rely on that to skip their assignment.
// When filling controls it throws without moving the focus.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_hWndLastControl != nullptr) {
    // Back to the offending field, its text selected for retyping.
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
  }
  AfxThrowUserException();
}

namespace {

// GetWindowText counts the terminator in its size, hence n + 1. ReleaseBuffer without a length
// measures the text again, because GetWindowTextLength may report more than is really copied.
CString WindowText(HWND hWnd) {
  CString s;
  int n = ::GetWindowTextLength(hWnd);
  ::GetWindowText(hWnd, s.GetBuffer(n), n + 1);
  s.ReleaseBuffer();
  return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The whole text as a signed (bSigned) or unsigned integer of at most 32 bits (lo..hi).
bool ParseInteger(const CString& text, bool bSigned, long long lo, long long hi, long long* pValue) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') {
    // An unsigned field refuses any minus sign, even in "-0"; a plus is accepted.
    if (*p == '-' && !bSigned) return false;
    neg = (*p == '-');
    ++p;
  }
  // At least one digit is required, so an empty field or a lone sign fails.
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    // v is at most 2^33 before each multiplication, so v * 10 + 9 stays below 10^11 and cannot
    // overflow, however long the digit string.
    v = v * 10 + (*p - '0');
    if (v > (1LL << 33)) return false;  // far beyond any 32-bit value
    ++p;
  }
  while (IsBlank(*p)) ++p;
  if (*p != '\0') return false;
  if (neg) v = -v;
  // The limits apply after the sign: with INT16 limits "-32768" passes and "32768" fails.
  // "4294967296" gets past the loop's cap but fails here for UINT32_MAX.
  if (v < lo || v > hi) return false;
  *pValue = v;
  return true;
}

bool ParseReal(const CString& text, double* pValue) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  if (*p == '\0') return false;
  char* end = nullptr;
  // strtod sets errno only on a range error, so an old value has to be cleared first.
  errno = 0;
  double v = std::strtod(p, &end);
  // Refuses text with no number at the start, values outside double's range, and the "inf" and
  // "nan" spellings that strtod accepts.
  if (end == p || errno == ERANGE || !std::isfinite(v)) return false;
  while (IsBlank(*end)) ++end;
  if (*end != '\0') return false;
  *pValue = v;
  return true;
}

// Exchanges an integer member: reads and checks the text, or writes the value.
template <class T>
void DDX_Integer(CDataExchange* pDX, int nIDC, T& value, bool bSigned, long long lo, long long hi, UINT nIDPrompt) {
  // Prepared as an edit, so that Fail can select its text and a following DDV_MaxChars can limit
  // it.
  HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    if (!ParseInteger(WindowText(hWndCtrl), bSigned, lo, hi, &v)) {
      // The message box comes first; Fail then sets the focus and throws, so value keeps its old
      // contents.
      AfxMessageBox(nIDPrompt);
      pDX->Fail();
    }
    // The cast loses nothing as long as lo and hi lie within T, which each caller must see to.
    value = static_cast<T>(v);
  } else {
    char buf[32];
    // Widening to 64 bits lets one format serve each member type; a BYTE of 65 prints as "65", not
    // as a character.
    if (bSigned) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    else std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
    ::SetWindowText(hWndCtrl, buf);
  }
}

// The floating-point counterpart of DDX_Integer, with the same order on failure: message, Fail,
// member untouched.
template <class T>
void DDX_Real(CDataExchange* pDX, int nIDC, T& value, int nDigits) {
  HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    double v = 0;
    if (!ParseReal(WindowText(hWndCtrl), &v)) {
      AfxMessageBox(AFX_IDP_PARSE_REAL);
      pDX->Fail();
    }
    value = static_cast<T>(v);
  } else {
    char buf[64];
    // nDigits counts significant digits. With 6, a float 0.1, which widens to about
    // 0.100000001490, shows as "0.1" and not with its rounding tail.
    std::snprintf(buf, sizeof buf, "%.*g", nDigits, static_cast<double>(value));
    ::SetWindowText(hWndCtrl, buf);
  }
}

// The range check after a DDX_Text: only when reading, with the limits in the message.
void FailRange(CDataExchange* pDX, UINT nIDPrompt, const char* lo, const char* hi) {
  // Reached only once a value is known to be out of range; the closing Fail throws, so control
  // does not come back to the check.
  CString prompt;
  AfxFormatPrompt(prompt, nIDPrompt, lo, hi);
  AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDPrompt);
  pDX->Fail();
}

}  // namespace

// Text is taken as it stands; a length limit is the job of DDV_MaxChars.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = WindowText(hWndCtrl);
  else ::SetWindowText(hWndCtrl, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  DDX_Integer(pDX, nIDC, value, true, INT32_MIN, INT32_MAX, AFX_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
  DDX_Integer(pDX, nIDC, value, false, 0, UINT32_MAX, AFX_IDP_PARSE_UINT);
}
// Limited to 32 bits, however wide long is on the platform.
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
  DDX_Integer(pDX, nIDC, value, true, INT32_MIN, INT32_MAX, AFX_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
  DDX_Integer(pDX, nIDC, value, true, INT16_MIN, INT16_MAX, AFX_IDP_PARSE_INT);
}
// "300" is refused as not a number of this type instead of wrapping to 44.
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
  DDX_Integer(pDX, nIDC, value, false, 0, 255, AFX_IDP_PARSE_UINT);
}
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) { DDX_Real(pDX, nIDC, value, FLT_DIG); }
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) { DDX_Real(pDX, nIDC, value, DBL_DIG); }

// The check state passes through as a number, so the third state of a three-state button (2)
// survives a round trip.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = static_cast<int>(::SendMessage(hWndCtrl, BM_GETCHECK, 0, 0));
  else ::SendMessage(hWndCtrl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The member is the zero-based position of the checked button within its group, and -1 when none
// is checked. nIDC must name the first button of the group. When filling, -1 matches no position
// and so clears each button.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = -1;
  // The group runs from nIDC to the next control that starts a group.
  int iButton = 0;
  for (HWND h = hWndCtrl; h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
    // The first control normally carries WS_GROUP itself, so it is exempt from the test; otherwise
    // the walk would end at once.
    if (h != hWndCtrl && (::GetWindowLong(h, GWL_STYLE) & WS_GROUP)) break;
    // Other controls between the buttons are skipped without being counted: with radio, static,
    // radio, the second radio is 1, not 2.
    if (!(::SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
    if (pDX->m_bSaveAndValidate) {
      // Should several buttons be checked, the last one wins.
      if (::SendMessage(h, BM_GETCHECK, 0, 0) != 0) value = iButton;
    } else {
      ::SendMessage(h, BM_SETCHECK, iButton == value, 0);
    }
    ++iButton;
  }
}

namespace {
// Serves list boxes and combo boxes alike, since their message pairs take the same arguments. A
// negative length, the error answer, yields an empty string.
CString ListText(HWND hWnd, UINT msgGetText, UINT msgGetTextLen, int index) {
  CString s;
  int n = static_cast<int>(::SendMessage(hWnd, msgGetTextLen, static_cast<WPARAM>(index), 0));
  if (n < 0) return s;
  ::SendMessage(hWnd, msgGetText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.GetBuffer(n)));
  s.ReleaseBuffer(n);
  return s;
}
}  // namespace

// Reading without a selection gives an empty string, and an empty string clears the selection in
// turn. LB_SELECTSTRING matches by prefix, ignoring case: "Re" may select "Red". DDX_LBStringExact
// compares whole entries.
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    int nIndex = static_cast<int>(::SendMessage(hWndCtrl, LB_GETCURSEL, 0, 0));
    value = nIndex >= 0 ? ListText(hWndCtrl, LB_GETTEXT, LB_GETTEXTLEN, nIndex) : CString();
  } else if (value.IsEmpty()) {
    ::SendMessage(hWndCtrl, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  } else {
    ::SendMessage(hWndCtrl, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
  }
}

// Only filling differs from DDX_LBString. The search matches the entire entry, still ignoring
// case, and a miss clears the selection.
void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
  if (pDX->m_bSaveAndValidate) {
    DDX_LBString(pDX, nIDC, value);
    return;
  }
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  LRESULT i = ::SendMessage(hWndCtrl, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
  ::SendMessage(hWndCtrl, LB_SETCURSEL, static_cast<WPARAM>(i < 0 ? -1 : i), 0);
}

// An index of -1 stands for no selection in both directions.
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessage(hWndCtrl, LB_GETCURSEL, 0, 0));
  else ::SendMessage(hWndCtrl, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    // The edit field's text, or for a drop-down list the selected entry.
    value = WindowText(hWndCtrl);
    // An empty window text may still go with a selected entry, so the selection is asked before
    // the empty string is accepted.
    if (value.IsEmpty()) {
      int nIndex = static_cast<int>(::SendMessage(hWndCtrl, CB_GETCURSEL, 0, 0));
      if (nIndex >= 0) value = ListText(hWndCtrl, CB_GETLBTEXT, CB_GETLBTEXTLEN, nIndex);
    }
  } else {
    LRESULT r = ::SendMessage(hWndCtrl, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
    // No entry begins with the text. A combo box with an edit field can show it anyway; a
    // drop-down list cannot, and is left as it is.
    if (r == CB_ERR && (::GetWindowLong(hWndCtrl, GWL_STYLE) & 0x0F) != CBS_DROPDOWNLIST)
      ::SetWindowText(hWndCtrl, value);
  }
}

void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
  if (pDX->m_bSaveAndValidate) {
    DDX_CBString(pDX, nIDC, value);
    return;
  }
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  LRESULT i = ::SendMessage(hWndCtrl, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
  // Unlike DDX_LBStringExact, a miss does not clear the selection: the text goes into the edit
  // field, or a drop-down list stays unchanged.
  if (i >= 0) ::SendMessage(hWndCtrl, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  else if ((::GetWindowLong(hWndCtrl, GWL_STYLE) & 0x0F) != CBS_DROPDOWNLIST) ::SetWindowText(hWndCtrl, value);
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessage(hWndCtrl, CB_GETCURSEL, 0, 0));
  else ::SendMessage(hWndCtrl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Attaches the control object once. UpdateData runs the exchange again and again, so an object
// that already has a window returns at once, without becoming the last control.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd != nullptr) return;
  HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
  if (!rControl.SubclassWindow(hWndCtrl)) AfxThrowNotSupportedException();
}

// ---- Validation ----

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
  // The check sees the member after DDX_Text has stored the text, so a failure leaves the overlong
  // string in the member.
  if (pDX->m_bSaveAndValidate) {
    if (value.GetLength() > nChars) {
      char n[16];
      std::snprintf(n, sizeof n, "%d", nChars);
      CString prompt;
      AfxFormatPrompt(prompt, AFX_IDP_PARSE_STRING_SIZE, n);
      AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
      pDX->Fail();
    }
  } else if (pDX->m_hWndLastControl != nullptr && pDX->m_bEditLastControl) {
    // Shown in an edit: the edit takes no more than that.
    ::SendMessage(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
  }
}

namespace {
template <class T>
void MinMaxSigned(CDataExchange* pDX, T value, T minVal, T maxVal) {
  // Checks only when reading; both limits are included.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  char lo[32], hi[32];
  std::snprintf(lo, sizeof lo, "%lld", static_cast<long long>(minVal));
  std::snprintf(hi, sizeof hi, "%lld", static_cast<long long>(maxVal));
  FailRange(pDX, AFX_IDP_PARSE_INT_RANGE, lo, hi);
}
// Kept apart from the signed form so that limits above 2^31 - 1 print as positive numbers.
template <class T>
void MinMaxUnsigned(CDataExchange* pDX, T value, T minVal, T maxVal) {
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  char lo[32], hi[32];
  std::snprintf(lo, sizeof lo, "%llu", static_cast<unsigned long long>(minVal));
  std::snprintf(hi, sizeof hi, "%llu", static_cast<unsigned long long>(maxVal));
  FailRange(pDX, AFX_IDP_PARSE_INT_RANGE, lo, hi);
}
// Float callers pass FLT_DIG, so the limits in the message show the same number of digits as
// DDX_Text writes to the field.
void MinMaxReal(CDataExchange* pDX, double value, double minVal, double maxVal, int nDigits) {
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  char lo[64], hi[64];
  std::snprintf(lo, sizeof lo, "%.*g", nDigits, minVal);
  std::snprintf(hi, sizeof hi, "%.*g", nDigits, maxVal);
  FailRange(pDX, AFX_IDP_PARSE_REAL_RANGE, lo, hi);
}
}  // namespace

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) { MinMaxSigned(pDX, value, minVal, maxVal); }
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
  MinMaxSigned(pDX, value, minVal, maxVal);
}
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  MinMaxUnsigned(pDX, value, minVal, maxVal);
}
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) {
  MinMaxUnsigned(pDX, value, minVal, maxVal);
}
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) {
  MinMaxUnsigned(pDX, value, minVal, maxVal);
}
void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minVal, float maxVal) {
  MinMaxReal(pDX, value, minVal, maxVal, FLT_DIG);
}
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal) {
  MinMaxReal(pDX, value, minVal, maxVal, DBL_DIG);
}
