// Message maps, command targets and command user-interface updates.
//
// A class that handles window messages or commands declares a message map
// (DECLARE_MESSAGE_MAP in the class, BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP in its source).
// The map is a table of entries, each naming a message (or a command or notification
// code with a range of ids), the form of its handler (an AfxSig value) and the handler
// itself; each table links to its base class's table, so a lookup walks from the most
// derived class to CCmdTarget and the first matching entry wins.
//
// Commands (WM_COMMAND from menus, accelerators and controls) and their update requests
// (CN_UPDATE_COMMAND_UI with a CCmdUI) go through OnCmdMsg, which the classes override
// to pass a command on along the routing chain: view, document, template, frame,
// application.
#pragma once

#include <bit>

#include "afx.h"
#include "windows.h"

class CCmdTarget;
class CCmdUI;
class CMenu;
class CWnd;

// The generic form of a handler; each entry is cast back to its real form by nSig.
typedef void (CCmdTarget::*AFX_PMSG)();

// Command codes that OnCmdMsg takes besides the control notification codes.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)-1)

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // window message; WM_COMMAND for commands and control notifications
  UINT nCode;     // control notification code, CN_COMMAND or CN_UPDATE_COMMAND_UI
  UINT nID;       // first control or command id (0 for window messages)
  UINT nLastID;   // last id of the range (nID for a single id)
  UINT nSig;      // AfxSig_*: the handler's form
  AFX_PMSG pfn;   // the handler; nullptr ends the table
  const UINT* pRegisteredMessage = nullptr;  // ON_REGISTERED_MESSAGE: the message's number
};

// A pointer to a member function of class B with function type F.
template <class B, class F>
using AfxPmf = F B::*;

// Member function pointers of one class hierarchy share one representation; an entry
// keeps the handler in the generic form and its dispatcher turns it back.
template <class To, class From>
inline To AfxPmfCast(From pmf) {
  static_assert(sizeof(To) == sizeof(From));
  return std::bit_cast<To>(pmf);
}

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // nullptr for CCmdTarget's own map
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Handler forms. The name says result and arguments: v void, b BOOL, i int, l LRESULT,
// w UINT, p CPoint, W CWnd*. Window messages with their own cracking have their own entry.
enum AfxSig : UINT {
  AfxSig_end = 0,
  AfxSig_vv,       // void ()                                 commands, notifications, many messages
  AfxSig_bw,       // BOOL (UINT)                             ON_COMMAND_EX: FALSE routes on
  AfxSig_vw,       // void (UINT)                             command ranges (the id), WM_TIMER
  AfxSig_cmdui,    // void (CCmdUI*)                          update handlers
  AfxSig_lwl,      // LRESULT (WPARAM, LPARAM)                ON_MESSAGE, ON_REGISTERED_MESSAGE
  AfxSig_is,       // int (LPCREATESTRUCT)                    WM_CREATE
  AfxSig_vwii,     // void (UINT, int, int)                   WM_SIZE
  AfxSig_vii,      // void (int, int)                         WM_MOVE
  AfxSig_vwp,      // void (UINT, CPoint)                     mouse messages, WM_NCLBUTTONDOWN...
  AfxSig_vwwh,     // void (UINT, UINT, HMENU)                WM_MENUSELECT
  AfxSig_vs,       // void (LPCSTR)                           WM_WININICHANGE
  AfxSig_vW,       // void (CWnd*)                            WM_SETFOCUS, WM_KILLFOCUS
  AfxSig_bD,       // BOOL (CDC*)                             WM_ERASEBKGND
  AfxSig_vOWNER,   // void (int, LPDRAWITEMSTRUCT)            WM_DRAWITEM
  AfxSig_vMEASURE, // void (int, LPMEASUREITEMSTRUCT)         WM_MEASUREITEM
  AfxSig_vMwb,     // void (CMenu*, UINT, BOOL)               WM_INITMENUPOPUP
  AfxSig_vwl,      // void (UINT, LPARAM)                     WM_SYSCOMMAND
  AfxSig_vwwW,     // void (UINT, UINT, CWnd*)                WM_HSCROLL, WM_VSCROLL
  AfxSig_vwww,     // void (UINT, UINT, UINT)                 WM_CHAR, WM_KEYDOWN, WM_KEYUP
  AfxSig_bWww,     // BOOL (CWnd*, UINT, UINT)                WM_SETCURSOR
  AfxSig_vbWW,     // void (BOOL, CWnd*, CWnd*)               WM_MDIACTIVATE
  AfxSig_vwWb,     // void (UINT, CWnd*, BOOL)                WM_ACTIVATE
  AfxSig_hDWw,     // HBRUSH (CDC*, CWnd*, UINT)              WM_CTLCOLOR
  AfxSig_wp,       // UINT (CPoint)                           WM_NCHITTEST
  AfxSig_vbw,      // void (BOOL, UINT)                       WM_SHOWWINDOW
  AfxSig_vw_id,    // void (UINT)                             command and control ranges: the id
  AfxSig_vMINMAX,  // void (MINMAXINFO*)                      WM_GETMINMAXINFO
  AfxSig_bv_msg,   // BOOL ()                                 WM_QUERYENDSESSION
  AfxSig_vb,       // void (BOOL)                             WM_ENDSESSION, WM_ENABLE
  AfxSig_vh,       // void (HMENU)                            WM_INITMENU
};

