// A small MDI program on the class library: a main frame with a menu, two document
// windows with scrolling views, and a dialog. It runs without a person on the virtual
// clock (BRISLE_CLOCK=virtual, BRISLE_RUN_FOR) and writes the screen when it ends
// (BRISLE_SCREENSHOT); the tests look at that picture.
#include <cstdio>

#include "afxdlgs.h"
#include "afxwin.h"
#include "resource.h"

class CSampleDoc : public CDocument {
  DECLARE_DYNCREATE(CSampleDoc)
 public:
  int m_shapes = 3;
};
IMPLEMENT_DYNCREATE(CSampleDoc, CDocument)

class CSampleView : public CScrollView {
  DECLARE_DYNCREATE(CSampleView)
 public:
  void OnInitialUpdate() override {
    SetScrollSizes(MM_TEXT, CSize(600, 400));
    CScrollView::OnInitialUpdate();
  }
  void OnDraw(CDC* pDC) override {
    auto* pDoc = static_cast<CSampleDoc*>(GetDocument());
    CFont font;
    font.CreateFont(-13, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0x20, "Arial");
    CFont* pOldFont = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    pDC->TextOut(10, 8, pDoc->GetTitle());
    pDC->SelectObject(pOldFont);
    CPen pen(PS_SOLID, 2, RGB(0, 0, 128));
    CBrush brush(RGB(255, 255, 0));
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    for (int i = 0; i < pDoc->m_shapes; ++i) {
      int x = 20 + i * 70;
      if (i % 2) pDC->Ellipse(x, 40, x + 50, 90);
      else pDC->Rectangle(x, 40, x + 50, 90);
    }
    pDC->MoveTo(20, 110);
    pDC->LineTo(20 + pDoc->m_shapes * 70, 110);
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldBrush);
  }
};
IMPLEMENT_DYNCREATE(CSampleView, CScrollView)

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
};
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

class CShapesDlg : public CDialog {
 public:
  CShapesDlg() : CDialog(IDD_SHAPES) {}
  CString m_name = "Sheet";
  int m_shapes = 3;
  int m_filled = 1;
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_NAME, m_name);
    DDV_MaxChars(pDX, m_name, 20);
    DDX_Text(pDX, IDC_SHAPES, m_shapes);
    DDV_MinMaxInt(pDX, m_shapes, 1, 8);
    DDX_Check(pDX, IDC_FILLED, m_filled);
  }
  void OnCancel() override { DestroyWindow(); }
  void OnOK() override {
    if (UpdateData(TRUE)) DestroyWindow();
  }
};

class CSampleApp : public CWinApp {
 public:
  CShapesDlg m_dlg;
  BOOL InitInstance() override {
    SetDialogBkColor();
    AddDocTemplate(new CMultiDocTemplate(IDR_SHEET, RUNTIME_CLASS(CSampleDoc), RUNTIME_CLASS(CMDIChildWnd),
                                         RUNTIME_CLASS(CSampleView)));
    auto* pFrame = new CMainFrame;
    if (!pFrame->LoadFrame(IDR_MAIN, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return FALSE;
    m_pMainWnd = pFrame;
    pFrame->SetWindowPos(nullptr, 40, 30, 700, 520, SWP_NOZORDER);
    pFrame->ShowWindow(m_nCmdShow);
    pFrame->UpdateWindow();
    OnFileNew();
    OnFileNew();
    pFrame->MDITile(MDITILE_VERTICAL);
    // The dialog stays open beside the frame (modeless), so that the picture shows it.
    if (m_dlg.Create(IDD_SHAPES, pFrame)) m_dlg.SetWindowPos(nullptr, 600, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
  }
  void OnAppAbout() {
    CDialog about(IDD_ABOUT);
    about.DoModal();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSampleApp, CWinApp)
  ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CSampleApp theApp;

extern const WinModuleDescriptor g_sampleModule;

int main(int argc, char** argv) {
  WinSetProgramModule(&g_sampleModule);
  return AfxWinMain(GetModuleHandle(nullptr), nullptr, argc > 1 ? argv[1] : const_cast<char*>(""), SW_SHOWNORMAL);
}
