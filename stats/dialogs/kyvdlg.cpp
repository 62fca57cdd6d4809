// KYV Information and KYV Message Detail.
#include "stats/dialogs/kyvdlg.h"

#include <new>
#include <vector>

#include "monitor/statuslog.h"
#include "stats/db/statdb.h"
#include "stats/items/itemfigures.h"

namespace {

enum : UINT {
  kTextSent = 227, kTextApplied = 228, kTextDatabaseOperation = 757,
  kTextUndetermined = 276, kTextPermissions = 663,
};

constexpr char kIni[] = "TALWIEW.INI";
constexpr char kSection[] = "Dialogs";
constexpr char kChoiceKey[] = "LastKYVChoice";

// The position of a text is its CKYVInfoList::Choice value, because the combo box index is used as
// the choice: index 2 is kErrorsWarnings. The combo box must therefore keep this order and not
// sort its texts.
const char* const kFilterTexts[CKYVInfoDlg::kChoices] = {
    "All messages", "Unapplied messages", "Error and Warning messages", "Unapplied, Error and Warning messages"};

const ColumnDef kInfoColumns[] = {{3, 35, 85},  {15, 235, 65},  {5, 37, 65},
                                  {12, 224, 60}, {13, 225, 185}, {14, 226, 200}, {0, 0, 0}};
const ColumnDef kDetailColumns[] = {{1, 6, 130}, {2, 7, 700}, {0, 0, 0}};

UINT ActionTextId(DWORD origin) { return origin == 1 ? kTextSent : origin == 2 ? kTextApplied : kTextUnknown; }

// The detail entries in their order, by their label.
constexpr int kDetailEntries = 19;
// Indexed by the kEntry values below, so the two lists must change together: kEntryDuration is 2
// and takes label 236. The ids do not rise evenly, so a label cannot be computed from its entry.
const UINT kDetailLabels[kDetailEntries] = {241, 240, 236, 242, 247, 248, 243, 244, 245, 246,
                                            249, 250, 251, 252, 253, 254, 255, 256, 257};
enum : int {
  kEntryMessageDate, kEntryOperationDate, kEntryDuration, kEntryMessageId, kEntryError, kEntryWarning,
  kEntryAction, kEntryOperationType, kEntryObjectType, kEntryPermissions, kEntrySentBy, kEntryReceivedBy,
  kEntrySubject, kEntryTotal, kEntryAdded, kEntryDeleted, kEntryChanged, kEntryUnchanged, kEntryDisallowed,
};

// The mask of an entry that takes one line per set bit, and the text of its bit 0.
DWORD MaskOf(const CKYVItem& k, int entry) {
  switch (entry) {
    case kEntryError: return k.m_operror;
    case kEntryWarning: return k.m_opalert;
    case kEntryOperationType: return k.m_optype;
    case kEntryObjectType: return k.m_objtype;
    default: return 0;
  }
}
UINT MaskTextBase(int entry) {
  switch (entry) {
    case kEntryError: return KYVErrorTextId(0);
    case kEntryWarning: return KYVWarningTextId(0);
    case kEntryOperationType: return 269;
    default: return 277;
  }
}

// The default is the disallowed count, so this may be asked only for the five entries from
// kEntryAdded on; LinesOf and CKYVDetailList::DrawCell keep to that.
DWORD EntryCount(const CKYVItem& k, int entry) {
  switch (entry) {
    case kEntryAdded: return k.m_objadd;
    case kEntryDeleted: return k.m_objdel;
    case kEntryChanged: return k.m_objchg;
    case kEntryUnchanged: return k.m_objunchg;
    default: return k.m_objdis;
  }
}

// An empty error, warning or operation type mask takes no line, while an empty object type keeps
// one, which DrawCell fills with the undetermined text. Zero counts are left out, except the
// total, which falls under the default. Ten entries have one line in every case, so with the
// object type a record shows at least 11 lines.
int LinesOf(const CKYVItem& k, int entry) {
  switch (entry) {
    case kEntryError:
    case kEntryWarning:
    case kEntryOperationType: return CountSetBits(MaskOf(k, entry));
    case kEntryObjectType: return k.m_objtype ? CountSetBits(k.m_objtype) : 1;
    case kEntryAdded:
    case kEntryDeleted:
    case kEntryChanged:
    case kEntryUnchanged:
    case kEntryDisallowed: return EntryCount(k, entry) != 0;
    default: return 1;
  }
}

// The whole-value propagation settings and their names.
const struct {
  // Compared with the whole of m_objperm, not tested as bits: a value that differs in a single bit
  // finds no name here and is drawn as permission marks instead.
  DWORD perm;
  UINT text;
} kPermissionNames[] = {{0x1F0C, 656}, {0xF1F0, 657}, {0x3500, 658}, {0xBDB9, 659}, {0xBDBB, 660}, {0xBD32, 661}};

}  // namespace

