// CWnd: the handle map, the window procedure, message dispatch and the window calls.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "afxwin.h"
#include "handlemap.h"

// Binds window handles to CWnd objects and turns window messages into member calls. CreateEx parks
// the object in t_pWndInit, and AfxWndProc attaches it at the first message; a control with a
// foreign procedure is subclassed afterwards. From then on AfxWndProc looks up the permanent
// object, AfxCallWndProc records the message and catches exceptions, and WindowProc tries OnWndMsg
// before DefWindowProc. The recorded message is what Default resends, so default handlers need no
// arguments. After WM_NCDESTROY the object is detached and PostNcDestroy runs, which may delete
// it.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const char AFX_WND[] = "AfxWnd";
const char AFX_WNDFRAMEORVIEW[] = "AfxFrameOrView";
const char AFX_WNDMDIFRAME[] = "AfxMDIFrame";

namespace {

CHandleMap<HWND, CWnd>& WndMap() {
  // The callback clears an object's m_hWnd; with that null, ~CWnd leaves the window alone.
  static CHandleMap<HWND, CWnd> map([](CWnd* p) { p->m_hWnd = nullptr; });
  return map;
}

// The object whose window CreateEx is making: the first message of the new window
// attaches it.
thread_local CWnd* t_pWndInit = nullptr;

// The message being handled, for Default().
struct LastMessage {
  HWND hWnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Kept per thread, since each thread handles messages of its own windows.
thread_local LastMessage t_lastSent = {nullptr, 0, 0, 0};

void RegisterOwnClass(LPCSTR name, UINT style, LPCSTR cursor, int bkColor) {
  WNDCLASS wc{};
  // A class already registered under this name is left as it is.
  if (GetClassInfo(AfxGetInstanceHandle(), name, &wc)) return;
  wc.style = style;
  wc.lpfnWndProc = &CWnd::AfxWndProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = cursor ? LoadCursor(nullptr, cursor) : nullptr;
  // Windows accepts a system colour index plus one in place of a brush; the one keeps index 0
  // apart from a null brush. COLOR_WINDOW, index 5, is stored as 6, and -1 gives no brush, so the
  // background is not erased by default.
  wc.hbrBackground = bkColor >= 0 ? reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(bkColor + 1)) : nullptr;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

void RegisterLibraryClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterOwnClass(AFX_WND, CS_DBLCLKS, IDC_ARROW, -1);
  RegisterOwnClass(AFX_WNDFRAMEORVIEW, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, IDC_ARROW, COLOR_WINDOW);
  RegisterOwnClass(AFX_WNDMDIFRAME, CS_DBLCLKS, IDC_ARROW, COLOR_APPWORKSPACE);
}

}  // namespace

// Builds the class name from the arguments, so equal arguments share one class: style 8 with three
// null handles gives "Afx:8:0:0:0". The returned string belongs to the static list and must not be
// freed.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  // Each name has its own allocation, so pointers handed out earlier stay valid when the vector
  // grows.
  static std::vector<std::unique_ptr<char[]>> names;
  // The longest name is 4 + 8 + 3 + 3 * 16 = 63 characters with 64-bit handles, which fits with
  // its terminator.
  char buf[80];
  std::snprintf(buf, sizeof buf, "Afx:%x:%zx:%zx:%zx", nClassStyle, reinterpret_cast<uintptr_t>(hCursor),
                reinterpret_cast<uintptr_t>(hbrBackground), reinterpret_cast<uintptr_t>(hIcon));
  for (auto& n : names)
    if (std::strcmp(n.get(), buf) == 0) return n.get();
  WNDCLASS wc{};
  wc.style = nClassStyle;
  wc.lpfnWndProc = &CWnd::AfxWndProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hIcon = hIcon;
  wc.hCursor = hCursor;
  wc.hbrBackground = hbrBackground;
  auto name = std::make_unique<char[]>(std::strlen(buf) + 1);
  std::strcpy(name.get(), buf);
  wc.lpszClassName = name.get();
  if (!RegisterClass(&wc)) AfxThrowResourceException();
  // Stored only after registration succeeded; otherwise a later call would find the name and
  // return a class that does not exist.
  names.push_back(std::move(name));
  return names.back().get();
}

