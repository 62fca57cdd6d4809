// The Connection List dialog (template 121): every CONN record of one ordered post-office
// pair, newest first, one line per record with its dates, its number of calls and its most
// important warning or error, error lines red and warning lines olive; and the Connection
// Detail dialog (template 133) of one record: every figure as item/value lines, figures
// that are 0 left out, one line per error or warning bit, and "Total ..." labels when the
// record sums several calls.
#pragma once

#include <memory>

#include "stats/db/conntable.h"
#include "stats/dialogs/infodlg.h"

// A copy of one CONN record: the connection item and what the row adds to it.
class CConnRecordItem : public CConnItem {
 public:
  CConnRecordItem() = default;
  explicit CConnRecordItem(const ConnMerge& record)
      : CConnItem(record.item), m_numRecords(record.numRecords), m_endDate(record.endDate) {}

  DWORD m_numRecords = 1;  // NUMRECORDS: the calls this row sums
  STATTIME m_endDate = 0;  // ENDDATE/ENDTIME: the start of the last of them
};

// The lines of the Connection List: one CConnRecordItem per line, owned by the list.
class CConnList : public CItemListBox<CConnRecordItem, DBConnFetchRecord> {
 public:
  // Reads the records of the pair into the list, newest first. FALSE (after telling the
  // user why) when there is none or reading failed; lines added before a failure stay.
  BOOL Fill(DWORD localId, DWORD remoteId);

  void DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) override;
  // Any unsent, unreceived or connection error.
  BOOL IsErrorItem(LPDRAWITEMSTRUCT lpDIS) override;
  // Any sent or received message warning.
  BOOL IsWarningItem(LPDRAWITEMSTRUCT lpDIS) override;

  // The description's text: the first of the sent and received warnings, the unsent and
  // unreceived errors and the connection error that is set (by its lowest bit); 0 none.
  static UINT DescriptionId(const CConnItem& conn);
};

class CConnListDlg : public CInfoDialog {
 public:
  CConnListDlg(CWnd* parent, DWORD localId, DWORD remoteId, LPCSTR localName, LPCSTR remoteName);

  const ColumnDef* GetColumns() override;
  CString GetObjectName() override { return m_localName; }
  WORD GetIconId() override { return 147; }
  // The default-button logic, then Call Detail enabled exactly while a line is current.
  void UpdateDetailButton() override;
  CRecordListBox& GetList() override { return m_list; }
  BOOL OnInitDialog() override;

  void OnCallDetail();
  void OnSelectionChange() { UpdateDetailButton(); }
  void OnListFocus() { CInfoDialog::UpdateDetailButton(); }
  void OnDestroy();

  CConnList m_list;
  DWORD m_localId, m_remoteId;
  CString m_localName, m_remoteName;

 protected:
  DECLARE_MESSAGE_MAP()
};

class CConnDetailList : public CRecordListBox {
 public:
  BOOL ShouldDrawItem(LPDRAWITEMSTRUCT) override { return m_record != nullptr; }
  void DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) override;
  // The entry that line n shows and, for the entries that take one line per set bit of
  // their mask, the position of the line among them (0 for the first). With -2 the number
  // of lines.
  int VisibleItem(int n, int* position = nullptr) const;
  // The label of an entry, with the "Total ..." texts for a record that sums calls.
  UINT GetLabelId(UINT label) const;

  const CConnRecordItem* Item() const { return static_cast<const CConnRecordItem*>(m_record); }
};

class CConnDetailDlg : public CItemInfoDialog {
 public:
  CConnDetailDlg(CWnd* parent, CConnRecordItem* item);

  const ColumnDef* GetColumns() override;
  CString GetObjectName() override { return m_item->m_local; }
  STATTIME GetInfoTime() override { return m_item->m_opdate; }
  CRecordListBox& GetList() override { return m_list; }
  BOOL OnInitDialog() override;

  CConnDetailList m_list;
  CConnRecordItem* m_item;
};
