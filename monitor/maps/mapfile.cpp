/*
 * Reads and writes the configuration file: the application's record, the main window's placement,
 * then the number of maps and each map in turn. Saving writes a temporary file, which replaces the
 * old one only when it is complete. Loading takes two steps over one open archive: LoadConfig
 * reads the first two parts and returns the holder, and LoadMapList goes on with the maps and
 * frees it. A read error sets m_configUnreadable, which sends the next SaveConfig through
 * KeepUnreadableFile before it may replace the file.
 */
#include "monitor/maps/mapfile.h"

#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "monitor/maps/vframe.h"
#include "monitor/maps/vview.h"
#include "monitor/monitorapp.h"
#include "monitor/statuslog.h"
#include "stats/statsvc.h"

IMPLEMENT_DYNAMIC(CMapDocTemplate, CMultiDocTemplate)

namespace {

constexpr int kStoreBuffer = 512;
constexpr int kLoadBuffer = 2048;
constexpr UINT kPlacementLength = 22;  // the placement record's length as the window system takes it

// The wait cursor for the time of one file operation, ended on every path.
struct WaitCursor {
  WaitCursor() { AfxGetApp()->BeginWaitCursor(); }
  ~WaitCursor() { AfxGetApp()->EndWaitCursor(); }
};

// The path of name in the database directory; FALSE when no directory is set (the maps
// then have no file) or the path is too long.
BOOL MapFilePath(CString& out, LPCSTR name) {
  char dir[kDatabasePathSize];
  GetPrivateProfileString("Database", "Path", "", dir, sizeof dir, kTalwiewIni);
  char path[kDatabasePathSize];
  if (!*dir || !GetDatabaseFilePath(path, name)) return FALSE;
  out = path;
  return TRUE;
}

// The Int21 functions are given paths in the OEM character set, while CFile takes them as they
// are. The conversion keeps the length, so it can be done in place.
std::string Oem(const CString& path) {
  std::string oem(static_cast<LPCSTR>(path));
  AnsiToOemBuff(oem.data(), oem.data(), static_cast<UINT>(oem.size()));
  return oem;
}

// The class library's report of a failed load or save: the message chosen by the
// exception, with the file's path.
void ReportConfigException(const CString& path, CException* e, BOOL saving, UINT nIDPDefault) {
  // No map document stands for the whole file, so a temporary CDocument lends its reporting
  // method.
  CDocument reporter;
  reporter.ReportSaveLoadException(path, e, saving, nIDPDefault);
}

// Copies the file that could not be read to TALWIEWM.BAK, unless a copy is there
// already. FALSE (reported) when the copy could not be made: the file must not be
// written over then.
BOOL KeepUnreadableFile(const CString& path) {
  CString backup;
  if (!MapFilePath(backup, kMapBackupName)) return FALSE;
  CFile source;
  if (!source.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return TRUE;  // nothing left to keep
  int16_t handle = -1;
  // Creating fails when the file exists, so the test for an earlier copy and the creation are one
  // step.
  const uint16_t created = Int21CreateNew(Oem(backup).c_str(), DOS_READWRITE | DOS_DENY_ALL, &handle);
  if (created == 80) {  // the file exists: the first copy is the one kept
    LogStatus("TALWIEWM.CFG could not be read; TALWIEWM.BAK holds an earlier copy and is kept", TRUE);
    return TRUE;
  }
  // Any other error skips the copying and ends at the message below.
  bool copied = created == 0;
  try {
    std::vector<BYTE> buffer(8192);
    while (copied) {
      const UINT got = source.Read(buffer.data(), static_cast<UINT>(buffer.size()));
      if (got == 0) break;
      uint32_t put = 0;
      // A write can succeed and still store fewer bytes than asked, as on a full disk, so the
      // count is compared too.
      copied = Int21Write(handle, buffer.data(), got, &put) == 0 && put == got;
    }
  } catch (CException&) {
    copied = false;
  }
  if (created == 0) {
    // The call stands before copied in each condition, so that the file is committed and closed
    // even after a failed copy.
    copied = Int21Commit(handle) == 0 && copied;
    copied = Int21Close(handle) == 0 && copied;
    // A partial copy must go: the next attempt would get error 80 for it and take it for the copy
    // to keep.
    if (!copied) Int21Delete(Oem(backup).c_str());
  }
  if (!copied) {
    AfxMessageBox("TALWIEWM.CFG could not be read, and it could not be copied to TALWIEWM.BAK.  The maps are not "
                  "saved until it can be.",
                  MB_OK | MB_ICONEXCLAMATION, 0);
    return FALSE;
  }
  LogStatus("TALWIEWM.CFG could not be read; it is kept as TALWIEWM.BAK", TRUE);
  return TRUE;
}

}  // namespace

// The archive refers to the file, so it is given up first. Abort does not throw, which a
// destructor run during an exception needs.
ConfigFile::~ConfigFile() {
  if (m_pArchive) m_pArchive->Abort();
  m_file.Abort();
}

// --- placement records ---------------------------------------------------------------------

void WriteWindowPlacement(CArchive& ar, const WINDOWPLACEMENT& wp) {
  // The show command takes a DWORD of which only the low 16 bits are filled. Four points follow,
  // in the order in which ReadWindowPlacement takes them.
  ar << static_cast<DWORD>(static_cast<uint16_t>(wp.showCmd));
  WriteArchivePoint(ar, wp.ptMinPosition);
  WriteArchivePoint(ar, wp.ptMaxPosition);
  WriteArchivePoint(ar, CPoint(wp.rcNormalPosition.left, wp.rcNormalPosition.top));
  WriteArchivePoint(ar, CPoint(wp.rcNormalPosition.right, wp.rcNormalPosition.bottom));
}

WINDOWPLACEMENT ReadWindowPlacement(CArchive& ar) {
  WINDOWPLACEMENT wp{};
  // Length and flags are not part of the record, so they are set here.
  wp.length = kPlacementLength;
  wp.flags = 0;
  DWORD show;
  ar >> show;
  wp.showCmd = show;
  wp.ptMinPosition = ReadArchivePoint(ar);
  wp.ptMaxPosition = ReadArchivePoint(ar);
  const CPoint topLeft = ReadArchivePoint(ar), bottomRight = ReadArchivePoint(ar);
  wp.rcNormalPosition = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  return wp;
}

void SerializeWindowPlacement(CArchive& ar, CWnd* pWnd) {
  if (ar.IsStoring()) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    // Without a placement there is no record to write, and leaving it out would shift everything
    // after it for the reader; the whole save fails instead.
    if (!pWnd || !::GetWindowPlacement(pWnd->m_hWnd, &wp)) AfxThrowArchiveException(CArchiveException::generic);
    WriteWindowPlacement(ar, wp);
  } else {
    // The record is read even when there is no window to apply it to, so that the archive stands
    // at the next part.
    const WINDOWPLACEMENT wp = ReadWindowPlacement(ar);
    if (pWnd && pWnd->m_hWnd) ::SetWindowPlacement(pWnd->m_hWnd, &wp);
  }
}