// The lowest set bit wins, and bits above the fifth are ignored: 6 (bits 1 and 2) gives 230, 32
// gives kTextUnknown. The detail list, by contrast, shows a line for each set bit.
UINT KYVTypeTextId(DWORD optype) {
  for (UINT bit = 0; bit < 5; ++bit)
    if (optype & (1u << bit)) return 229 + bit;
  return kTextUnknown;
}

// ---- KYV Information -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CKYVInfoDlg, CInfoDialog)
  ON_LBN_DBLCLK(kIdList, OnDetail)
  ON_BN_CLICKED(kIdDetail, OnDetail)
  ON_BN_CLICKED(kIdHideRecord, OnHideRecord)
  ON_BN_CLICKED(kIdHideAll, OnHideAll)
  ON_LBN_SETFOCUS(kIdList, OnSelectionChange)
  ON_LBN_SELCHANGE(kIdList, OnSelectionChange)
  ON_LBN_SELCANCEL(kIdList, OnListFocusLost)
  ON_LBN_KILLFOCUS(kIdList, OnListFocusLost)
  ON_CBN_SELCHANGE(kIdFilter, OnFilterChange)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CKYVInfoDlg::CKYVInfoDlg(CWnd* parent, CObjectItem* object)
    : CInfoDialog(124, parent), m_object(object), m_objectId(object->m_id) {}

const ColumnDef* CKYVInfoDlg::GetColumns() { return kInfoColumns; }

BOOL CKYVInfoDlg::OnInitDialog() {
  CInfoDialog::OnInitDialog();
  AttachList(m_list);
  m_filter.SubclassDlgItem(kIdFilter, this);
  for (const char* text : kFilterTexts) m_filter.AddString(text);
  // Read as the unsigned number it is stored as, so that a negative one is clamped too.
  UINT choice = static_cast<UINT>(GetPrivateProfileInt(kSection, kChoiceKey, 0, kIni));
  // A stored -1 arrives here as 4294967295 and becomes 3, so m_choice is always a valid index into
  // the four filter texts.
  if (choice > kChoices - 1u) choice = kChoices - 1u;
  m_choice = static_cast<WORD>(choice);
  m_filter.SetCurSel(m_choice);
  // Fill has already told the user why it failed, so the dialog just ends with result 3. When the
  // filter refuses all existing records Fill still answers TRUE, and the dialog opens with an
  // empty list.
  if (m_list.Fill(m_objectId, m_choice))
    UpdateDetailButton();
  else
    EndDialog(3);
  return TRUE;
}

// Fill only adds lines, so the list must have been emptied with DeleteItems before this, or its
// records would be listed twice.
void CKYVInfoDlg::Refill() {
  m_list.Fill(m_objectId, m_choice);
  UpdateDetailButton();
}

// The copies are freed before the lines go, because ResetContent drops the item data and with it
// the list's pointers to them.
void CKYVInfoDlg::DeleteItems() {
  m_list.DeleteItems();
  m_list.ResetContent();
}

// While WM_DESTROY is being handled the child windows still exist, so the list box can still be
// asked for its item data.
void CKYVInfoDlg::OnDestroy() {
  CInfoDialog::OnDestroy();
  DeleteItems();
}

void CKYVInfoDlg::OnFilterChange() {
  const int sel = m_filter.GetCurSel();
  if (sel == CB_ERR) return;
  m_choice = static_cast<WORD>(sel);
  DeleteItems();
  Refill();
  CString value;
  value.Format("%d", static_cast<int>(m_choice));
  WritePrivateProfileString(kSection, kChoiceKey, value, kIni);
}

void CKYVInfoDlg::UpdateDetailButton() {
  CInfoDialog::UpdateDetailButton();
  const int selected = m_list.GetSelCount();
  EnableIfChanged(kIdHideRecord, selected > 0);
  EnableIfChanged(kIdDetail, selected == 1);
  EnableIfChanged(kIdHideAll, m_list.GetCount() > 0);
}

void CKYVInfoDlg::OnDetail() {
  if (m_list.GetSelCount() != 1) return;
  int line = -1;
  if (m_list.GetSelItems(1, &line) != 1) return;
  auto* item = static_cast<CKYVItem*>(m_list.LineItem(line));
  if (!item) return;
  CKYVDetailDlg detail(this, item);
  detail.DoModal();
}