// ---- Handle map ----

CWnd* CWnd::FromHandle(HWND hWnd) {
  // The lambda makes a plain CWnd, whatever the window's class, and sets m_hWnd directly instead
  // of calling Attach, which would make it permanent. Such wrappers are dropped by DeleteTempMap,
  // so callers should not store the pointer.
  return WndMap().FromHandle(hWnd, [](HWND h) {
    auto* p = new CWnd;
    p->m_hWnd = h;
    return p;
  });
}

// Finds only attached objects and never creates one, which suits message dispatch and ownership
// tests.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) { return hWnd ? WndMap().LookupPermanent(hWnd) : nullptr; }

void CWnd::DeleteTempMap() { WndMap().DeleteTemp(); }

BOOL CWnd::Attach(HWND hWndNew) {
  if (hWndNew == nullptr) return FALSE;
  m_hWnd = hWndNew;
  WndMap().SetPermanent(hWndNew, this);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  // The map entry goes only if it is this object's own; a temporary wrapper must not unhook the
  // window's real object.
  if (h != nullptr && WndMap().LookupPermanent(h) == this) WndMap().RemovePermanent(h);
  m_hWnd = nullptr;
  return h;
}

// Attaches before swapping the procedure, so that AfxWndProc finds the object from its first
// message on.
BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!Attach(hWnd)) return FALSE;
  auto old = reinterpret_cast<WNDPROC>(::SetWindowLong(hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // When the window already uses AfxWndProc, keeping it as m_pfnSuper would make DefWindowProc
  // call back into this object without end.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  HWND hWndControl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
  return hWndControl != nullptr && SubclassWindow(hWndControl);
}

HWND CWnd::UnsubclassWindow() {
  // The old procedure goes back before Detach, which clears the m_hWnd needed here. The window
  // itself lives on.
  if (m_pfnSuper != nullptr) ::SetWindowLong(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

CWnd::~CWnd() {
  if (m_hWnd != nullptr && WndMap().LookupPermanent(m_hWnd) == this) {
    // The object goes first: the window must not call it any more.
    HWND h = m_hWnd;
    // Once detached, messages sent during the destruction find no object in AfxWndProc and go to
    // the system default.
    Detach();
    ::DestroyWindow(h);
  }
}

// ---- Creation ----

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void* pContext) {
  // Converts corners to a size, so (10, 20, 110, 70) becomes 100 by 50. For a child window the
  // menu argument carries the control id.
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top,
                  pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr,
                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(nID)), pContext);
}

// Gathers the arguments in a CREATESTRUCT so that PreCreateWindow can change or refuse them before
// the window exists. On FALSE the object has been through PostNcDestroy and may be deleted, so the
// caller must not use it.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam) {
  RegisterLibraryClasses();
  CREATESTRUCT cs{};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = lpParam;
  if (!PreCreateWindow(cs)) {
    // No window was made, so no WM_NCDESTROY will come to release the object.
    PostNcDestroy();
    return FALSE;
  }
  // A class that neither the caller nor PreCreateWindow chose (views and frames choose
  // theirs there).
  if (cs.lpszClass == nullptr) cs.lpszClass = AFX_WND;
  HWND hWnd = CreateWithInit(this, [&] {
    return ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                            cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  });
  return hWnd != nullptr;
}

