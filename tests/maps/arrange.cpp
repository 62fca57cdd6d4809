// The program talwiew that arranges its maps once start-up is done, as a person would
// who opens the demo for the first time:
//
//   maps_arrange
//
// The main window takes the whole screen, each map window the whole of the main window's
// client area, and each map's top-level nodes stand on an ellipse in the order of their
// names (the demo's post offices are named around their ring). The maps are saved and
// the program ends through its normal shut-down. Everything else is the program's own
// (start-up with the answers file, the map file, the statistics database).
#include <algorithm>
#include <cmath>
#include <vector>

#include "monitor/maps/mapfile.h"
#include "monitor/maps/vview.h"
#include "monitor/monitorapp.h"
#include "monitor/resource.h"
#include "monitor/statuslog.h"

namespace {

void Fill(CWnd* wnd, const RECT& r) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  wp.showCmd = SW_SHOWNORMAL;
  wp.ptMinPosition = POINT{-1, -1};
  wp.ptMaxPosition = POINT{-1, -1};
  wp.rcNormalPosition = r;
  wnd->SetWindowPlacement(&wp);
}

void Arrange(CVoskDoc* doc) {
  CVoskView* view = doc->GetFirstView();
  if (!view) return;
  CFrameWnd* frame = view->GetParentFrame();
  RECT client;
  ::GetClientRect(::GetParent(frame->m_hWnd), &client);
  Fill(frame, client);
  view->SetZoom(CSize(100, 100), CSize(100, 100));
  view->ScrollToPosition(CPoint(0, 0));
  CRect area;
  view->GetClientRect(&area);
  CXObjManager& objects = doc->m_objects;
  std::vector<CXNode*> nodes;
  for (POSITION pos = objects.m_nodes.GetHeadPosition(); pos;) nodes.push_back(static_cast<CXNode*>(objects.m_nodes.GetNext(pos)));
  std::sort(nodes.begin(), nodes.end(), [](CXNode* a, CXNode* b) { return a->GetName().CompareNoCase(b->GetName()) < 0; });
  const CSize cell = SystemCellSize();
  const double cx = area.Width() / 2.0, cy = area.Height() / 2.0 - 10;
  const double rx = std::max(60.0, cx - 80), ry = std::max(60.0, cy - 50);
  const double pi = 3.14159265358979;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const double a = 2 * pi * static_cast<double>(i) / static_cast<double>(nodes.size());
    nodes[i]->m_position = CPoint(static_cast<int>(cx + rx * std::sin(a)) - cell.cx / 2,
                                  static_cast<int>(cy - ry * std::cos(a)) - cell.cy / 2);
  }
  for (CXNode* node : nodes) objects.RecalcConnectionsOf(node);
  doc->SetModified(TRUE);
  doc->UpdateAllViews(nullptr, kHintErase, nullptr);
}

class CArrangeApp : public CMonitorApp {
 public:
  BOOL InitInstance() override {
    if (!CMonitorApp::InitInstance()) return FALSE;
    if (m_pMainWnd) {
      Fill(m_pMainWnd, RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
      m_pMainWnd->UpdateWindow();
    }
    if (m_pMapTemplate)
      for (POSITION pos = m_pMapTemplate->GetFirstDocPosition(); pos;)
        Arrange(static_cast<CVoskDoc*>(m_pMapTemplate->GetNextDoc(pos)));
    SaveConfig();
    if (m_pMainWnd) m_pMainWnd->PostMessage(WM_CLOSE);
    return TRUE;
  }
};

}  // namespace

int main() {
  // As in talwiew: the application object lives in main.
  CArrangeApp app;
  WinSetProgramModule(TalwiewModule());
  EnableStatusLogFile(TRUE);
  return AfxWinMain(GetModuleHandle(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
}