// Works in two passes. The first writes each record and frees its copy but leaves the line, so
// that the collected line numbers stay valid; the second removes the lines.
void CKYVInfoDlg::OnHideRecord() {
  if (AfxMessageBox("Hide the selected KYV record(s)?", MB_OKCANCEL, static_cast<UINT>(-1)) != IDOK) return;
  const int n = m_list.GetSelCount();
  if (n <= 0) return;
  std::vector<int> lines;
  try {
    lines.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    ReportException(CMemoryException());
    return;
  }
  if (m_list.GetSelItems(n, lines.data()) != n) return;

  CStatDatabase* db = InfoStatDatabase();
  size_t done = 0;  // lines whose record has been hidden and whose copy is gone
  {
    RedrawOff quiet(m_list);
    try {
      for (; done < lines.size(); ++done) {
        const int line = lines[done];
        auto* item = static_cast<CKYVItem*>(m_list.LineItem(line));
        if (!item) continue;
        item->m_flags |= CKYVItem::kHidden;
        // Comes before the delete because it reads the copy. If it throws, done still stands at
        // this line, so the handler keeps the line and its copy.
        m_list.HideLine(*item);
        if (!(item->m_flags & CKYVItem::kPaired) && db && db->EnsureOpen(FALSE)) {
          // A message that will never be paired no longer counts as outstanding.
          try {
            db->AddKYVCount(item->m_destId, static_cast<int>(item->m_origin));
          } catch (CException& e) {
            db->CloseTables();
            ReportException(e);
            AfxMessageBox(kTextDatabaseOperation, MB_OK, static_cast<UINT>(-1));
          }
        }
        delete item;
        // The line stays in the list until the second pass; the null keeps DeleteItems from
        // freeing the copy again and makes the line draw nothing.
        m_list.SetItemDataPtr(line, nullptr);
      }
      // One commit covers all the lines. If it throws, done equals the number of lines, and the
      // handler removes every one of them.
      if (db) db->Commit();
    } catch (...) {
      // The lines whose records are hidden go; the rest stay as they were.
      for (size_t i = 0; i < done; ++i) m_list.DeleteString(static_cast<UINT>(lines[i] - static_cast<int>(i)));
      throw;
    }
    for (size_t i = 0; i < lines.size(); ++i) m_list.DeleteString(static_cast<UINT>(lines[i] - static_cast<int>(i)));
  }
  UpdateDetailButton();
}

void CKYVInfoDlg::OnHideAll() {
  if (m_list.GetCount() < 1) return;
  m_list.SetSel(-1, TRUE);
  OnHideRecord();
}

// A paired record with a warning is taken by choices 2 and 3 but not by 1; an unpaired one without
// faults by 1 and 3 but not by 2. The hidden flag is tested first, so it outweighs even kAll.
BOOL CKYVInfoList::Takes(const CKYVItem& kyv, WORD choice) {
  if (kyv.m_flags & CKYVItem::kHidden) return FALSE;
  if (choice == kAll) return TRUE;
  const BOOL faulty = kyv.m_operror != 0 || kyv.m_opalert != 0;
  const BOOL unapplied = !(kyv.m_flags & CKYVItem::kPaired);
  return ((choice == kErrorsWarnings || choice == kUnappliedErrorsWarnings) && faulty) ||
         ((choice == kUnapplied || choice == kUnappliedErrorsWarnings) && unapplied);
}

BOOL CKYVInfoList::Fill(DWORD destId, WORD choice) {
  try {
    if (!m_cursor) {
      CStatDatabase* db = InfoStatDatabase();
      if (!db) AfxThrowUserException();
      m_cursor = db->OpenKYV();
      m_record = m_cursor.get();
    }
    WaitCursor wait;
    if (!m_cursor->Find(destId)) {
      wait.Off();
      AfxMessageBox("No KYV Message information for this Post Office", MB_OK, static_cast<UINT>(-1));
      return FALSE;
    }
    {
      RedrawOff quiet(*this);
      do {
        const CKYVItem& current = *m_cursor;
        // In a do-while loop, continue jumps to the condition, so FetchNext still moves past a
        // refused record.
        if (!Takes(current, choice)) continue;
        // A negative answer ends the reading, but the lines added so far stay and Fill still
        // returns TRUE.
        if (AddCurrent(current) < 0) {
          AfxMessageBox("Out of memory fetching KYV records", MB_OK, static_cast<UINT>(-1));
          break;
        }
      } while (m_cursor->FetchNext());
    }
    return TRUE;
  } catch (CException& e) {
    ReportOperationFailure(e);
    return FALSE;
  }
}

void CKYVInfoList::HideLine(const CKYVItem& item) {
  static_cast<CKYVItem&>(*m_cursor) = item;
  WaitCursor wait;
  m_cursor->ModifyByKey(&item);
}