// Runs the creation call with pWnd waiting in t_pWndInit. If pWnd still waits afterwards, no
// message reached AfxWndProc: either creation failed early, or the window has another procedure
// and needs subclassing.
HWND CWnd::CreateWithInit(CWnd* pWnd, const std::function<HWND()>& create) {
  // Creations can nest, for instance when OnCreate makes child windows, so the outer value is put
  // back afterwards.
  CWnd* pOldInit = t_pWndInit;
  t_pWndInit = pWnd;
  HWND hWnd = create();
  BOOL bPending = (t_pWndInit == pWnd);
  t_pWndInit = pOldInit;
  if (hWnd == nullptr) {
    // Refused before its first message: no WM_NCDESTROY will clean up the object, so it
    // is done here. (A window refused later got its WM_NCDESTROY already.)
    if (bPending) pWnd->PostNcDestroy();
    return nullptr;
  }
  // A window of a class whose procedure is not ours (a control) is subclassed now.
  if (bPending) pWnd->SubclassWindow(hWnd);
  return hWnd;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  (void)cs;
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// ---- The window procedure ----

LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // An attached object wins; the waiting object is taken only for a handle the map does not know.
  CWnd* pWnd = FromHandlePermanent(hWnd);
  if (pWnd == nullptr && t_pWndInit != nullptr) {
    pWnd = t_pWndInit;
    // Cleared before any handler runs, so a child window created by that handler cannot be bound
    // to the parent's object.
    t_pWndInit = nullptr;
    pWnd->Attach(hWnd);
  }
  if (pWnd == nullptr) return ::DefWindowProc(hWnd, message, wParam, lParam);
  return AfxCallWndProc(pWnd, hWnd, message, wParam, lParam);
}

// Runs one message through the object. SendMessageToDescendants also enters here, so the
// bookkeeping and cleanup do not depend on AfxWndProc.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Handlers may send further messages that come back through here. Restoring the outer message
  // afterwards lets its handler still call Default correctly.
  LastMessage saved = t_lastSent;
  t_lastSent = {hWnd, message, wParam, lParam};
  LRESULT lResult = 0;
  try {
    lResult = pWnd->WindowProc(message, wParam, lParam);
  } catch (CException& e) {
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    CWinApp* pApp = AfxGetApp();
    // The exception ends here, so it does not unwind through the system's calling code; the
    // application chooses the result.
    lResult = pApp ? pApp->ProcessWndProcException(&e, &msg) : 0;
  }
  t_lastSent = saved;
  // The handler may already have detached or deleted the object. Comparing the pointer with the
  // map's entry settles that before pWnd is dereferenced.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd) {
    // The window is gone: the object lets go of it and may delete itself. The end of
    // the main window is the end of the program's loop.
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == pWnd) {
      ::PostQuitMessage(0);
      // Cleared before PostNcDestroy, which could leave the application pointing at a deleted
      // object.
      pApp->m_pMainWnd = nullptr;
    }
    // Forgets the old control procedure, so an object that survives can be given a new window.
    pWnd->m_pfnSuper = nullptr;
    pWnd->Detach();
    pWnd->PostNcDestroy();
  }
  return lResult;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT lResult = 0;
  if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
  return lResult;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed control falls back to its original procedure, which holds its real behaviour; the
  // system default alone would not draw or edit.
  if (m_pfnSuper != nullptr) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Returns one buffer per thread that the next call overwrites, so copy it to keep it. The time and
// cursor position stay zero because they are not recorded.
const MSG* CWnd::GetCurrentMessage() {
  static thread_local MSG msg;
  msg = MSG{};
  msg.hwnd = t_lastSent.hWnd;
  msg.message = t_lastSent.message;
  msg.wParam = t_lastSent.wParam;
  msg.lParam = t_lastSent.lParam;
  return &msg;
}

// Resends the parameters as they arrived; changes a handler made to its own arguments have no
// effect. Use it only while a message is being handled.
LRESULT CWnd::Default() {
  return DefWindowProc(t_lastSent.message, t_lastSent.wParam, t_lastSent.lParam);
}

