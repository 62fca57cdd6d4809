// OLE start and drag and drop within the program.
#include <cstring>
#include <unordered_map>

#include "afxole.h"

// Runs a drag as a modal message loop inside the call that starts it, and hands the data over as
// global memory blocks. DoDragDrop first lets the drop source decide whether a drag begins, then
// passes mouse moves and timer ticks to DragState::Track, which finds the target under the mouse
// and stores its answer; the drop later uses that stored answer. Targets are found through one map
// keyed by window handle, so a window must be registered before a drag can reach it. A target
// forwards to its CView, or scrolls that view near the border.
IMPLEMENT_DYNAMIC(COleDropSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

namespace {

int g_nOleInit = 0;
bool g_bFailNextInit = false;

// The map is built on first use, so it exists even for a target registered while other globals are
// still being initialized.
std::unordered_map<HWND, COleDropTarget*>& Targets() {
  static std::unordered_map<HWND, COleDropTarget*> targets;
  return targets;
}

// A timer of the drag loop, so that targets are asked again while the mouse rests
// (auto-scroll needs it).
const UINT kDragTimerId = 0xDD01;
const UINT kDragTimerMs = 50;

CPoint ClientPoint(CWnd* pWnd, POINT screen) {
  CPoint pt(screen);
  pWnd->ScreenToClient(&pt);
  return pt;
}

// Buttons come from the caller, which has them from the message; Ctrl and Shift are read here,
// where a negative GetKeyState means the key is down. Old MK_CONTROL and MK_SHIFT bits in the
// argument are masked off, so an earlier state can be passed in again.
DWORD KeyStateNow(DWORD buttons) {
  DWORD state = buttons & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
  if (::GetKeyState(VK_CONTROL) < 0) state |= MK_CONTROL;
  if (::GetKeyState(VK_SHIFT) < 0) state |= MK_SHIFT;
  return state;
}

}  // namespace

BOOL AfxOleInit() {
  // The failure is used up by one call; the next AfxOleInit succeeds again.
  if (g_bFailNextInit) {
    g_bFailNextInit = false;
    return FALSE;
  }
  ++g_nOleInit;
  return TRUE;
}

void AfxOleTerm(BOOL) {
  if (g_nOleInit > 0) --g_nOleInit;
}

void AfxOleFailNextInit() { g_bFailNextInit = true; }

// ---- Data ----

COleDataSource::~COleDataSource() { Empty(); }

// Keeps one entry per format: a second block for the same format replaces the first, which is
// freed here because the source owns it.
void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal) {
  for (Entry& e : m_entries) {
    if (e.format == cfFormat) {
      ::GlobalFree(e.hGlobal);
      e.hGlobal = hGlobal;
      return;
    }
  }
  m_entries.push_back({cfFormat, hGlobal});
}

void COleDataSource::Empty() {
  for (Entry& e : m_entries) ::GlobalFree(e.hGlobal);
  m_entries.clear();
}

// The handle stays owned by the source, so callers must not free it; GetGlobalData gives receivers
// a copy instead.
HGLOBAL COleDataSource::FindGlobal(CLIPFORMAT cfFormat) const {
  for (const Entry& e : m_entries)
    if (e.format == cfFormat) return e.hGlobal;
  return nullptr;
}

// Only the pointer is kept, so the source must outlive its use here. Clearing the clipboard flag
// matters because the queries test that flag first.
void COleDataObject::Attach(COleDataSource* pSource, BOOL) {
  m_pSource = pSource;
  m_bClipboard = FALSE;
}

COleDataSource* COleDataObject::Detach() {
  COleDataSource* p = m_pSource;
  m_pSource = nullptr;
  return p;
}

BOOL COleDataObject::AttachClipboard() {
  m_pSource = nullptr;
  m_bClipboard = TRUE;
  return TRUE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat) const {
  if (m_bClipboard) return ::IsClipboardFormatAvailable(cfFormat);
  return m_pSource != nullptr && m_pSource->FindGlobal(cfFormat) != nullptr;
}