// --- the map template ----------------------------------------------------------------------

CMapDocTemplate::CMapDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                 CRuntimeClass* pViewClass)
    : CMultiDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

void CMapDocTemplate::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<WORD>(m_docList.GetCount());
    for (POSITION pos = GetFirstDocPosition(); pos;) GetNextDoc(pos)->Serialize(ar);
    return;
  }
  WORD count;
  ar >> count;
  CMonitorApp* app = MonitorApp();
  // Each new map window comes up active: the one that was active when the file was
  // written is made active again once the reading ends, however it ends.
  struct ActiveAgain {
    HWND frame = nullptr;
    // The window's handle is kept, not a pointer to the frame: a frame destroyed in the meantime
    // is no longer found in the permanent map, and nothing is activated.
    ~ActiveAgain() {
      if (auto* child = dynamic_cast<CMDIChildWnd*>(frame ? CWnd::FromHandlePermanent(frame) : nullptr))
        child->MDIActivate();
    }
  } active;
  for (WORD i = 0; i < count; ++i) {
    auto* doc = static_cast<CVoskDoc*>(CreateNewDocument());
    if (!doc) {
      AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC, MB_OK, static_cast<UINT>(-1));
      return;
    }
    const BOOL autoDelete = doc->m_bAutoDelete;
    // While this is off, destroying the frame and its view does not delete the document, so the
    // error paths below can delete it exactly once.
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    if (!frame) {
      AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC, MB_OK, static_cast<UINT>(-1));
      delete doc;
      return;
    }
    try {
      if (!doc->LoadFromArchive(ar)) AfxThrowArchiveException(CArchiveException::generic);
      // The document's own record has been read at this point. The view's record comes next in the
      // archive, and the view gets at it through this pointer during RestoreMapFrame.
      doc->m_pLoadArchive = &ar;
      RestoreMapFrame(frame, doc, FALSE, this);
      doc->m_pLoadArchive = nullptr;
      doc->m_bAutoDelete = autoDelete;
      if (auto* mapFrame = dynamic_cast<CVoskFrame*>(frame); mapFrame && mapFrame->m_wasActive) active.frame = frame->m_hWnd;
    } catch (...) {
      doc->m_pLoadArchive = nullptr;
      // The frame goes before the document, because its view still refers to the document. Maps
      // read in earlier rounds stay open.
      frame->DestroyWindow();
      delete doc;
      throw;
    }
    // Only a map restored in full is counted; LoadMapList bases its result on this number.
    if (app) ++app->m_mapsRead;
  }
}