namespace {

// Restores the handler's real signature from the generic pointer in the message map. The type must
// match the entry's nSig, or the call passes wrong arguments.
template <class F>
AfxPmf<CWnd, F> As(AFX_PMSG pfn) {
  return AfxPmfCast<AfxPmf<CWnd, F>>(pfn);
}

CPoint PointOf(LPARAM lParam) {
  // The casts to SHORT keep the sign: 0xFFF6 becomes -10 instead of 65526, as happens when a
  // captured mouse moves left of the window.
  return CPoint(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
}

}  // namespace

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Commands skip the message search and go through OnCommand, which routes them by id. An
  // unhandled one returns FALSE and so reaches DefWindowProc.
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *pResult = 1;
      return TRUE;
    }
    return FALSE;
  }
  const AFX_MSGMAP_ENTRY* e = CCmdTarget::FindMessageEntry(GetMessageMap(), message, 0, 0);
  if (e == nullptr) return FALSE;

  LRESULT r = 0;
  // The signature code selects how wParam and lParam are unpacked. A new code needs a case here
  // that agrees with its map macro; an unknown code counts as unhandled. Handlers without a result
  // leave r at 0.
  switch (e->nSig) {
    case AfxSig_vv:
      (this->*As<void()>(e->pfn))();
      break;
    case AfxSig_vw:
      (this->*As<void(UINT)>(e->pfn))(static_cast<UINT>(wParam));
      break;
    case AfxSig_lwl:
      r = (this->*As<LRESULT(WPARAM, LPARAM)>(e->pfn))(wParam, lParam);
      break;
    case AfxSig_is:
      r = (this->*As<int(LPCREATESTRUCT)>(e->pfn))(reinterpret_cast<LPCREATESTRUCT>(lParam));
      break;
    case AfxSig_vwii:
      (this->*As<void(UINT, int, int)>(e->pfn))(static_cast<UINT>(wParam), static_cast<SHORT>(LOWORD(lParam)),
                                              static_cast<SHORT>(HIWORD(lParam)));
      break;
    case AfxSig_vii:
      (this->*As<void(int, int)>(e->pfn))(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      break;
    case AfxSig_vwp:
      (this->*As<void(UINT, CPoint)>(e->pfn))(static_cast<UINT>(wParam), PointOf(lParam));
      break;
    case AfxSig_vwwh:
      (this->*As<void(UINT, UINT, HMENU)>(e->pfn))(static_cast<UINT>(wParam), LOWORD(lParam),
                                                 WinHmenu(HIWORD(lParam)));
      break;
    case AfxSig_vs:
      (this->*As<void(LPCSTR)>(e->pfn))(reinterpret_cast<LPCSTR>(lParam));
      break;
    case AfxSig_vW:
      (this->*As<void(CWnd*)>(e->pfn))(FromHandle(reinterpret_cast<HWND>(wParam)));
      // FromHandle may supply a temporary wrapper, meant for use during the handler only.
      break;
    case AfxSig_bD:
      r = (this->*As<BOOL(CDC*)>(e->pfn))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
      break;
    case AfxSig_vOWNER:
      (this->*As<void(int, LPDRAWITEMSTRUCT)>(e->pfn))(static_cast<int>(wParam),
                                                     reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
      // The handler returns nothing, but the sender expects TRUE for a processed owner-draw
      // message.
      r = TRUE;
      break;
    case AfxSig_vMEASURE:
      (this->*As<void(int, LPMEASUREITEMSTRUCT)>(e->pfn))(static_cast<int>(wParam),
                                                        reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
      r = TRUE;
      break;
    case AfxSig_vMwb:
      (this->*As<void(CMenu*, UINT, BOOL)>(e->pfn))(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)),
                                                  LOWORD(lParam), HIWORD(lParam));
      break;
    case AfxSig_vh:
      (this->*As<void(HMENU)>(e->pfn))(reinterpret_cast<HMENU>(wParam));
      break;
    case AfxSig_vwl:
      (this->*As<void(UINT, LPARAM)>(e->pfn))(static_cast<UINT>(wParam), lParam);
      break;
    case AfxSig_vwwW:
      (this->*As<void(UINT, UINT, CScrollBar*)>(e->pfn))(
          static_cast<UINT>(wParam), LOWORD(lParam),
          reinterpret_cast<CScrollBar*>(FromHandle(WinHwnd(HIWORD(lParam)))));
      break;
    case AfxSig_vwww:
      (this->*As<void(UINT, UINT, UINT)>(e->pfn))(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      break;
    case AfxSig_bWww:
      r = (this->*As<BOOL(CWnd*, UINT, UINT)>(e->pfn))(FromHandle(reinterpret_cast<HWND>(wParam)),
                                                     LOWORD(lParam), HIWORD(lParam));
      break;
    case AfxSig_vbWW:
      (this->*As<void(BOOL, CWnd*, CWnd*)>(e->pfn))(static_cast<BOOL>(wParam),
                                                  FromHandle(WinHwnd(LOWORD(lParam))),
                                                  FromHandle(WinHwnd(HIWORD(lParam))));
      break;
    case AfxSig_vwWb:
      (this->*As<void(UINT, CWnd*, BOOL)>(e->pfn))(static_cast<UINT>(wParam),
                                                 FromHandle(WinHwnd(LOWORD(lParam))), HIWORD(lParam));
      break;
    case AfxSig_hDWw:
      // The brush itself is the message result, so it goes back as an LRESULT.
      r = reinterpret_cast<LRESULT>((this->*As<HBRUSH(CDC*, CWnd*, UINT)>(e->pfn))(
          CDC::FromHandle(reinterpret_cast<HDC>(wParam)), FromHandle(WinHwnd(LOWORD(lParam))), HIWORD(lParam)));
      break;
    case AfxSig_wp:
      r = (this->*As<UINT(CPoint)>(e->pfn))(PointOf(lParam));
      break;
    case AfxSig_vbw:
      (this->*As<void(BOOL, UINT)>(e->pfn))(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
      break;
    case AfxSig_vMINMAX:
      (this->*As<void(MINMAXINFO*)>(e->pfn))(reinterpret_cast<MINMAXINFO*>(lParam));
      break;
    case AfxSig_bv_msg:
      r = (this->*As<BOOL()>(e->pfn))();
      break;
    case AfxSig_vb:
      (this->*As<void(BOOL)>(e->pfn))(static_cast<BOOL>(wParam));
      break;
    default:
      return FALSE;
  }
  *pResult = r;
  return TRUE;
}

// Splits the packed message: the id is in wParam, the control in the low word of lParam and its
// notification code in the high word. Without a control the command comes from a menu or
// accelerator.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT nID = static_cast<UINT>(LOWORD(wParam));
  HWND hWndCtrl = WinHwnd(LOWORD(lParam));
  int nCode = HIWORD(lParam);
  if (hWndCtrl == nullptr) {
    // A menu or accelerator command: refuse it when its item has become disabled.
    CCmdUI state;
    state.m_nID = nID;
    // Only the enabled state is recorded; the other setters do nothing, so asking changes no
    // visible menu or button.
    class CTestCmdUI : public CCmdUI {
     public:
      BOOL m_bEnabled = TRUE;
      void Enable(BOOL bOn) override { m_bEnabled = bOn; m_bEnableChanged = TRUE; }
      void SetCheck(int) override {}
      void SetRadio(BOOL) override {}
      void SetText(LPCSTR) override {}
    } test;
    test.m_nID = nID;
    // Sends the update request along the route the command itself would take. If nothing answers,
    // m_bEnabled stays TRUE and the command goes ahead.
    OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &test, nullptr);
    // TRUE means handled, so a disabled command is swallowed here.
    if (!test.m_bEnabled) return TRUE;
    // Menu and accelerator commands are dispatched under the same code, whatever the high word
    // held.
    nCode = CN_COMMAND;
  } else if (nID == 0) {
    return FALSE;
  }
  return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CWnd::PreTranslateMessage(MSG* pMsg) {
  (void)pMsg;
  return FALSE;
}

// Called on the child for messages its parent received. An override returns TRUE to claim the
// message and may set the result through pResult.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  (void)message;
  (void)wParam;
  (void)lParam;
  (void)pResult;
  return FALSE;
}