namespace {
HGLOBAL CopyGlobal(HGLOBAL hSrc) {
  // A format that is absent arrives here as null and leaves as null, so GetGlobalData needs no
  // test of its own.
  if (hSrc == nullptr) return nullptr;
  DWORD n = ::GlobalSize(hSrc);
  HGLOBAL hDst = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
  if (hDst == nullptr) return nullptr;
  void* d = ::GlobalLock(hDst);
  const void* s = ::GlobalLock(hSrc);
  std::memcpy(d, s, n);
  ::GlobalUnlock(hSrc);
  ::GlobalUnlock(hDst);
  return hDst;
}
}  // namespace

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat) const {
  if (m_bClipboard) {
    if (!::OpenClipboard(nullptr)) return nullptr;
    // The copy is made while the clipboard is open, because the handle it returns belongs to the
    // clipboard and not to the caller.
    HGLOBAL h = CopyGlobal(::GetClipboardData(cfFormat));
    ::CloseClipboard();
    return h;
  }
  return m_pSource ? CopyGlobal(m_pSource->FindGlobal(cfFormat)) : nullptr;
}

// ---- The drop source ----

UINT COleDropSource::nDragMinDist = 2;
UINT COleDropSource::nDragDelay = 200;

COleDropSource::COleDropSource() = default;

