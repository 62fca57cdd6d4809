// The window of a map inside the main window. Closing it only minimises it; Delete Map
// closes it for good (after asking) and saves the maps. A click on its caption clears
// the map's alert.
//
// Record of the frame in the map file (the first part of its view's record):
//
//   the window placement record (20 bytes, mapfile.h) | BYTE 1 when it was the active
//   map window when the file was written, else 0
#pragma once

#include "afxwin.h"

class CVoskFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CVoskFrame)
 public:
  CVoskFrame() = default;

  // Writes or reads (and applies) the placement and the active byte.
  void Serialize(CArchive& ar) override;
  // The class library's close of this window (the document asks whether to delete the
  // map), then the maps are saved.
  void DeleteMap();
  // The menu switch of an activation is done after the activation's messages: the
  // arguments are kept and a message is posted to do it.
  void OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt) override;

  uint16_t m_wasActive = 0;  // the frame was the active map window when the file was written

 protected:
  void OnClose();
  void OnCloseCommand();
  void OnDeleteMap();
  void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
  void OnNcLButtonDown(UINT nHitTest, CPoint point);
  LRESULT OnDeferredMenuUpdate(WPARAM, LPARAM);

  // The kept arguments of the deferred menu update; the window by handle, as it may be
  // gone by the time the update runs.
  uint16_t m_menuActivate = 0;
  HWND m_hMenuActivateWnd = nullptr;
  HMENU m_hMenuAlt = nullptr;

  DECLARE_MESSAGE_MAP()
};

// The frame class of the map template: a map window with the program's help.
class CMDIHelpWnd : public CVoskFrame {
  DECLARE_DYNCREATE(CMDIHelpWnd)
 public:
  CMDIHelpWnd() = default;

 protected:
  // The help context: the one given, else 0x10000 + the last prompt id above 57345, else
  // the active view's answer, else 0x20002.
  LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

// Command ids of the map frames.
enum : UINT {
  ID_MAP_CLOSE = 32943,
  ID_MAP_DELETE_MAP = 32912,
};