// Information OnCmdMsg fills when it is asked only whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  AFX_PMSG pmf;
};

// The base of every class that receives commands: documents, templates, windows, the
// application, the OLE drop target.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;

  // Routes command nID with code nCode (CN_COMMAND, CN_UPDATE_COMMAND_UI with pExtra the
  // CCmdUI, or a control notification). With pHandlerInfo the handler is only looked up
  // (and reported there), not called. Returns TRUE when a handler was found.
  // Derived classes extend the route by calling the next target when the base fails.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  // Wait cursor for long operations; nested calls count.
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;

  // The first entry of the map chain of pMap for a window message (nID 0, nCode 0), or
  // for a command or notification when nMessage is WM_COMMAND; nullptr when none.
  static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage,
                                                  UINT nCode, UINT nID);
};

// Tells a command's update handler which user-interface item it updates: a menu item
// (m_pMenu and m_nIndex), or a control or other window (m_pOther).
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;

  UINT m_nID = 0;                 // the command id
  UINT m_nIndex = 0;              // the menu item's position
  CMenu* m_pMenu = nullptr;       // the menu holding the item, nullptr when not a menu
  CMenu* m_pSubMenu = nullptr;    // the popup the item opens, when it opens one
  CWnd* m_pOther = nullptr;       // the control, when not a menu
  UINT m_nIndexMax = 0;           // items in the menu (the count is re-read after changes)
  BOOL m_bEnableChanged = FALSE;  // a handler called Enable
  BOOL m_bContinueRouting = FALSE;

  virtual void Enable(BOOL bOn = TRUE);
  // 0 unchecked, 1 checked, 2 indeterminate (a three-state button).
  virtual void SetCheck(int nCheck = 1);
  virtual void SetRadio(BOOL bOn = TRUE);
  virtual void SetText(LPCSTR lpszText);

  // Lets the update pass on to the next target of the route.
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  // Routes this update to pTarget. With bDisableIfNoHndler an item whose command no
  // target handles is disabled. Returns TRUE when an update handler ran.
  BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};

// ---- Message-map declaration macros ----

#define DECLARE_MESSAGE_MAP()                       \
 public:                                            \
  static const AFX_MSGMAP* GetThisMessageMap();     \
  const AFX_MSGMAP* GetMessageMap() const override;

// The entries are built inside a member function, where the handlers' names resolve in
// the class (also protected ones) and the map is made on its first use.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                    \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                \
    using ThisClass [[maybe_unused]] = theClass;                                   \
    typedef baseClass TheBaseClass;                                                \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                          \
      {0, 0, 0, 0, AfxSig_end, nullptr}};                                          \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap,        \
                                          &_messageEntries[0]};                    \
    return &messageMap;                                                            \
  }

// A handler of form F in class C, as the generic entry pointer. The static_cast checks
// the handler's arguments and that C derives from the class of the form.
#define AFX_MSG_PMF(Base, Type, fn) \
  AfxPmfCast<AFX_PMSG>(static_cast<AfxPmf<Base, Type>>(&ThisClass::fn))

// ---- Commands and control notifications ----