SCODE COleDropSource::QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState) {
  // Escape is tested first, so it cancels even when the left button is already up.
  if (bEscapePressed) return DRAGDROP_S_CANCEL;
  if (!(dwKeyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
  return S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// Polls for input instead of blocking, so that the delay can run out while the mouse rests. The
// window holds the capture meanwhile, to get moves outside its own area; losing it ends the wait
// with FALSE.
BOOL COleDropSource::OnBeginDrag(CWnd* pWnd) {
  m_bDragStarted = FALSE;
  DWORD dwStart = ::GetTickCount();
  HWND hWnd = pWnd ? pWnd->m_hWnd : nullptr;
  if (hWnd != nullptr) ::SetCapture(hWnd);
  while (!m_bDragStarted) {
    if (hWnd != nullptr && ::GetCapture() != hWnd) break;  // someone took the mouse
    MSG msg;
    // Only mouse and key messages are taken out; all others stay queued until the drag loop or the
    // program's own loop gets them.
    if (::PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE) ||
        ::PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
      // Any button, and Escape, end the wait without a drag.
      if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP || msg.message == WM_LBUTTONDOWN ||
          msg.message == WM_RBUTTONDOWN)
        break;
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
      if (msg.message == WM_MOUSEMOVE) m_bDragStarted = !m_rectStartDrag.PtInRect(msg.pt);
      // Pending input is used up before the delay is looked at, so a waiting button release wins
      // over an expired delay.
      continue;
    }
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms. With a delay of 200 the drag starts at 201 ms or later.
    if (::GetTickCount() - dwStart > nDragDelay) {
      m_bDragStarted = TRUE;
      break;
    }
    ::WinWait(1);
  }
  if (hWnd != nullptr && ::GetCapture() == hWnd) ::ReleaseCapture();
  return m_bDragStarted;
}

// ---- The drag loop ----

namespace {

// One drag: the target under the mouse and what it answered.
struct DragState {
  COleDataObject data;
  DWORD dwAllowed;
  COleDropTarget* pTarget = nullptr;
  DROPEFFECT effect = DROPEFFECT_NONE;
  DWORD dwKeyState = MK_LBUTTON;
  CPoint ptScreen;

  // Asks the target under the point (entering and leaving targets on the way).
  void Track(COleDropSource* pSource) {
    // The lookup is repeated on each call, since the window under a resting point can change too.
    COleDropTarget* pNew = COleDropTarget::FromWindow(::WindowFromPoint(ptScreen));
    if (pNew != pTarget) {
      // The old target is told to leave before the new one is entered. A newly entered target gets
      // OnDragOver or OnDragScroll from the next call on.
      if (pTarget != nullptr) pTarget->OnDragLeave(pTarget->m_pWnd);
      pTarget = pNew;
      effect = DROPEFFECT_NONE;
      if (pTarget != nullptr)
        effect = pTarget->OnDragEnter(pTarget->m_pWnd, &data, dwKeyState, ClientPoint(pTarget->m_pWnd, ptScreen));
    } else if (pTarget != nullptr) {
      CPoint pt = ClientPoint(pTarget->m_pWnd, ptScreen);
      effect = pTarget->OnDragScroll(pTarget->m_pWnd, dwKeyState, pt);
      // While the target scrolls, its answer stands and OnDragOver is not called.
      if (!(effect & DROPEFFECT_SCROLL)) effect = pTarget->OnDragOver(pTarget->m_pWnd, &data, dwKeyState, pt);
    }
    // Effects the source did not allow are removed, but the scroll flag is kept. If only COPY is
    // allowed and the target answers SCROLL with MOVE, just SCROLL remains, and a drop there
    // counts as NONE.
    effect &= (dwAllowed | DROPEFFECT_SCROLL);
    if (pSource->GiveFeedback(effect) == DRAGDROP_S_USEDEFAULTCURSORS)
      ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  }
};

}  // namespace

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT lpRectStartDrag, COleDropSource* pDropSource) {
  COleDropSource defaultSource;
  if (pDropSource == nullptr) pDropSource = &defaultSource;
  POINT ptCursor{0, 0};
  ::GetCursorPos(&ptCursor);
  if (lpRectStartDrag != nullptr) {
    pDropSource->m_rectStartDrag = *lpRectStartDrag;
  } else {
    int d = static_cast<int>(COleDropSource::nDragMinDist);
    // PtInRect leaves out the right and bottom edges, hence the + 1: with d = 2 and the cursor at
    // x = 100 the rectangle runs from 98 to 103, so 98 to 102 are inside, two pixels each way.
    pDropSource->m_rectStartDrag.SetRect(ptCursor.x - d, ptCursor.y - d, ptCursor.x + d + 1, ptCursor.y + d + 1);
  }
  CWnd* pWnd = AfxGetMainWnd();
  // A window that already holds the capture is preferred to the main window for the wait and the
  // loop.
  if (CWnd* pCapture = CWnd::GetCapture()) pWnd = pCapture;
  if (!pDropSource->OnBeginDrag(pWnd)) return DROPEFFECT_NONE;

  DragState drag;
  drag.data.Attach(this);
  drag.dwAllowed = dwEffects;
  ::GetCursorPos(&ptCursor);
  drag.ptScreen = ptCursor;
  // The left button is taken as down at the start; without that bit the default QueryContinueDrag
  // would drop at once.
  drag.dwKeyState = KeyStateNow(MK_LBUTTON);

  HWND hWndLoop = pWnd ? pWnd->m_hWnd : nullptr;
  if (hWndLoop != nullptr) ::SetCapture(hWndLoop);
  UINT_PTR timer = hWndLoop ? ::SetTimer(hWndLoop, kDragTimerId, kDragTimerMs, nullptr) : 0;
  // Asks once before the loop, so a button released without a further move still finds its target
  // and effect.
  drag.Track(pDropSource);

  BOOL bEscape = FALSE;
  DROPEFFECT result = DROPEFFECT_NONE;
  for (;;) {
    // Asked before each wait for a message, so the key state or Escape set by the previous message
    // takes effect here.
    SCODE sc = pDropSource->QueryContinueDrag(bEscape, drag.dwKeyState);
    if (sc == DRAGDROP_S_DROP) {
      if (drag.pTarget != nullptr) {
        // The scroll flag is no drop effect: SCROLL with MOVE is dropped as MOVE. With nothing
        // left the target gets OnDragLeave instead, and a refused OnDrop leaves the result at
        // NONE.
        DROPEFFECT effect = drag.effect & ~DROPEFFECT_SCROLL;
        CWnd* pTargetWnd = drag.pTarget->m_pWnd;
        if (effect != DROPEFFECT_NONE &&
            drag.pTarget->OnDrop(pTargetWnd, &drag.data, effect, ClientPoint(pTargetWnd, drag.ptScreen)))
          result = effect;
        else if (effect == DROPEFFECT_NONE)
          drag.pTarget->OnDragLeave(pTargetWnd);
      }
      break;
    }
    if (sc == DRAGDROP_S_CANCEL) {
      if (drag.pTarget != nullptr) drag.pTarget->OnDragLeave(drag.pTarget->m_pWnd);
      break;
    }
    MSG msg;
    if (!::GetMessage(&msg, nullptr, 0, 0)) {
      // The program is ending: the drag is cancelled and the quit comes back for the loop.
      if (drag.pTarget != nullptr) drag.pTarget->OnDragLeave(drag.pTarget->m_pWnd);
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      // The point is updated for button messages as well, so a drop uses the release position,
      // though the effect is the one from the last Track.
      drag.ptScreen = msg.pt;
      DWORD buttons = static_cast<DWORD>(msg.wParam);
      if (msg.message == WM_LBUTTONUP) buttons &= ~MK_LBUTTON;
      drag.dwKeyState = KeyStateNow(buttons);
      if (msg.message == WM_MOUSEMOVE) drag.Track(pDropSource);
    } else if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) bEscape = TRUE;
      // Only the state changes here; the target sees a newly pressed Ctrl or Shift at the next
      // move or timer tick.
      drag.dwKeyState = KeyStateNow(drag.dwKeyState);
    } else if (msg.message == WM_TIMER && msg.hwnd == hWndLoop && msg.wParam == kDragTimerId) {
      drag.Track(pDropSource);
    } else {
      ::DispatchMessage(&msg);  // timers and painting go on
    }
  }
  if (timer != 0) ::KillTimer(hWndLoop, kDragTimerId);
  // The capture is given up only if it is still ours; a drop handler may have let another window
  // take it.
  if (hWndLoop != nullptr && ::GetCapture() == hWndLoop) ::ReleaseCapture();
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return result;
}

