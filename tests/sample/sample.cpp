// A small MDI program on the class library: a main frame with a menu, two document
// windows with scrolling views, and a dialog. It runs without a person on the virtual
// clock (BRISLE_CLOCK=virtual, BRISLE_RUN_FOR) and writes the screen when it ends
// (BRISLE_SCREENSHOT); the tests look at that picture.
//
// The views register with the bubble help library when it is there: pointing at a shape
// shows a bubble that names it, and the first shape's bubble is shown at start.
#include <cstdio>

#include "afxdlgs.h"
#include "afxwin.h"
#include "kvrbub01.h"
#include "resource.h"

// The bubble help library, bound by ordinal; every call does nothing without it.
class CBubbles {
 public:
  void Load() {
    HINSTANCE lib = ::LoadLibrary("KVRBUB01.DLL");
    if (reinterpret_cast<uintptr_t>(lib) < 32) return;
    m_lib = lib;
    m_unregister = reinterpret_cast<decltype(&BUBBLEUNREGISTER)>(::GetProcAddress(lib, MAKEINTRESOURCE(2)));
    m_register = reinterpret_cast<decltype(&BUBBLEREGISTER)>(::GetProcAddress(lib, MAKEINTRESOURCE(3)));
    m_end = reinterpret_cast<decltype(&BUBBLEEND)>(::GetProcAddress(lib, MAKEINTRESOURCE(4)));
    m_help = reinterpret_cast<decltype(&BUBBLEHELP)>(::GetProcAddress(lib, MAKEINTRESOURCE(5)));
    if (!m_unregister || !m_register || !m_end || !m_help) Free();
  }
  void Free() {
    if (m_lib) ::FreeLibrary(m_lib);
    m_lib = nullptr;
  }
  void Register(HWND hwnd) {
    if (m_lib) m_register(hwnd);
  }
  void Unregister(HWND hwnd) {
    if (m_lib) m_unregister(hwnd);
  }
  void Show(HWND hwnd, LPCSTR text, CPoint at, WORD shape) {
    if (m_lib) m_help(hwnd, text, 0, at.x, at.y, shape, nullptr);
  }
  void End(HWND hwnd) {
    if (m_lib) m_end(hwnd);
  }

 private:
  HINSTANCE m_lib = nullptr;
  decltype(&BUBBLEUNREGISTER) m_unregister = nullptr;
  decltype(&BUBBLEREGISTER) m_register = nullptr;
  decltype(&BUBBLEEND) m_end = nullptr;
  decltype(&BUBBLEHELP) m_help = nullptr;
};
CBubbles g_bubbles;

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
  // Shape i spans x 20 + 70 i to 70 + 70 i and y 40 to 90 of the sheet.
  static CRect ShapeRect(int i) { return CRect(20 + i * 70, 40, 70 + i * 70, 90); }
  // The shape's bubble, pointing at its centre.
  void ShowShapeBubble(int i) {
    static const char* const kNames[] = {"Rectangle", "Ellipse"};
    char text[64];
    snprintf(text, sizeof text, "%s %d of this sheet", kNames[i % 2], i + 1);
    CPoint at = ShapeRect(i).CenterPoint() - GetDeviceScrollPosition();
    g_bubbles.Show(m_hWnd, text, at, i % 2 ? BUBBLE_ELLIPSE : BUBBLE_ROUNDRECT);
    m_bubbleShape = i;
  }
  int OnCreate(LPCREATESTRUCT lpcs) {
    if (CScrollView::OnCreate(lpcs) == -1) return -1;
    g_bubbles.Register(m_hWnd);
    return 0;
  }
  void OnDestroy() {
    g_bubbles.Unregister(m_hWnd);
    CScrollView::OnDestroy();
  }
  void OnMouseMove(UINT, CPoint point) {
    point.Offset(GetDeviceScrollPosition());
    auto* pDoc = static_cast<CSampleDoc*>(GetDocument());
    int hit = -1;
    for (int i = 0; i < pDoc->m_shapes; ++i)
      if (ShapeRect(i).PtInRect(point)) hit = i;
    if (hit == m_bubbleShape) return;
    if (hit < 0) {
      g_bubbles.End(m_hWnd);
      m_bubbleShape = -1;
    } else {
      ShowShapeBubble(hit);
    }
  }
  int m_bubbleShape = -1;  // the shape whose bubble is shown
  DECLARE_MESSAGE_MAP()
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

BEGIN_MESSAGE_MAP(CSampleView, CScrollView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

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
    g_bubbles.Load();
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
    if (CMDIChildWnd* pChild = pFrame->MDIGetActive())
      if (auto* pView = dynamic_cast<CSampleView*>(pChild->GetActiveView())) pView->ShowShapeBubble(0);
    // The dialog stays open beside the frame (modeless), so that the picture shows it.
    if (m_dlg.Create(IDD_SHAPES, pFrame)) m_dlg.SetWindowPos(nullptr, 600, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
  }
  int ExitInstance() override {
    g_bubbles.Free();
    return CWinApp::ExitInstance();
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