#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), AfxSig_vv, AFX_MSG_PMF(CCmdTarget, void(), memberFxn)},
#define ON_COMMAND_EX(id, memberFxn) \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), AfxSig_bw, AFX_MSG_PMF(CCmdTarget, BOOL(UINT), memberFxn)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast), AfxSig_vw_id, AFX_MSG_PMF(CCmdTarget, void(UINT), memberFxn)},
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id), AfxSig_cmdui, AFX_MSG_PMF(CCmdTarget, void(CCmdUI*), memberFxn)},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast), AfxSig_cmdui, AFX_MSG_PMF(CCmdTarget, void(CCmdUI*), memberFxn)},
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
  {WM_COMMAND, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id), AfxSig_vv, AFX_MSG_PMF(CCmdTarget, void(), memberFxn)},
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn) \
  {WM_COMMAND, (UINT)(wNotifyCode), (UINT)(id), (UINT)(idLast), AfxSig_vw_id, AFX_MSG_PMF(CCmdTarget, void(UINT), memberFxn)},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(LBN_SELCANCEL, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)

// ---- User-defined messages ----

#define ON_MESSAGE(message, memberFxn) \
  {(UINT)(message), 0, 0, 0, AfxSig_lwl, AFX_MSG_PMF(CWnd, LRESULT(WPARAM, LPARAM), memberFxn)},
// nMessageVariable is a UINT holding a number from RegisterWindowMessage; the entry
// keeps its address and compares the value at dispatch.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
  {0xC000, 0, 0, 0, AfxSig_lwl, AFX_MSG_PMF(CWnd, LRESULT(WPARAM, LPARAM), memberFxn), &(nMessageVariable)},

// ---- Window messages (the handler names are fixed) ----

#define AFX_ON_WM(msg, sig, Type, fn) \
  {msg, 0, 0, 0, sig, AFX_MSG_PMF(CWnd, Type, fn)},

#define ON_WM_CREATE() AFX_ON_WM(WM_CREATE, AfxSig_is, int(LPCREATESTRUCT), OnCreate)
#define ON_WM_DESTROY() AFX_ON_WM(WM_DESTROY, AfxSig_vv, void(), OnDestroy)
#define ON_WM_NCDESTROY() AFX_ON_WM(WM_NCDESTROY, AfxSig_vv, void(), OnNcDestroy)
#define ON_WM_CLOSE() AFX_ON_WM(WM_CLOSE, AfxSig_vv, void(), OnClose)
#define ON_WM_PAINT() AFX_ON_WM(WM_PAINT, AfxSig_vv, void(), OnPaint)
#define ON_WM_SIZE() AFX_ON_WM(WM_SIZE, AfxSig_vwii, void(UINT, int, int), OnSize)
#define ON_WM_MOVE() AFX_ON_WM(WM_MOVE, AfxSig_vii, void(int, int), OnMove)
#define ON_WM_TIMER() AFX_ON_WM(WM_TIMER, AfxSig_vw, void(UINT), OnTimer)
#define ON_WM_MENUSELECT() AFX_ON_WM(WM_MENUSELECT, AfxSig_vwwh, void(UINT, UINT, HMENU), OnMenuSelect)
#define ON_WM_WININICHANGE() AFX_ON_WM(WM_WININICHANGE, AfxSig_vs, void(LPCSTR), OnWinIniChange)
#define ON_WM_SETFOCUS() AFX_ON_WM(WM_SETFOCUS, AfxSig_vW, void(CWnd*), OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_ON_WM(WM_KILLFOCUS, AfxSig_vW, void(CWnd*), OnKillFocus)
#define ON_WM_ERASEBKGND() AFX_ON_WM(WM_ERASEBKGND, AfxSig_bD, BOOL(CDC*), OnEraseBkgnd)
#define ON_WM_DRAWITEM() AFX_ON_WM(WM_DRAWITEM, AfxSig_vOWNER, void(int, LPDRAWITEMSTRUCT), OnDrawItem)
#define ON_WM_MEASUREITEM() AFX_ON_WM(WM_MEASUREITEM, AfxSig_vMEASURE, void(int, LPMEASUREITEMSTRUCT), OnMeasureItem)
#define ON_WM_INITMENUPOPUP() AFX_ON_WM(WM_INITMENUPOPUP, AfxSig_vMwb, void(CMenu*, UINT, BOOL), OnInitMenuPopup)
#define ON_WM_INITMENU() AFX_ON_WM(WM_INITMENU, AfxSig_vh, void(HMENU), OnInitMenu)
#define ON_WM_SYSCOMMAND() AFX_ON_WM(WM_SYSCOMMAND, AfxSig_vwl, void(UINT, LPARAM), OnSysCommand)
#define ON_WM_HSCROLL() AFX_ON_WM(WM_HSCROLL, AfxSig_vwwW, void(UINT, UINT, CScrollBar*), OnHScroll)
#define ON_WM_VSCROLL() AFX_ON_WM(WM_VSCROLL, AfxSig_vwwW, void(UINT, UINT, CScrollBar*), OnVScroll)
#define ON_WM_CHAR() AFX_ON_WM(WM_CHAR, AfxSig_vwww, void(UINT, UINT, UINT), OnChar)
#define ON_WM_KEYDOWN() AFX_ON_WM(WM_KEYDOWN, AfxSig_vwww, void(UINT, UINT, UINT), OnKeyDown)
#define ON_WM_KEYUP() AFX_ON_WM(WM_KEYUP, AfxSig_vwww, void(UINT, UINT, UINT), OnKeyUp)
#define ON_WM_SETCURSOR() AFX_ON_WM(WM_SETCURSOR, AfxSig_bWww, BOOL(CWnd*, UINT, UINT), OnSetCursor)
#define ON_WM_MDIACTIVATE() AFX_ON_WM(WM_MDIACTIVATE, AfxSig_vbWW, void(BOOL, CWnd*, CWnd*), OnMDIActivate)
#define ON_WM_ACTIVATE() AFX_ON_WM(WM_ACTIVATE, AfxSig_vwWb, void(UINT, CWnd*, BOOL), OnActivate)
#define ON_WM_CTLCOLOR() AFX_ON_WM(WM_CTLCOLOR, AfxSig_hDWw, HBRUSH(CDC*, CWnd*, UINT), OnCtlColor)
#define ON_WM_NCHITTEST() AFX_ON_WM(WM_NCHITTEST, AfxSig_wp, UINT(CPoint), OnNcHitTest)
#define ON_WM_SHOWWINDOW() AFX_ON_WM(WM_SHOWWINDOW, AfxSig_vbw, void(BOOL, UINT), OnShowWindow)
#define ON_WM_GETMINMAXINFO() AFX_ON_WM(WM_GETMINMAXINFO, AfxSig_vMINMAX, void(MINMAXINFO*), OnGetMinMaxInfo)
#define ON_WM_QUERYENDSESSION() AFX_ON_WM(WM_QUERYENDSESSION, AfxSig_bv_msg, BOOL(), OnQueryEndSession)
#define ON_WM_ENDSESSION() AFX_ON_WM(WM_ENDSESSION, AfxSig_vb, void(BOOL), OnEndSession)
#define ON_WM_ENABLE() AFX_ON_WM(WM_ENABLE, AfxSig_vb, void(BOOL), OnEnable)

