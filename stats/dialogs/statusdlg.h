// The Status dialogs: the alerts the notification rules wrote for one network object or
// one connection (the STATUS rows of its ids that are not hidden), newest first, with
// Hide Record and Hide All, and a button that shows the object's alert status as a picture
// and offers the three statuses in a pop-up menu of pictures. Done writes a status picked
// there; Cancel and closing write nothing.
//
// Five kinds differ only in caption and pictures: post office, mobile user, gateway
// queue and post-office queue (template 132), and connection (template 123).
#pragma once

#include <functional>
#include <memory>

#include "afxext.h"
#include "stats/db/statustable.h"
#include "stats/dialogs/infodlg.h"

// The lines of a Status dialog: one CAlertItem copy per line, owned by the list.
class CStatusList : public CItemListBox<CAlertItem, DBStatusFetchRecord> {
 public:
  // Lists the alerts of the ids that are not hidden. FALSE after reporting a failure; an
  // object without alerts gives an empty list (TRUE).
  BOOL Fill(DWORD firstId, DWORD secondId);
  // Hides the alerts of the selected lines (their exact rows) and removes the lines.
  void HideSelected();
  // After asking: hides every alert of the ids in the table, listed or not, and empties
  // the list. Cancelled, all lines stay selected.
  void HideAll();

  void DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) override;
  BOOL IsErrorItem(LPDRAWITEMSTRUCT lpDIS) override;
  BOOL IsWarningItem(LPDRAWITEMSTRUCT lpDIS) override;

 private:
  // The selected lines in ascending order; empty when they cannot be had.
  std::vector<int> SelectedLines();
  // Deletes the copies of the first count of lines (which are selected lines in ascending
  // order) and the lines themselves.
  void RemoveLines(const std::vector<int>& lines, size_t count);
};

// The pop-up menu of the status button: one picture per status.
class CStatusChoiceMenu : public CMenu {
 public:
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override;
};

// The status button. A left-button press opens the choice menu instead of pushing the
// button; the picture shows the status picked last.
class CStatusButton : public CBitmapButton {
 public:
  enum : UINT { kChoiceNormal = 32915, kChoiceWarning = 32916, kChoiceError = 32917 };

  // Gives control id of parent the caption, attaches to it (its normal picture is the
  // caption's bitmap with "U" added, and the button takes its size), keeps names and count.
  BOOL Setup(UINT id, CWnd* parent, const char* const* names, WORD count, LPCSTR caption);
  // Shows the picture of status (0 normal, 1 warning, 2 error).
  void SetStatus(WORD status);
  // The status of a choice command.
  void OnChoice(UINT command);
  void ShowChoiceMenu();
  virtual const char* const* GetBitmapNames() { return m_names; }
  virtual WORD GetBitmapCount() { return m_count; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  WORD m_status = 0;
  const char* const* m_names = nullptr;
  WORD m_count = 0;
};

class CStatusDlg : public CInfoDialog {
 public:
  // Called with the status after Done wrote a new one for the object or connection.
  using StatusWritten = std::function<void(WORD status)>;

  CStatusDlg(UINT templateId, CWnd* parent, DWORD firstId, DWORD secondId, LPCSTR name, WORD status);

  const ColumnDef* GetColumns() override;
  LPCSTR GetKindText() override { return "Post Office"; }
  CString GetObjectName() override { return m_name; }
  WORD GetIconId() override { return 129; }
  // Writes the status picked with the button when it differs from the one at the start.
  void SaveChanges() override;
  // Hide Record while a line is selected, Hide All while any is listed.
  void UpdateDetailButton() override;
  CRecordListBox& GetList() override { return m_list; }
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  virtual CString GetTitle() = 0;
  virtual const char* const* GetStatusBitmaps() = 0;
  virtual WORD GetStatusCount() { return 3; }
  virtual LPCSTR GetButtonName() = 0;

  void OnHideRecord();
  void OnHideAll();
  void OnSelectionChange() { UpdateDetailButton(); }
  void OnDestroy();

  CStatusList m_list;
  CStatusButton m_button;
  DWORD m_firstId;
  DWORD m_secondId;  // 0 for an object
  CString m_name;
  WORD m_status;           // at the start: 0 normal, 1 warning, 2 error
  StatusWritten m_written;  // may be empty

 protected:
  DECLARE_MESSAGE_MAP()
};

class CObjectStatusDlg : public CStatusDlg {
 public:
  CObjectStatusDlg(CWnd* parent, DWORD objectId, LPCSTR name, WORD status)
      : CStatusDlg(132, parent, objectId, 0, name, status) {}
};

// What tells the object kinds apart: the caption, the pictures of the three statuses and
// the name of the button's normal picture (the caption it is loaded by).
struct StatusLook {
  const char* title;
  const char* const bitmaps[3];  // normal, warning, error
  const char* buttonName;
};
extern const StatusLook kPOStatusLook, kMobileUserStatusLook, kGatewayQueueStatusLook, kPOQueueStatusLook,
    kConnStatusLook;

template <const StatusLook& look>
class CObjectStatusKind : public CObjectStatusDlg {
 public:
  using CObjectStatusDlg::CObjectStatusDlg;
  CString GetTitle() override { return look.title; }
  const char* const* GetStatusBitmaps() override { return look.bitmaps; }
  LPCSTR GetButtonName() override { return look.buttonName; }
};
using CPOStatusDlg = CObjectStatusKind<kPOStatusLook>;
using CMobileUserStatusDlg = CObjectStatusKind<kMobileUserStatusLook>;
using CGatewayQueueStatusDlg = CObjectStatusKind<kGatewayQueueStatusLook>;
using CPOQueueStatusDlg = CObjectStatusKind<kPOQueueStatusLook>;

class CConnStatusDlg : public CStatusDlg {
 public:
  CConnStatusDlg(CWnd* parent, DWORD firstId, DWORD secondId, LPCSTR firstName, LPCSTR secondName, WORD status);

  CString GetTitle() override { return kConnStatusLook.title; }
  const char* const* GetStatusBitmaps() override { return kConnStatusLook.bitmaps; }
  LPCSTR GetButtonName() override { return kConnStatusLook.buttonName; }
  BOOL OnInitDialog() override;

  CString m_secondName;
};
