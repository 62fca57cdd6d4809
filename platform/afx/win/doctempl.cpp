// Document templates: making documents with their frames and views, and the document list.
#include "afxwin.h"

// Builds a document, its frame and its view from runtime classes, and keeps track of the open
// documents. OpenDocumentFile creates the document first, then the frame, then loads or resets the
// contents, and shows the frame last. The base class sets the link from document to template, and
// the multiple-document class adds the list that the save, close and match loops walk. A
// document's destructor calls RemoveDocument, so the list holds no deleted ones.
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {
  AfxLoadString(nIDResource, m_strDocStrings);
}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::AddDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = nullptr; }

// Skips one newline per index. In "Draw\nPic\nPicture" with index 1 the newline is at 4, start
// becomes 5, and the text up to the next newline is "Pic". The last part has no newline and is
// taken whole. Too few parts give FALSE and an empty string.
BOOL CDocTemplate::GetDocString(CString& rString, enum DocStringIndex index) const {
  // The parts of "Title\nDocName\nFileNewName\nFilter\nExt\nTypeId\nTypeName".
  rString.Empty();
  int start = 0;
  for (int i = 0; i < index; ++i) {
    int nl = m_strDocStrings.Mid(start).Find('\n');
    if (nl < 0) return FALSE;
    start += nl + 1;
  }
  CString rest = m_strDocStrings.Mid(start);
  int nl = rest.Find('\n');
  rString = nl < 0 ? rest : rest.Left(nl);
  return TRUE;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (m_pDocClass == nullptr) return nullptr;
  CObject* pObject = m_pDocClass->CreateObject();
  if (pObject == nullptr) return nullptr;
  auto* pDoc = static_cast<CDocument*>(pObject);
  // The call is virtual, so a derived template also puts the document in its list.
  AddDocument(pDoc);
  return pDoc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
  // The context travels through LoadFrame and tells the frame's creation code which view class to
  // make and which document to attach it to.
  CCreateContext context;
  context.m_pCurrentFrame = pOther;
  context.m_pCurrentDoc = pDoc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  if (m_pFrameClass == nullptr) return nullptr;
  auto* pFrame = static_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
  if (pFrame == nullptr) return nullptr;
  // A frame that fails deletes itself (PostNcDestroy).
  if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
  return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
  pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

BOOL CDocTemplate::SaveAllModified() {
  POSITION pos = GetFirstDocPosition();
  while (pos != nullptr) {
    // Stops at the first refusal. Documents asked before it may already be saved, but none is
    // closed here.
    if (!GetNextDoc(pos)->SaveModified()) return FALSE;
  }
  return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  POSITION pos = GetFirstDocPosition();
  while (pos != nullptr) {
    // GetNextDoc must move pos on before the close, because OnCloseDocument can delete the
    // document and take its entry out of the list.
    CDocument* pDoc = GetNextDoc(pos);
    pDoc->OnCloseDocument();
  }
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch) {
  rpDocMatch = nullptr;
  POSITION pos = GetFirstDocPosition();
  while (pos != nullptr) {
    CDocument* pDoc = GetNextDoc(pos);
    // An open document is looked for before the extension, ignoring case, so the caller can use it
    // instead of loading the file twice.
    if (pDoc->GetPathName().CompareNoCase(lpszPathName) == 0) {
      rpDocMatch = pDoc;
      return yesAlreadyOpen;
    }
  }
  CString ext;
  if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
    CString path = lpszPathName;
    // Compares the end of the path without case: with ".txt", "A.TXT" is native. The length test
    // comes first for paths shorter than the extension.
    if (path.GetLength() >= ext.GetLength() && path.Right(ext.GetLength()).CompareNoCase(ext) == 0)
      return yesAttemptNative;
  }
  return yesAttemptForeign;
}

// ---- Multiple documents ----

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {
  HINSTANCE hInst = AfxGetResourceHandle();
  m_hMenuShared = ::LoadMenu(hInst, MAKEINTRESOURCE(nIDResource));
  m_hAccelTable = ::LoadAccelerators(hInst, MAKEINTRESOURCE(nIDResource));
}

// The back pointers are cleared so that a document deleted later does not call RemoveDocument on a
// dead template. The menu and accelerator table loaded by the constructor are owned here and
// freed.
CMultiDocTemplate::~CMultiDocTemplate() {
  // Documents still open when the template goes are only forgotten here: their frames
  // are gone with the main window.
  POSITION pos = m_docList.GetHeadPosition();
  while (pos != nullptr) static_cast<CDocument*>(m_docList.GetNext(pos))->m_pDocTemplate = nullptr;
  if (m_hMenuShared != nullptr) ::DestroyMenu(m_hMenuShared);
  if (m_hAccelTable != nullptr) ::DestroyAcceleratorTable(m_hAccelTable);
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc) {
  CDocTemplate::AddDocument(pDoc);
  m_docList.AddTail(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc) {
  CDocTemplate::RemoveDocument(pDoc);
  POSITION pos = m_docList.Find(pDoc);
  // A document that is not in the list is ignored.
  if (pos != nullptr) m_docList.RemoveAt(pos);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument) {
  CString title;
  if (!GetDocString(title, docName) || title.IsEmpty()) AfxLoadString(AFX_IDS_UNTITLED, title);
  CString numbered;
  // The count is raised before use, so the first "Pic" document is "Pic1" and the next "Pic2".
  // Numbers are not reused after a close.
  numbered.Format("%s%d", static_cast<LPCSTR>(title), ++m_nUntitledCount);
  pDocument->SetTitle(numbered);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
  CDocument* pDoc = CreateNewDocument();
  if (pDoc == nullptr) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    return nullptr;
  }
  BOOL bAutoDelete = pDoc->m_bAutoDelete;
  pDoc->m_bAutoDelete = FALSE;  // the frame's failure must not delete the document
  CFrameWnd* pFrame = CreateNewFrame(pDoc, nullptr);
  pDoc->m_bAutoDelete = bAutoDelete;
  if (pFrame == nullptr) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    // No frame is left to close the document, so it is deleted by hand. Its destructor takes it
    // out of the template's list.
    delete pDoc;
    return nullptr;
  }
  if (lpszPathName == nullptr) {
    SetDefaultTitle(pDoc);
    if (!pDoc->OnNewDocument()) {
      // No delete here: destroying the frame takes its view off the document, and with
      // m_bAutoDelete restored the loss of the last view deletes the document.
      pFrame->DestroyWindow();
      return nullptr;
    }
  } else {
    BeginWaitCursor();
    BOOL ok = pDoc->OnOpenDocument(lpszPathName);
    EndWaitCursor();
    if (!ok) {
      pFrame->DestroyWindow();
      return nullptr;
    }
    // Set only after a successful load, and it also sets the title.
    pDoc->SetPathName(lpszPathName);
  }
  // Comes after the contents are ready, so the views' first update sees the loaded document.
  InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
  return pDoc;
}
