// The KYV Information dialog (template 124): the directory-exchange messages addressed to
// one post office, one line per KYV record, newest message first, through a filter that is
// kept in TALWIEW.INI [Dialogs] LastKYVChoice; Hide Record and Hide All mark records hidden
// (they stay in the table), and hiding a message that never got its counterpart counts it
// at its post office as if it had. The KYV Message Detail dialog (template 134) shows one
// record as item/value lines.
#pragma once

#include <memory>

#include "stats/db/kyvtable.h"
#include "stats/dialogs/infodlg.h"

// The lines of the KYV Information dialog: one CKYVItem copy per line, owned by the list,
// read through the list's own KYV cursor.
class CKYVInfoList : public CItemListBox<CKYVItem, DBKYVFetchRecord> {
 public:
  enum Choice : WORD { kAll = 0, kUnapplied = 1, kErrorsWarnings = 2, kUnappliedErrorsWarnings = 3 };

  // Lists the records of the destination that the choice takes. FALSE (after telling the
  // user why) when the destination has none at all or reading failed.
  BOOL Fill(DWORD destId, WORD choice);
  // Writes the item's flags to its records (the records of its destination, message id
  // and origin). Failures are thrown.
  void HideLine(const CKYVItem& item);

  void DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) override;
  BOOL IsErrorItem(LPDRAWITEMSTRUCT lpDIS) override;
  BOOL IsWarningItem(LPDRAWITEMSTRUCT lpDIS) override;

  // TRUE when a record with these flags and figures is listed under the choice.
  // The cursor is made by the first fill and kept for the later ones.
  static BOOL Takes(const CKYVItem& kyv, WORD choice);
};

class CKYVInfoDlg : public CInfoDialog {
 public:
  CKYVInfoDlg(CWnd* parent, CObjectItem* object);

  const ColumnDef* GetColumns() override;
  LPCSTR GetKindText() override { return "Post Office"; }
  CString GetObjectName() override { return m_object->m_name; }
  WORD GetIconId() override { return 143; }
  // The default-button logic, then Hide Record (any line selected), Detail (exactly one)
  // and Hide All (any line listed).
  void UpdateDetailButton() override;
  CRecordListBox& GetList() override { return m_list; }
  BOOL OnInitDialog() override;

  void Refill();
  void DeleteItems();
  void OnDetail();
  void OnHideRecord();
  void OnHideAll();
  void OnFilterChange();
  void OnSelectionChange() { UpdateDetailButton(); }
  void OnListFocusLost() { CInfoDialog::UpdateDetailButton(); }
  void OnDestroy();

  static constexpr WORD kChoices = 4;

  CKYVInfoList m_list;
  CComboBox m_filter;
  WORD m_choice = 0;
  CObjectItem* m_object;  // the post office's cache entry; read only while the dialog starts
  // The post office's id, kept from the start: the cache entry goes when a failure closes
  // the statistics tables while the dialog is open.
  DWORD m_objectId;

 protected:
  DECLARE_MESSAGE_MAP()
};

// The detail lines of one KYV record; a line's entry is found by its index.
class CKYVDetailList : public CRecordListBox {
 public:
  BOOL ShouldDrawItem(LPDRAWITEMSTRUCT) override { return m_record != nullptr; }
  void DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) override;
  // The entry of line n and the line's position within it (for the entries that take one
  // line per set bit: which set bit). With -2 the number of lines.
  int VisibleItem(int n, int* subLine = nullptr) const;

  const CKYVItem* Item() const { return static_cast<const CKYVItem*>(m_record); }
};

class CKYVDetailDlg : public CItemInfoDialog {
 public:
  CKYVDetailDlg(CWnd* parent, CKYVItem* item);

  const ColumnDef* GetColumns() override;
  CRecordListBox& GetList() override { return m_list; }
  BOOL OnInitDialog() override;

  CKYVDetailList m_list;
  CKYVItem* m_item;
};

// The text of a KYV operation type: the first of its bits 1, 2, 4, 8, 16 that is set gives
// "Update", "Synch", "BBoard Synch", "Information", "Test Synch"; no bit "???".
UINT KYVTypeTextId(DWORD optype);
