// The information dialogs' base and the two dialogs built on it here: Post Office
// Information (template 120: the latest PO record of a post office, its administrator and
// an editable comment) and Queue Information (template 118: the latest QUEUE record of one
// direction of a router connection).
//
// CInfoDialog places a column header directly above list 156, fills the header from the
// dialog's column table, shows the object's name in control 130, paints the dialog's icon
// over the hidden control 136, and makes Call/Detail button 128 the default button while
// exactly one line is selected and the list has the focus. Done (IDOK) first saves what
// the dialog lets the operator change; Cancel and closing never do.
//
// The dialogs are modal and live on their launcher's stack; the pointers they are given
// (cache entries, the record set's item) stay valid until the launcher closes its record
// set after the dialog has gone.
#pragma once

#include "afxwin.h"
#include "stats/dialogs/infolist.h"
#include "stats/items/tableitems.h"

class CStatDatabase;

// The statistics database the dialogs and their launchers work on: the application's, or
// the one set for tests (nullptr: the application's again). Null when there is none.
CStatDatabase* InfoStatDatabase();
void SetInfoStatDatabase(CStatDatabase* db);

// Where the information dialogs cascade from: (-1, -1) until one has been placed.
extern POINT InfoDialogCascadeOrigin;

// A node of a map as the dialogs and launchers read it.
struct MapNode {
  DWORD id = 0;    // the OBJECT table's object id
  CString name;
  WORD status = 0;  // 0 normal, 1 warning, 2 error
};

// Control ids shared by the information dialogs' templates.
enum : int {
  kIdDone = IDOK,
  kIdDetail = 128,
  kIdName = 130,
  kIdSecondName = 131,
  kIdFirstName = 133,
  kIdInfoTime = 134,
  kIdAdmin = 135,
  kIdIcon = 136,
  kIdStatusButton = 144,
  kIdRemoteName = 149,
  kIdHideRecord = 150,
  kIdHideAll = 151,
  kIdComment = 155,
  kIdList = 156,
  kIdFilter = 250,
};

class CInfoDialog : public CDialog {
 public:
  CInfoDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
  ~CInfoDialog() override;

  virtual const ColumnDef* GetColumns() = 0;
  virtual LPCSTR GetKindText() { return nullptr; }
  virtual CString GetObjectName() { return CString(); }
  virtual STATTIME GetInfoTime();  // the current time
  virtual WORD GetIconId() { return 0; }
  // Called when Done is pressed; nothing here.
  virtual void SaveChanges() {}
  // Makes button 128 the default while exactly one line is selected and the list has the
  // focus; gives the default back to Done otherwise.
  virtual void UpdateDetailButton();
  virtual CRecordListBox& GetList() = 0;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnPaint();
  void OnClose();

  CColumnHeader m_header;

 protected:
  // The one place an enable state changes: only when it differs.
  void EnableIfChanged(int id, BOOL enable);
  // Attaches list (subclassing control 156) with the dialog's column table and the record
  // its lines come from.
  void AttachList(CRecordListBox& list, void* record = nullptr);
  DECLARE_MESSAGE_MAP()
};

// An information dialog whose lines are item names and their values.
class CItemInfoDialog : public CInfoDialog {
 public:
  using CInfoDialog::CInfoDialog;
  const ColumnDef* GetColumns() override;
};

// The fifteen lines of a post office's latest PO record; line i shows entry i.
class CPOInfoList : public CRecordListBox {
 public:
  BOOL ShouldDrawItem(LPDRAWITEMSTRUCT) override { return TRUE; }
  void DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) override;
};

class CPOInfoDlg : public CItemInfoDialog {
 public:
  // object: the post office's entry of the object cache; item: its latest PO record.
  CPOInfoDlg(CWnd* parent, CObjectItem* object, CPOItem* item);

  LPCSTR GetKindText() override { return "Post Office"; }
  CString GetObjectName() override { return m_object->m_name; }
  STATTIME GetInfoTime() override { return m_item->m_opdate; }
  WORD GetIconId() override { return 102; }
  // Writes an edited comment to the object's cache entry and OBJECT row.
  void SaveChanges() override;
  CRecordListBox& GetList() override { return m_list; }
  BOOL OnInitDialog() override;

  static constexpr int kCommentLimit = 200;  // characters that can be typed

  CPOInfoList m_list;
  CObjectItem* m_object;
  CPOItem* m_item;
};

// The lines of a queue's latest QUEUE record: the entries that are shown, in order.
class CQueueInfoList : public CRecordListBox {
 public:
  BOOL ShouldDrawItem(LPDRAWITEMSTRUCT) override { return TRUE; }
  void DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) override;
  // The entry that line n shows; with -2 the number of lines shown.
  int VisibleItem(int n) const;

  STATTIME m_queueTime = 0;
};

class CQueueInfoDlg : public CItemInfoDialog {
 public:
  CQueueInfoDlg(CWnd* parent, const MapNode* source, const MapNode* destination, CQueueItem* item,
                STATTIME queueTime);

  const ColumnDef* GetColumns() override;
  CString GetObjectName() override { return m_source ? m_source->name : CString(); }
  CRecordListBox& GetList() override { return m_list; }
  BOOL OnInitDialog() override;

  CQueueInfoList m_list;
  const MapNode* m_source;
  const MapNode* m_destination;
  CQueueItem* m_item;
  STATTIME m_queueTime;
};

// Reports an exception that stopped an operation, then says that the operation could
// not be done (string 762).
void ReportOperationFailure(const CException& e);

// The label of an entry of the item/value lists, for labels that an entry table does not
// hold: text 160 ("???").
inline constexpr UINT kTextUnknown = 160;