void CKYVInfoList::DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) {
  const CKYVItem* k = LineOf(lpDIS);
  if (!k) return;
  switch (columnId) {
    case 3: DrawShortDateTime(dc, k->m_msgdate, x, y, width); break;
    case 15: DrawHex(dc, k->m_msgid, x, y, width); break;
    case 5: DrawCellString(dc, KYVTypeTextId(k->m_optype), x, y, width); break;
    case 12: DrawCellString(dc, ActionTextId(k->m_origin), x, y, width); break;
    case 13: DrawNameAt(dc, k->m_srcname, k->m_srcpo, x, y, width); break;
    case 14: DrawNumber(dc, k->m_optotal, x, y, width); break;
    default: break;
  }
}

BOOL CKYVInfoList::IsErrorItem(LPDRAWITEMSTRUCT lpDIS) {
  const CKYVItem* k = LineOf(lpDIS);
  return k && k->m_operror != 0;
}

BOOL CKYVInfoList::IsWarningItem(LPDRAWITEMSTRUCT lpDIS) {
  const CKYVItem* k = LineOf(lpDIS);
  return k && k->m_opalert != 0;
}

// ---- KYV Message Detail --------------------------------------------------------------

CKYVDetailDlg::CKYVDetailDlg(CWnd* parent, CKYVItem* item) : CItemInfoDialog(134, parent), m_item(item) {}

const ColumnDef* CKYVDetailDlg::GetColumns() { return kDetailColumns; }

BOOL CKYVDetailDlg::OnInitDialog() {
  CInfoDialog::OnInitDialog();
  AttachList(m_list, m_item);
  // The record has to be attached first, since VisibleItem(-2) counts the lines from it. The lines
  // are empty; DrawCell finds out from the index alone what each one shows.
  m_list.PadLines(m_list.VisibleItem(-2));
  return TRUE;
}

int CKYVDetailList::VisibleItem(int n, int* subLine) const {
  const CKYVItem* k = Item();
  return EntryOfLine(n, kDetailEntries, [&](int entry) { return k ? LinesOf(*k, entry) : 1; }, subLine);
}

void CKYVDetailList::DrawCell(CDC* dc, LPDRAWITEMSTRUCT lpDIS, WORD columnId, int x, int y, int width) {
  const CKYVItem* k = Item();
  if (!k || (columnId != 1 && columnId != 2)) return;
  int subLine = 0;
  const int entry = VisibleItem(static_cast<int>(lpDIS->itemID), &subLine);
  if (entry >= kDetailEntries) return;
  if (columnId == 1) {
    DrawCellString(dc, kDetailLabels[entry], x, y, width);
    return;
  }
  switch (entry) {
    case kEntryMessageDate: DrawDateTime(dc, k->m_msgdate, x, y, width); break;
    case kEntryOperationDate: DrawDateTime(dc, k->m_opdate, x, y, width); break;
    case kEntryDuration: DrawSeconds(dc, k->m_opcomp, x, y, width); break;
    case kEntryMessageId: DrawHex(dc, k->m_msgid, x, y, width); break;
    case kEntryAction: DrawCellString(dc, ActionTextId(k->m_origin), x, y, width); break;
    case kEntryError:
    case kEntryWarning:
    case kEntryOperationType:
    case kEntryObjectType:
      if (entry == kEntryObjectType && k->m_objtype == 0) {
        DrawCellString(dc, kTextUndetermined, x, y, width);
        break;
      }
      // The text ids of a mask follow its bit numbers, so the base plus the bit index is the text:
      // an operation type of 5 takes two lines, with texts 269 and 271.
      DrawCellString(dc, MaskTextBase(entry) + IndexOfNthSetBit(MaskOf(*k, entry), static_cast<uint16_t>(subLine)),
                     x, y, width);
      break;
    case kEntryPermissions: {
      // A value with a name of its own shows just that name; the marks are built only when the
      // loop finds no match.
      for (const auto& p : kPermissionNames)
        if (p.perm == k->m_objperm) {
          DrawCellString(dc, p.text, x, y, width);
          return;
        }
      CString text = StringText(kTextPermissions);
      KYVPermissionMarks(*k, '_', text);
      DrawCellText(dc, text, x, y, width);
      break;
    }
    case kEntrySentBy: DrawNameAt(dc, k->m_srcname, k->m_srcpo, x, y, width); break;
    case kEntryReceivedBy: DrawNameAt(dc, k->m_destname, k->m_destpo, x, y, width); break;
    case kEntrySubject: DrawCellText(dc, k->m_msgsubj, x, y, width); break;
    case kEntryTotal: DrawEntryCount(dc, k->m_optotal, x, y, width); break;
    default: DrawEntryCount(dc, EntryCount(*k, entry), x, y, width); break;
  }
}