BOOL CWnd::ReflectChildNotify(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Only a permanent object can have an override worth asking; without one the parent carries on
  // with its default.
  CWnd* pChild = FromHandlePermanent(hWndChild);
  return pChild != nullptr && pChild->OnChildNotify(message, wParam, lParam, pResult);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
  SendToDescendants(m_hWnd, message, wParam, lParam, bDeep, bOnlyPerm);
}

void CWnd::SendToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                             BOOL bOnlyPerm) {
  for (HWND hChild = ::GetTopWindow(hWnd); hChild != nullptr; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
    if (bOnlyPerm) {
      // Calls the object directly, bypassing the window's installed procedure. Children without an
      // object get nothing, yet their own children are still visited when bDeep is set.
      if (CWnd* pWnd = FromHandlePermanent(hChild)) AfxCallWndProc(pWnd, hChild, message, wParam, lParam);
    } else {
      ::SendMessage(hChild, message, wParam, lParam);
    }
    // Handling the message may have destroyed the child, so it is checked before descending.
    if (bDeep && ::IsWindow(hChild)) SendToDescendants(hChild, message, wParam, lParam, bDeep, bOnlyPerm);
  }
}

// Lets the command handlers of pTarget set the state of each direct child control, reusing one
// CCmdUI. bDisable is worked out afresh per control, so an exempt radio button does not affect the
// next push button.
void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  CCmdUI state;
  for (HWND hCtrl = ::GetTopWindow(m_hWnd); hCtrl != nullptr; hCtrl = ::GetWindow(hCtrl, GW_HWNDNEXT)) {
    state.m_nID = static_cast<UINT>(::GetDlgCtrlID(hCtrl));
    state.m_pOther = FromHandle(hCtrl);
    // Only controls whose ids are commands take part (not statics, not IDOK...).
    if (state.m_nID < 0x8000 || state.m_nID >= 0xF000) continue;
    // Buttons that are not push buttons are never disabled for lack of a handler.
    BOOL bDisable = bDisableIfNoHndler;
    if (bDisable && (::SendMessage(hCtrl, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) {
      // The low four bits of the style hold the button kind.
      UINT style = static_cast<UINT>(::GetWindowLong(hCtrl, GWL_STYLE)) & 0x0F;
      if (style != BS_PUSHBUTTON && style != BS_DEFPUSHBUTTON) bDisable = FALSE;
    }
    state.DoUpdate(pTarget, bDisable);
  }
}

// ---- Dialog items, text, geometry ----

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  // Emptied first, so a missing control yields an empty string and length 0 instead of old text.
  rString.Empty();
  HWND h = ::GetDlgItem(m_hWnd, nID);
  if (h == nullptr) return 0;
  FromHandle(h)->GetWindowText(rString);
  return rString.GetLength();
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const {
  return FromHandle(::GetNextDlgTabItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious) const {
  return FromHandle(::GetNextDlgGroupItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
}

void CWnd::GetWindowText(CString& rString) const {
  // The length excludes the terminator, hence n + 1 below. ReleaseBuffer then measures the text
  // actually copied, which may be shorter than announced.
  int n = ::GetWindowTextLength(m_hWnd);
  LPSTR buf = rString.GetBuffer(n);
  ::GetWindowText(m_hWnd, buf, n + 1);
  rString.ReleaseBuffer();
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
  // Only the handle is passed, so the font must outlive its use by the window. A null font selects
  // the system font.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

// Treats the rectangle as two points, left/top and right/bottom, and converts each in place.
void CWnd::ClientToScreen(LPRECT lpRect) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

// The four constants are recognised by address and stand for special z-order positions; any other
// window contributes its handle.
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  HWND after;
  if (pWndInsertAfter == &wndTop) after = HWND_TOP;
  else if (pWndInsertAfter == &wndBottom) after = HWND_BOTTOM;
  else if (pWndInsertAfter == &wndTopMost) after = HWND_TOPMOST;
  else if (pWndInsertAfter == &wndNoTopMost) after = HWND_NOTOPMOST;
  else after = pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr;
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}

// These objects serve only as markers for SetWindowPos and have no windows behind them.
const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

// Grows a client rectangle in place to the outer window size for the current styles; FALSE means
// no menu bar is counted.
void CWnd::CalcWindowRect(LPRECT lpClientRect) {
  ::AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, GetExStyle());
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  CRect rcDlg;
  GetWindowRect(&rcDlg);
  CRect rcCenter;
  HWND hOwner = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
  // With no owner or a minimized one there is nothing useful to centre on, so the screen is used.
  if (hOwner == nullptr || ::IsIconic(hOwner)) {
    rcCenter.SetRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  } else {
    ::GetWindowRect(hOwner, &rcCenter);
  }
  // Centre minus half the size: an owner from 100 to 500 and a dialog 200 wide give 300 - 100 =
  // 200.
  int x = (rcCenter.left + rcCenter.right) / 2 - rcDlg.Width() / 2;
  int y = (rcCenter.top + rcCenter.bottom) / 2 - rcDlg.Height() / 2;
  // Child windows are positioned in their parent's client coordinates, while the values so far are
  // screen coordinates.
  if (GetStyle() & WS_CHILD) {
    CPoint p(x, y);
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x;
    y = p.y;
  }
  SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  DWORD dwStyle = GetStyle();
  // Removal comes first, so a bit in both masks ends up set: style 5, removing 1 and adding 2,
  // gives 6.
  DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
  if (dwStyle == dwNewStyle) return FALSE;
  ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(dwNewStyle));
  // Extra flags such as SWP_FRAMECHANGED make the new style visible; they are ignored when the
  // style did not change, since the method has returned by then.
  if (nFlags != 0)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

// Starts at the parent, so a frame never finds itself, and passes over windows that have no
// permanent object.
CFrameWnd* CWnd::GetParentFrame() const {
  for (HWND h = ::GetParent(m_hWnd); h != nullptr; h = ::GetParent(h)) {
    CWnd* p = FromHandlePermanent(h);
    if (p != nullptr && p->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(p);
  }
  return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
  HWND h = m_hWnd;
  while (::GetWindowLong(h, GWL_STYLE) & WS_CHILD) {
    HWND parent = ::GetParent(h);
    if (parent == nullptr) break;
    h = parent;
  }
  return FromHandle(h);
}

// Unlike GetParentFrame, it counts this window when it is a frame, then climbs to the outermost
// one.
CFrameWnd* CWnd::GetTopLevelFrame() const {
  CFrameWnd* pFrame = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? const_cast<CFrameWnd*>(static_cast<const CFrameWnd*>(this))
                                                          : GetParentFrame();
  while (pFrame != nullptr) {
    CFrameWnd* pNext = pFrame->GetParentFrame();
    if (pNext == nullptr) break;
    pFrame = pNext;
  }
  return pFrame;
}

CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const { return GetDescendantWindow(m_hWnd, nID, bOnlyPerm); }

// Tries the direct children by id first, then searches each child's subtree in z-order. With
// bOnlyPerm, a match without a permanent object does not end the search.
CWnd* CWnd::GetDescendantWindow(HWND hWnd, int nID, BOOL bOnlyPerm) {
  HWND hChild = ::GetDlgItem(hWnd, nID);
  if (hChild != nullptr) {
    if (::GetTopWindow(hChild) != nullptr) {
      // A child with children of its own may hide a deeper match; it still wins here.
    }
    CWnd* p = bOnlyPerm ? FromHandlePermanent(hChild) : FromHandle(hChild);
    if (p != nullptr) return p;
  }
  for (hChild = ::GetTopWindow(hWnd); hChild != nullptr; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
    if (CWnd* p = GetDescendantWindow(hChild, nID, bOnlyPerm)) return p;
  }
  return nullptr;
}

// ---- Painting ----

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
// Every DC from GetDC or GetWindowDC must come back through here; wrapping the handle does not
// release it.
int CWnd::ReleaseDC(CDC* pDC) { return ::ReleaseDC(m_hWnd, pDC->m_hDC); }
CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint) { return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint)); }
void CWnd::EndPaint(LPPAINTSTRUCT lpPaint) { ::EndPaint(m_hWnd, lpPaint); }

