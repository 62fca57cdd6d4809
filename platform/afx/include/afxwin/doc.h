// Documents and document templates.
//
// A document template ties a document class, a frame class and a view class to one
// resource id (menu, accelerators and the template string "Title\nDocName\n..."), makes
// documents with their frames and views, and keeps the list of its open documents. A
// document keeps its views, its modified flag and its title, and tells its views about
// changes (UpdateAllViews with a hint).
#pragma once

#include "afxcoll.h"
#include "afxwin/msgmap.h"

class CDocTemplate;
class CDocument;
class CFrameWnd;
class CView;

// What a frame needs to create its view (passed through CreateWindowEx's parameter).
struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument() = default;
  ~CDocument() override;  // the views must already be gone

  const CString& GetTitle() const { return m_strTitle; }
  // Sets the title and the captions of the document's frames.
  virtual void SetTitle(LPCSTR lpszTitle);
  const CString& GetPathName() const { return m_strPathName; }
  virtual void SetPathName(LPCSTR lpszPathName);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

  // Views, in the order they were added.
  POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
  CView* GetNextView(POSITION& rPosition) const {
    return static_cast<CView*>(m_viewList.GetNext(rPosition));
  }
  void AddView(CView* pView);
  void RemoveView(CView* pView);
  // Calls OnUpdate(pSender, lHint, pHint) of every view except pSender.
  void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

  // Empties the document's data (before new, open and close).
  virtual void DeleteContents() {}
  virtual BOOL OnNewDocument();
  // Reads / writes the file through Serialize on an archive; failures are reported
  // (ReportSaveLoadException) and answered FALSE.
  virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
  virtual BOOL OnSaveDocument(LPCSTR lpszPathName);
  // Destroys the frames (and so the views) and, with m_bAutoDelete, the document.
  virtual void OnCloseDocument();
  virtual void ReportSaveLoadException(LPCSTR lpszPathName, CException* e, BOOL bSaving,
                                       UINT nIDPDefault);
  // TRUE when the frame may close: asks SaveModified for the document's last frame.
  virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
  // Asks whether to save a modified document; TRUE to go on closing.
  virtual BOOL SaveModified();
  virtual void PreCloseFrame(CFrameWnd* pFrame) { (void)pFrame; }
  // Closes the document when its last view went away (with m_bAutoDelete).
  virtual void OnChangedViewList();
  // Numbers the frames of a document with more than one ("Title:1", "Title:2").
  virtual void UpdateFrameCounts();
  virtual BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE);

  BOOL m_bAutoDelete = TRUE;  // delete the document when its last view closes
  BOOL m_bEmbedded = FALSE;

  // The document, then its template.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  void OnFileClose();
  void OnFileSave();
  void OnFileSaveAs();

 protected:
  CString m_strTitle;
  CString m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  CPtrList m_viewList;
  BOOL m_bModified = FALSE;

  DECLARE_MESSAGE_MAP()
  friend class CDocTemplate;
  friend class CMultiDocTemplate;
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

  ~CDocTemplate() override;

  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument* GetNextDoc(POSITION& rPos) const = 0;
  virtual void AddDocument(CDocument* pDoc);
  virtual void RemoveDocument(CDocument* pDoc);
  // Part index of the template string ("Title\nDocName\nFileNewName\n...").
  virtual BOOL GetDocString(CString& rString, enum DocStringIndex index) const;

  // A new document of the template's class, added to the template; nullptr on failure.
  virtual CDocument* CreateNewDocument();
  // A new frame (and through its creation its view) for pDoc; nullptr on failure.
  virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
  // Sends WM_INITIALUPDATE to the frame's views and shows the frame.
  virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
  // A document from the file, or with nullptr a new one; with its frame and view.
  virtual CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
  virtual void SetDefaultTitle(CDocument* pDocument) = 0;
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL bEndSession);
  virtual Confidence MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch);

  UINT m_nIDResource;              // menu, accelerators and template string
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
  CString m_strDocStrings;

 protected:
  CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
               CRuntimeClass* pViewClass);
};

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  // Loads menu, accelerators and template string nIDResource from the resource module.
  CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                    CRuntimeClass* pViewClass);
  ~CMultiDocTemplate() override;

  POSITION GetFirstDocPosition() const override { return m_docList.GetHeadPosition(); }
  CDocument* GetNextDoc(POSITION& rPos) const override {
    return static_cast<CDocument*>(m_docList.GetNext(rPos));
  }
  void AddDocument(CDocument* pDoc) override;
  void RemoveDocument(CDocument* pDoc) override;
  CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
  void SetDefaultTitle(CDocument* pDocument) override;

  HMENU m_hMenuShared = nullptr;   // the menu of the template's frames
  HACCEL m_hAccelTable = nullptr;  // their accelerators
 protected:
  CPtrList m_docList;
  UINT m_nUntitledCount = 0;
};
