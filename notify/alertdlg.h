// The alert box: a small modeless window that shows one alert until the operator closes
// it. Any number can be open; each new one is placed one step (two borders and a caption)
// below and to the right of the last one placed, and one that would leave the screen
// starts again at the top-left corner.
#pragma once

#include "afxwin.h"
#include "notify/alertitem.h"

class CAlertDlg : public CDialog {
 public:
  enum : WORD { kOneObject = 0, kConnection = 1, kQueue = 2 };  // what the alert is about

  // Opens a box with a copy of alert. The box deletes itself when its window goes; when
  // the window cannot be made, that is logged and nullptr returned.
  static CAlertDlg* Open(const CAlertItem& alert, WORD kind);

  // Boxes open now, and where the last one was placed ((-1, -1): none since all closed).
  static WORD GetOpenCount();
  static POINT GetLastPosition();

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnPaint();
  // Moves the box one step on from the last one placed and remembers where it went.
  void PlaceCascaded();

 protected:
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  CAlertDlg(const CAlertItem& alert, WORD kind);

  CAlertItem m_alert;
  WORD m_kind;
  BOOL m_bCounted = FALSE;     // counted among the open boxes
  BOOL m_bSelfDelete = FALSE;  // the window owns the object (set once it was created)
  BOOL m_bGone = FALSE;        // the window was destroyed while being created
};