CScrollBar* CWnd::GetScrollBarCtrl(int nBar) const {
  (void)nBar;
  return nullptr;
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  // Without a caption Windows would title the box "Error".
  if (lpszCaption == nullptr) lpszCaption = AfxGetAppName();
  return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

// ---- Default handlers ----

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
  ON_WM_CTLCOLOR()
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// The plain handlers from here on ignore their parameters and resend the recorded message, so an
// override can call its base version to get the system's behaviour.
void CWnd::OnDestroy() { Default(); }
// The object is not released here but in AfxCallWndProc once this handler has returned, so the
// members stay usable throughout.
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
void CWnd::OnWinIniChange(LPCSTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnInitMenu(HMENU) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnMDIActivate(BOOL, CWnd*, CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
UINT CWnd::OnNcHitTest(CPoint) { return static_cast<UINT>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
void CWnd::OnEndSession(BOOL) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }

// Owner-drawn menus go to their permanent CMenu; owner-drawn controls to their own object.
void CWnd::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
  (void)nIDCtl;
  if (lpDrawItemStruct->CtlType == ODT_MENU) {
    // For menus the hwndItem field carries the menu handle, hence the cast.
    CMenu* pMenu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem));
    if (pMenu != nullptr) {
      pMenu->DrawItem(lpDrawItemStruct);
      return;
    }
  } else {
    LRESULT r = 0;
    // The control draws itself if its object claims the message; otherwise Default below takes
    // over.
    if (ReflectChildNotify(lpDrawItemStruct->hwndItem, WM_DRAWITEM, static_cast<WPARAM>(nIDCtl),
                           reinterpret_cast<LPARAM>(lpDrawItemStruct), &r))
      return;
  }
  Default();
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  if (lpMeasureItemStruct->CtlType == ODT_MENU) {
    // The item's menu is not named in the message: ask every permanent menu object that
    // holds the item.
    if (CMenu* pMenu = CMenu::FindOwnerOfItem(lpMeasureItemStruct->itemID)) {
      pMenu->MeasureItem(lpMeasureItemStruct);
      return;
    }
  } else {
    // The message names the control only by id, so its window is looked up. A control that
    // CreateWithInit has yet to subclass has no object, and a request sent that early goes to
    // Default.
    HWND hCtrl = ::GetDlgItem(m_hWnd, nIDCtl);
    LRESULT r = 0;
    if (hCtrl != nullptr && ReflectChildNotify(hCtrl, WM_MEASUREITEM, static_cast<WPARAM>(nIDCtl),
                                               reinterpret_cast<LPARAM>(lpMeasureItemStruct), &r))
      return;
  }
  Default();
}

HBRUSH CWnd::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  (void)pDC;
  LRESULT r = 0;
  // Skips the reflection when the colour request concerns this window itself, and repacks the
  // handle and control type as they came in the message. The brush of a child that claims it wins
  // over the default one.
  if (pWnd != nullptr && pWnd->m_hWnd != m_hWnd &&
      ReflectChildNotify(pWnd->m_hWnd, WM_CTLCOLOR, reinterpret_cast<WPARAM>(pDC->m_hDC),
                         MAKELPARAM(WinHandleWord(pWnd->m_hWnd), nCtlColor), &r))
    return reinterpret_cast<HBRUSH>(r);
  return reinterpret_cast<HBRUSH>(Default());
}
