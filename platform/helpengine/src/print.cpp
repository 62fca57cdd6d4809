// Printing the topic shown on the default printer (a PDF through the window system's
// printer): the topic is laid out for the page width at the printer's resolution and
// split into pages between lines. The topics printed while one macro runs share one job.
#include <algorithm>

#include "internal.h"

namespace helpengine {

namespace {

// The page starts (layout y) so that no line is cut: a page ends before the first piece
// that would pass its bottom.
std::vector<int> PageStarts(const TopicLayout& layout, int pageHeight) {
  std::vector<int> starts{0};
  for (const Piece& p : layout.pieces) {
    if (p.y + p.cy > starts.back() + pageHeight && p.y > starts.back()) starts.push_back(p.y);
  }
  return starts;
}

HDC StartJob() {
  HDC dc = CreateDC("WINSPOOL", "PDF", nullptr, nullptr);
  if (dc == nullptr) return nullptr;
  const std::string name = S().file && !S().file->file.title.empty() ? S().file->file.title : "Help";
  DOCINFO doc{sizeof(DOCINFO), name.c_str(), nullptr};
  if (StartDoc(dc, &doc) <= 0) {
    DeleteDC(dc);
    return nullptr;
  }
  return dc;
}

}  // namespace

BOOL PrintTopic() {
  Session& s = S();
  if (!s.topic) return FALSE;
  HDC dc = s.printJob;
  const bool ownJob = s.macroDepth == 0;
  if (dc == nullptr) {
    dc = StartJob();
    if (dc == nullptr) {
      Report("The topic cannot be printed: the printer cannot be used.");
      return FALSE;
    }
    if (!ownJob) s.printJob = dc;
  }
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY), margin = dpi * 3 / 4;
  const int width = GetDeviceCaps(dc, HORZRES) - 2 * margin, height = GetDeviceCaps(dc, VERTRES) - 2 * margin;
  BOOL ok = TRUE;
  {
    Fonts fonts(dpi);
    TopicLayout layout = LayoutTopic(dc, fonts, *s.topic, width, dpi);
    std::vector<int> starts = PageStarts(layout, height);
    for (size_t i = 0; i < starts.size() && ok; ++i) {
      const int end = i + 1 < starts.size() ? starts[i + 1] : layout.height;
      ok = StartPage(dc) > 0;
      if (ok) DrawPieces(dc, fonts, layout, starts[i], end, margin, margin);
      ok = ok && EndPage(dc) > 0;
    }
  }
  if (!ok) {
    if (s.printJob == dc) s.printJob = nullptr;
    AbortDoc(dc);
    DeleteDC(dc);
    Report("The topic could not be printed.");
    return FALSE;
  }
  if (ownJob) {
    EndDoc(dc);
    DeleteDC(dc);
  }
  return TRUE;
}

void EndPrintJob() {
  Session& s = S();
  if (s.printJob == nullptr) return;
  EndDoc(s.printJob);
  DeleteDC(s.printJob);
  s.printJob = nullptr;
}

}  // namespace helpengine