// --- frames ----------------------------------------------------------------------------------

CVoskDoc* CreateMapFrame(CDocTemplate* pTemplate, const CViewProperties* properties) {
  auto* doc = static_cast<CVoskDoc*>(pTemplate->CreateNewDocument());
  if (!doc) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC, MB_OK, static_cast<UINT>(-1));
    return nullptr;
  }
  const BOOL autoDelete = doc->m_bAutoDelete;
  // A failed frame creation could otherwise delete the document along with its view, and the
  // delete below would then free it a second time.
  doc->m_bAutoDelete = FALSE;
  CFrameWnd* frame = pTemplate->CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC, MB_OK, static_cast<UINT>(-1));
    delete doc;
    return nullptr;
  }
  if (!doc->InitNewMap(properties)) {
    // Auto-delete has its former value again here, so when it is set the document goes with its
    // last view and must not be deleted here.
    frame->DestroyWindow();
    return nullptr;
  }
  pTemplate->InitialUpdateFrame(frame, doc, TRUE);
  return doc;
}

void RestoreMapFrame(CFrameWnd* pFrame, CVoskDoc* pDoc, BOOL bMakeVisible, CDocTemplate*) {
  // The initial update and the activation below work on the active view, so a frame without one
  // gets its first pane.
  if (!pFrame->GetActiveView()) {
    if (auto* pane = dynamic_cast<CView*>(pFrame->GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE)))
      pFrame->SetActiveView(pane, FALSE);
  }
  // The views handle this message before the call returns, so any load error is known in the next
  // lines.
  pFrame->SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  if (pDoc->m_loadError) {
    // The error is taken out of the document first, since the rethrow leaves the function at once.
    std::exception_ptr error = pDoc->m_loadError;
    pDoc->m_loadError = nullptr;
    std::rethrow_exception(error);
  }
  // The view takes the archive when it reads its record: a map without one is damaged.
  if (pDoc->m_pLoadArchive) AfxThrowArchiveException(CArchiveException::badClass);
  auto* frame = dynamic_cast<CVoskFrame*>(pFrame);
  // When the maps are read from the file, bMakeVisible is FALSE and only a map recorded as active
  // is activated.
  if (bMakeVisible || (frame && frame->m_wasActive)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ::GetWindowPlacement(pFrame->m_hWnd, &wp);
    // Passing on the current show command keeps a minimized or maximized frame in that state.
    pFrame->ActivateFrame(static_cast<int>(wp.showCmd));
    if (CView* view = pFrame->GetActiveView()) view->OnActivateView(TRUE, view, view);
  }
  pDoc->UpdateFrameCounts();
  pFrame->OnUpdateFrameTitle(TRUE);
}

void SetAllModified(BOOL modified, CDocTemplate* pTemplate) {
  if (!pTemplate) return;
  for (POSITION pos = pTemplate->GetFirstDocPosition(); pos;)
    static_cast<CVoskDoc*>(pTemplate->GetNextDoc(pos))->SetModified(modified);
}

BOOL AnyMapModified(CDocTemplate* pTemplate) {
  if (!pTemplate) return FALSE;
  for (POSITION pos = pTemplate->GetFirstDocPosition(); pos;)
    if (pTemplate->GetNextDoc(pos)->IsModified()) return TRUE;
  return FALSE;
}

BOOL FlashAlertedMaps(CDocTemplate* pTemplate) {
  BOOL any = FALSE;
  if (!pTemplate) return FALSE;
  // The loop does not stop at the first alerted map, since each of them has to flash. A map
  // without a view still counts for the result.
  for (POSITION pos = pTemplate->GetFirstDocPosition(); pos;) {
    auto* doc = static_cast<CVoskDoc*>(pTemplate->GetNextDoc(pos));
    if (!doc->IsAlerted()) continue;
    any = TRUE;
    CVoskView* view = doc->GetFirstView();
    // Each call flips the title bar once, so blinking takes repeated calls.
    if (CFrameWnd* frame = view ? view->GetParentFrame() : nullptr) frame->FlashWindow(TRUE);
  }
  return any;
}