// ---- The drop target ----

int COleDropTarget::nScrollInset = 11;
UINT COleDropTarget::nScrollDelay = 50;
UINT COleDropTarget::nScrollInterval = 50;

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* pWnd) {
  if (pWnd == nullptr || pWnd->m_hWnd == nullptr) return FALSE;
  auto& targets = Targets();
  if (targets.count(pWnd->m_hWnd)) return FALSE;
  targets[pWnd->m_hWnd] = this;
  m_pWnd = pWnd;
  return TRUE;
}

// The map is keyed by window, so all of it is searched for this target; erase returns the next
// valid iterator, which is why the loop steps only in the other case.
void COleDropTarget::Revoke() {
  auto& targets = Targets();
  for (auto it = targets.begin(); it != targets.end();) {
    if (it->second == this) it = targets.erase(it);
    else ++it;
  }
  m_pWnd = nullptr;
}

COleDropTarget* COleDropTarget::FromWindow(HWND hWnd) {
  auto& targets = Targets();
  // Climbing the parents lets a child window without its own target, such as a control in a view,
  // use that of its parent.
  for (; hWnd != nullptr; hWnd = ::GetParent(hWnd)) {
    auto it = targets.find(hWnd);
    if (it != targets.end()) return it->second;
  }
  return nullptr;
}

namespace {
// The runtime class is checked before the cast; for other windows the null result makes the
// default notifications answer NONE or FALSE.
CView* AsView(CWnd* pWnd) {
  return pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CView)) ? static_cast<CView*>(pWnd) : nullptr;
}
}  // namespace