#define ON_WM_LBUTTONDOWN() AFX_ON_WM(WM_LBUTTONDOWN, AfxSig_vwp, void(UINT, CPoint), OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_ON_WM(WM_LBUTTONUP, AfxSig_vwp, void(UINT, CPoint), OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_ON_WM(WM_LBUTTONDBLCLK, AfxSig_vwp, void(UINT, CPoint), OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_ON_WM(WM_RBUTTONDOWN, AfxSig_vwp, void(UINT, CPoint), OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_ON_WM(WM_RBUTTONUP, AfxSig_vwp, void(UINT, CPoint), OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_ON_WM(WM_RBUTTONDBLCLK, AfxSig_vwp, void(UINT, CPoint), OnRButtonDblClk)
#define ON_WM_MOUSEMOVE() AFX_ON_WM(WM_MOUSEMOVE, AfxSig_vwp, void(UINT, CPoint), OnMouseMove)
#define ON_WM_NCLBUTTONDOWN() AFX_ON_WM(WM_NCLBUTTONDOWN, AfxSig_vwp, void(UINT, CPoint), OnNcLButtonDown)
#define ON_WM_NCLBUTTONDBLCLK() AFX_ON_WM(WM_NCLBUTTONDBLCLK, AfxSig_vwp, void(UINT, CPoint), OnNcLButtonDblClk)

// The class library's own messages (numbers of the original).
#define WM_SIZEPARENT 0x0361
#define WM_SETMESSAGESTRING 0x0362
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_INITIALUPDATE 0x0364
#define WM_COMMANDHELP 0x0365
#define WM_HELPHITTEST 0x0366
#define WM_EXITHELPMODE 0x0367