CVoskDoc* FindMapByName(CDocTemplate* pTemplate, LPCSTR name) {
  if (!pTemplate || !name) return nullptr;
  for (POSITION pos = pTemplate->GetFirstDocPosition(); pos;) {
    auto* doc = static_cast<CVoskDoc*>(pTemplate->GetNextDoc(pos));
    if (lstrcmp(doc->GetProperties().m_name, name) == 0) return doc;
  }
  return nullptr;
}

// --- reading and writing ---------------------------------------------------------------------

BOOL SaveConfig(CMonitorApp* app) {
  CString path, temp;
  // Without a database directory nothing is saved and no message appears.
  if (!MapFilePath(path, kMapFileName) || !MapFilePath(temp, kMapTempName)) return FALSE;
  if (app->m_configUnreadable) {
    if (!KeepUnreadableFile(path)) return FALSE;
    // The flag is cleared only after KeepUnreadableFile agrees. Until then each save tries again
    // and leaves the old file alone.
    app->m_configUnreadable = FALSE;
  }
  CFile file;
  CFileException fe;
  if (!file.Open(temp, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe)) {
    ReportConfigException(path, &fe, TRUE, AFX_IDP_INVALID_FILENAME);
    return FALSE;
  }
  try {
    WaitCursor wait;
    CArchive ar(&file, CArchive::store, kStoreBuffer);
    // The order of these parts must match LoadConfig, which reads the first two, and LoadMapList,
    // which reads the rest.
    app->Serialize(ar);
    SerializeWindowPlacement(ar, AfxGetMainWnd());
    if (app->m_pMapTemplate) {
      app->m_pMapTemplate->Serialize(ar);
    } else {
      // A count of 0 keeps the file's layout the same when there is no template.
      ar << static_cast<WORD>(0);
    }
    // Closing the archive writes out its buffer, and only then can the file be flushed and closed.
    // The replacement needs the finished, closed file.
    ar.Close();
    file.Flush();
    file.Close();
    // ThrowOsError does nothing for code 0; any other code goes to the handler below like a write
    // error.
    CFileException::ThrowOsError(Int21Replace(Oem(temp).c_str(), Oem(path).c_str()));
  } catch (CException& e) {
    // The temporary file is closed before it is deleted. The old configuration file has not been
    // written to.
    file.Abort();
    Int21Delete(Oem(temp).c_str());
    ReportConfigException(path, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  // This waits for the replacement, so that after a failed save the maps still count as modified.
  SetAllModified(FALSE, app->m_pMapTemplate);
  return TRUE;
}

ConfigFile* LoadConfig(CMonitorApp* app, CWnd* pMainWnd) {
  auto holder = std::make_unique<ConfigFile>();
  if (!MapFilePath(holder->m_path, kMapFileName)) return nullptr;
  CFileException fe;
  if (!holder->m_file.Open(holder->m_path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
    // A missing file is no error: nothing is reported, and the next save simply creates it.
    if (fe.m_cause != CFileException::fileNotFound) {
      app->m_configUnreadable = TRUE;
      ReportConfigException(holder->m_path, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    }
    return nullptr;
  }
  try {
    WaitCursor wait;
    holder->m_pArchive = std::make_unique<CArchive>(&holder->m_file, CArchive::load, kLoadBuffer);
    // Every object of the file has one owner: no reference back to an object read before.
    holder->m_pArchive->m_bNoObjectRefs = TRUE;
    app->Serialize(*holder->m_pArchive);
    SerializeWindowPlacement(*holder->m_pArchive, pMainWnd);
  } catch (CException& e) {
    app->m_configUnreadable = TRUE;
    // The path is copied because the holder that owns it is freed next, which also closes the file
    // before the message is shown.
    const CString path = holder->m_path;
    holder.reset();
    ReportConfigException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return nullptr;
  }
  // From here the caller owns the holder, and the file stays open until LoadMapList has finished
  // with it.
  return holder.release();
}

BOOL LoadMapList(ConfigFile* holder, CMonitorApp* app) {
  // Ownership is taken at once, so the holder is freed on every path.
  std::unique_ptr<ConfigFile> owner(holder);
  try {
    WaitCursor wait;
    if (app->m_pMapTemplate) app->m_pMapTemplate->Serialize(*owner->m_pArchive);
    // Archive and file are closed explicitly, in this order, so that an error in closing reaches
    // the handler; the destructor would drop it.
    owner->m_pArchive->Close();
    owner->m_pArchive.reset();
    owner->m_file.Close();
  } catch (CException& e) {
    app->m_configUnreadable = TRUE;
    const CString path = owner->m_path;
    owner.reset();
    ReportConfigException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
  }
  // Maps read before an error count, so the result can be TRUE after a reported failure.
  return app->m_mapsRead > 0;
}