DROPEFFECT COleDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
  // Remembered because OnDragScroll gets no data object but must repeat the enter when scrolling
  // stops.
  m_pDataNow = pDataObject;
  CView* pView = AsView(pWnd);
  return pView ? pView->OnDragEnter(pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
  CView* pView = AsView(pWnd);
  return pView ? pView->OnDragOver(pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd* pWnd) {
  m_nTimerID = 0xFFFF;
  if (CView* pView = AsView(pWnd)) pView->OnDragLeave();
}

BOOL COleDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) {
  m_nTimerID = 0xFFFF;
  CView* pView = AsView(pWnd);
  return pView ? pView->OnDrop(pDataObject, dropEffect, point) : FALSE;
}

DROPEFFECT COleDropTarget::OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point) {
  CView* pView = AsView(pWnd);
  if (pView == nullptr) return DROPEFFECT_NONE;
  CRect rectClient;
  pWnd->GetClientRect(&rectClient);
  CRect rect = rectClient;
  // Negative amounts shrink the rectangle. A 200 by 100 client area with inset 11 leaves 11,11 to
  // 189,89; the band between the two is the scroll zone.
  rect.InflateRect(-nScrollInset, -nScrollInset);
  UINT nTimerID = 0xFFFF;
  if (rectClient.PtInRect(point) && !rect.PtInRect(point)) {
    BYTE x = 0xFF, y = 0xFF;
    if (point.x < rect.left) x = SB_LINEUP;
    else if (point.x >= rect.right) x = SB_LINEDOWN;
    if (point.y < rect.top) y = SB_LINEUP;
    else if (point.y >= rect.bottom) y = SB_LINEDOWN;
    // 0xFF in a byte means no scrolling on that axis. At (5, 50) in that 200 by 100 area x is
    // SB_LINEUP (0) and y stays 0xFF, giving 0xFF00; 0xFFFF means neither axis.
    nTimerID = MAKEWORD(x, y);
    if (!pView->OnScroll(nTimerID, 0, FALSE)) nTimerID = 0xFFFF;  // nothing to scroll there
  }
  if (nTimerID == 0xFFFF) {
    if (m_nTimerID != 0xFFFF) {
      // Back from scrolling: the view sees the drag enter again.
      m_nTimerID = 0xFFFF;
      if (m_pDataNow != nullptr) OnDragEnter(pWnd, m_pDataNow, dwKeyState, point);
    }
    // NONE lacks the scroll flag, so Track goes on to OnDragOver, which supplies the real effect.
    return DROPEFFECT_NONE;
  }
  DWORD dwTick = ::GetTickCount();
  // Entering the zone or changing direction restarts the wait with nScrollDelay; after the first
  // step nScrollInterval applies. The drag timer's ticks bring the calls that let the wait run out
  // while the mouse rests.
  if (nTimerID != m_nTimerID) {
    m_dwLastTick = dwTick;
    m_nScrollDelayNow = nScrollDelay;
  }
  if (dwTick - m_dwLastTick >= m_nScrollDelayNow) {
    pView->OnScroll(nTimerID, 0, TRUE);
    m_dwLastTick = dwTick;
    m_nScrollDelayNow = nScrollInterval;
  }
  if (m_nTimerID == 0xFFFF) OnDragLeave(pWnd);  // into scrolling: the view sees the drag leave
  // Must follow the OnDragLeave call, which resets this field to 0xFFFF; set earlier, the code
  // would be lost and each call would look like a new start.
  m_nTimerID = nTimerID;
  // The view is not asked while scrolling, so the keys choose the effect: Ctrl with Shift links,
  // Ctrl alone copies, anything else moves.
  if ((dwKeyState & (MK_CONTROL | MK_SHIFT)) == (MK_CONTROL | MK_SHIFT)) return DROPEFFECT_SCROLL | DROPEFFECT_LINK;
  if (dwKeyState & MK_CONTROL) return DROPEFFECT_SCROLL | DROPEFFECT_COPY;
  return DROPEFFECT_SCROLL | DROPEFFECT_MOVE;
}
