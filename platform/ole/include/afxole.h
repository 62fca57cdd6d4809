// OLE drag and drop inside the program, with the class library's classes.
//
// A drag starts with COleDataSource::DoDragDrop: the drop source first waits until the
// mouse leaves the start rectangle (or the drag delay passes); then a modal loop follows
// the mouse, asks the registered drop target under it (COleDropTarget, registered for a
// window) what effect a drop would have, and lets the drop source decide when the drag
// ends (button released: drop; Escape: cancel). Timers and painting go on during the
// loop; mouse and key input belong to the drag. Near the border of a view the target
// scrolls the view (auto-scroll). Only drags of this program exist: there is no
// exchange with other programs.
#pragma once

#include <vector>

#include "afxwin.h"

typedef LONG SCODE;
typedef LONG HRESULT;
typedef UINT CLIPFORMAT;

#ifndef S_OK
#define S_OK ((SCODE)0)
#endif
#define DRAGDROP_S_DROP ((SCODE)0x00040100L)
#define DRAGDROP_S_CANCEL ((SCODE)0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS ((SCODE)0x00040102L)

// Starts and ends OLE for the program; AfxOleInit answers FALSE when it cannot start.
BOOL AfxOleInit();
void AfxOleTerm(BOOL bJustRevoke = FALSE);
// Tests: makes the next AfxOleInit fail.
void AfxOleFailNextInit();

class COleDataSource;

// The data of a drag as its receiver sees it.
class COleDataObject {
 public:
  COleDataObject() = default;
  // Binds to a data source (the drag's); bAutoRelease is kept for the interface.
  void Attach(COleDataSource* pSource, BOOL bAutoRelease = TRUE);
  COleDataSource* Detach();
  void Release() { m_pSource = nullptr; }
  // Binds to the clipboard's contents.
  BOOL AttachClipboard();

  BOOL IsDataAvailable(CLIPFORMAT cfFormat) const;
  // A copy of the data in a new global block, owned by the caller; nullptr when absent.
  HGLOBAL GetGlobalData(CLIPFORMAT cfFormat) const;

 private:
  COleDataSource* m_pSource = nullptr;
  BOOL m_bClipboard = FALSE;
};

class COleDropSource : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropSource)
 public:
  COleDropSource();

  // S_OK to go on, DRAGDROP_S_DROP or DRAGDROP_S_CANCEL to end. The default drops when
  // the left button is up and cancels on Escape.
  virtual SCODE QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState);
  // The feedback for an effect: DRAGDROP_S_USEDEFAULTCURSORS lets the drag set its
  // cursor; S_OK means the source took care of it.
  virtual SCODE GiveFeedback(DROPEFFECT dropEffect);
  // TRUE when the drag really starts: the mouse left m_rectStartDrag (screen
  // coordinates) or was held for the drag delay; FALSE when a button or Escape ended it.
  virtual BOOL OnBeginDrag(CWnd* pWnd);

  CRect m_rectStartDrag;
  BOOL m_bDragStarted = FALSE;
  static UINT nDragMinDist;  // half the start rectangle when none is given
  static UINT nDragDelay;    // milliseconds
};

class COleDataSource : public CCmdTarget {
  DECLARE_DYNAMIC(COleDataSource)
 public:
  COleDataSource() = default;
  ~COleDataSource() override;

  // Offers a global block in cfFormat; the source owns it from now on.
  void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal);
  void Empty();
  // Runs the drag; answers the effect of the drop, DROPEFFECT_NONE when cancelled.
  DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                        LPCRECT lpRectStartDrag = nullptr, COleDropSource* pDropSource = nullptr);

  HGLOBAL FindGlobal(CLIPFORMAT cfFormat) const;

 private:
  struct Entry {
    CLIPFORMAT format;
    HGLOBAL hGlobal;
  };
  std::vector<Entry> m_entries;
};

class COleDropTarget : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropTarget)
 public:
  COleDropTarget() = default;
  ~COleDropTarget() override;  // revokes

  // Makes pWnd accept drops through this target; FALSE when it already has one.
  BOOL Register(CWnd* pWnd);
  void Revoke();

  // The notifications, with the point in pWnd's client coordinates. The defaults pass
  // them to the window when it is a CView.
  virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  virtual void OnDragLeave(CWnd* pWnd);
  virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);
  // Scrolls a view when the point rests within nScrollInset of its border; answers the
  // effect with DROPEFFECT_SCROLL while it scrolls, DROPEFFECT_NONE otherwise.
  virtual DROPEFFECT OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point);

  static int nScrollInset;      // pixels
  static UINT nScrollDelay;     // milliseconds before the first step
  static UINT nScrollInterval;  // milliseconds between steps

  CWnd* m_pWnd = nullptr;

  // The target registered for hWnd or its nearest ancestor; nullptr when none.
  static COleDropTarget* FromWindow(HWND hWnd);

 private:
  friend class COleDataSource;
  UINT m_nTimerID = 0xFFFF;  // the scroll codes being applied (LOBYTE x, HIBYTE y)
  DWORD m_dwLastTick = 0;
  UINT m_nScrollDelayNow = 0;
  COleDataObject* m_pDataNow = nullptr;
};
