// CDocument: views, the modified flag, the title, file reading and writing, closing.
#include "afxdlgs.h"
#include "afxwin.h"

// Ties a document to its views and its file, and decides when it goes away. Adding or removing a
// view renumbers the frames, and losing the last view closes an auto-deleting document. Loading
// and saving run Serialize through an archive, turn exceptions into messages and keep the modified
// flag in step. That flag drives the question asked before closing, where a FALSE from
// SaveModified stops the close.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
  ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
  ON_COMMAND(ID_FILE_SAVE, OnFileSave)
  ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::~CDocument() {
  // The template lists its documents by pointer, so this one must be taken out before it is gone.
  if (m_pDocTemplate != nullptr) m_pDocTemplate->RemoveDocument(this);
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The document's own handlers come first, and the template gets what they leave.
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocTemplate != nullptr && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::SetTitle(LPCSTR lpszTitle) {
  m_strTitle = lpszTitle;
  UpdateFrameCounts();
}

void CDocument::SetPathName(LPCSTR lpszPathName) {
  m_strPathName = lpszPathName;
  // The title is the part after the last backslash: "C:\docs\plan.txt" gives "plan.txt". SetTitle
  // then refreshes the frames.
  CString title = m_strPathName;
  int slash = title.ReverseFind('\\');
  if (slash >= 0) title = title.Mid(slash + 1);
  SetTitle(title);
}

void CDocument::AddView(CView* pView) {
  m_viewList.AddTail(pView);
  pView->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* pView) {
  POSITION pos = m_viewList.Find(pView);
  if (pos == nullptr) return;
  m_viewList.RemoveAt(pos);
  // The back pointer is cleared before the notice, because OnChangedViewList may delete this
  // document. Callers must not touch the document after removing its last view unless
  // m_bAutoDelete is off.
  pView->m_pDocument = nullptr;
  OnChangedViewList();
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  POSITION pos = GetFirstViewPosition();
  while (pos != nullptr) {
    // GetNextView moves pos on before the view is called. A null pSender updates every view, and a
    // sender is skipped because it has already changed itself.
    CView* pView = GetNextView(pos);
    if (pView != pSender) pView->OnUpdate(pSender, lHint, pHint);
  }
}

void CDocument::OnChangedViewList() {
  if (m_viewList.IsEmpty() && m_bAutoDelete) {
    // This can end in "delete this", so no member may be used afterwards.
    OnCloseDocument();
    return;
  }
  UpdateFrameCounts();
}

void CDocument::UpdateFrameCounts() {
  // Count the distinct frames of the views, and number them when there is more than one.
  CPtrList frames;
  POSITION pos = GetFirstViewPosition();
  while (pos != nullptr) {
    CView* pView = GetNextView(pos);
    CFrameWnd* pFrame = pView->GetParentFrame();
    // Two views in one frame, as in a splitter, count once.
    if (pFrame != nullptr && frames.Find(pFrame) == nullptr) frames.AddTail(pFrame);
  }
  int nFrames = frames.GetCount();
  int n = 1;
  pos = frames.GetHeadPosition();
  while (pos != nullptr) {
    auto* pFrame = static_cast<CFrameWnd*>(frames.GetNext(pos));
    // Three frames get 1, 2 and 3. A lone frame gets 0, so a number left from when there were more
    // goes away.
    pFrame->m_nWindow = nFrames > 1 ? n++ : 0;
    pFrame->OnUpdateFrameTitle(TRUE);
  }
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

// The old contents are dropped only after the file has opened, so a wrong name leaves the document
// as it was. A failure while reading leaves it empty.
BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName) {
  CFileException fe;
  CFile file;
  if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
    ReportSaveLoadException(lpszPathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(TRUE);  // dirty while half read
  try {
    // bNoFlushOnDelete keeps the archive's destructor from touching the file while an exception
    // unwinds. The explicit Close calls are therefore needed, and they stay inside the try so that
    // their errors are caught too.
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    Serialize(ar);
    ar.Close();
    file.Close();
  } catch (CException& e) {
    // Abort closes the file without throwing, which matters inside a handler.
    file.Abort();
    DeleteContents();
    ReportSaveLoadException(lpszPathName, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR lpszPathName) {
  CFileException fe;
  CFile file;
  if (!file.Open(lpszPathName, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe)) {
    ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_INVALID_FILENAME);
    return FALSE;
  }
  try {
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    Serialize(ar);
    ar.Close();
    file.Close();
  } catch (CException& e) {
    file.Abort();
    ReportSaveLoadException(lpszPathName, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  // Cleared only after both closes succeed. After a failed save the document still counts as
  // modified and the user is asked again.
  SetModifiedFlag(FALSE);
  return TRUE;
}

// Picks the message from the exception's type and cause. A cause not listed, another exception
// type or a null e keeps the caller's default. An accessDenied, for example, gives the write
// message when saving and the read message when loading.
void CDocument::ReportSaveLoadException(LPCSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault) {
  UINT nIDP = nIDPDefault;
  if (e != nullptr) {
    if (e->IsKindOf(RUNTIME_CLASS(CUserException))) return;  // already reported
    if (e->IsKindOf(RUNTIME_CLASS(CArchiveException))) {
      switch (static_cast<CArchiveException*>(e)->m_cause) {
        case CArchiveException::endOfFile:
        case CArchiveException::badIndex:
        case CArchiveException::badClass:
        case CArchiveException::badSchema:
          nIDP = AFX_IDP_FAILED_INVALID_FORMAT;
          break;
        default:
          break;
      }
    } else if (e->IsKindOf(RUNTIME_CLASS(CFileException))) {
      switch (static_cast<CFileException*>(e)->m_cause) {
        case CFileException::fileNotFound:
        case CFileException::badPath:
          nIDP = AFX_IDP_FAILED_INVALID_PATH;
          break;
        case CFileException::diskFull:
          nIDP = AFX_IDP_FAILED_DISK_FULL;
          break;
        case CFileException::accessDenied:
          nIDP = bSaving ? AFX_IDP_FAILED_ACCESS_WRITE : AFX_IDP_FAILED_ACCESS_READ;
          break;
        case CFileException::generic:
        case CFileException::tooManyOpenFiles:
        case CFileException::invalidFile:
        case CFileException::directoryFull:
        case CFileException::badSeek:
        case CFileException::hardIO:
          nIDP = bSaving ? AFX_IDP_FAILED_IO_ERROR_WRITE : AFX_IDP_FAILED_IO_ERROR_READ;
          break;
        default:
          break;
      }
    }
  }
  CString prompt;
  AfxFormatPrompt(prompt, nIDP, lpszPathName);
  AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDP);
}

void CDocument::OnCloseDocument() {
  // Destroying the frames destroys the views, which leave the list; the document must
  // not go with the last of them before the loop ends.
  BOOL bAutoDelete = m_bAutoDelete;
  // With the flag off, the last RemoveView just updates the frame counts instead of entering this
  // method again.
  m_bAutoDelete = FALSE;
  while (!m_viewList.IsEmpty()) {
    auto* pView = static_cast<CView*>(m_viewList.GetHead());
    CFrameWnd* pFrame = pView->GetParentFrame();
    if (pFrame != nullptr) {
      PreCloseFrame(pFrame);
      pFrame->DestroyWindow();
    } else {
      pView->DestroyWindow();
    }
    // A view that did not leave the list (no window) is taken out here.
    if (!m_viewList.IsEmpty() && m_viewList.GetHead() == pView) RemoveView(pView);
  }
  m_bAutoDelete = bAutoDelete;
  DeleteContents();
  // Must stay last, since the object is gone after it.
  if (m_bAutoDelete) delete this;
}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrameArg) {
  // Only the last frame of a document asks to save it.
  POSITION pos = GetFirstViewPosition();
  while (pos != nullptr) {
    CView* pView = GetNextView(pos);
    CFrameWnd* pFrame = pView->GetParentFrame();
    // Another frame still shows the document, so closing this one loses nothing.
    if (pFrame != nullptr && pFrame != pFrameArg) return TRUE;
  }
  return SaveModified();
}

// TRUE means the caller may go on: nothing was changed, the save worked, or the user said No.
// Cancel, a failed save and a cancelled file dialog give FALSE.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
  CString prompt;
  AfxFormatPrompt(prompt, AFX_IDP_ASK_TO_SAVE, name);
  switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      return DoSave(m_strPathName.IsEmpty() ? nullptr : static_cast<LPCSTR>(m_strPathName));
    default:
      return TRUE;
  }
}

// A null or empty path asks for a name, offering the title. With bReplace off the file is written
// but the document keeps its own path and title.
BOOL CDocument::DoSave(LPCSTR lpszPathName, BOOL bReplace) {
  CString newName = lpszPathName ? lpszPathName : "";
  if (newName.IsEmpty()) {
    CFileDialog dlg(FALSE, nullptr, m_strTitle);
    if (dlg.DoModal() != IDOK) return FALSE;
    newName = dlg.GetPathName();
  }
  if (!OnSaveDocument(newName)) return FALSE;
  if (bReplace) SetPathName(newName);
  return TRUE;
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

void CDocument::OnFileSave() { DoSave(m_strPathName.IsEmpty() ? nullptr : static_cast<LPCSTR>(m_strPathName)); }

// A null path forces the file dialog even when the document already has a name.
void CDocument::OnFileSaveAs() { DoSave(nullptr); }
