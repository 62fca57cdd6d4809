// Laying a topic out: its title, headings, paragraphs and bullet items word-wrapped to a
// width, in fonts sized for the device (the screen or the printer), with the hotspots in
// their own underlined font. The layout is a list of pieces of text with their boxes;
// the window paints and hit-tests them, printing splits them into pages.
#include <algorithm>

#include "internal.h"

namespace helpengine {

namespace {

struct FontSpec {
  int points;
  int weight;
  BYTE underline;
};
// The rows are indexed by the Font values, so they must keep that enum's order: title, heading,
// body, link. The link row is the body row with the underline set.
constexpr FontSpec kSpecs[kFontCount] = {{14, FW_BOLD, 0}, {11, FW_BOLD, 0}, {10, FW_NORMAL, 0}, {10, FW_NORMAL, 1}};

// Turns points into device pixels, rounded to the nearest: at 96 dpi, 10 points give 960 / 72 = 13
// pixels and 14 points give 19.
int Points(int points, int dpi) { return MulDiv(points, dpi, 72); }

int LineHeight(HDC dc, HFONT font) {
  HFONT old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  return tm.tmHeight + tm.tmExternalLeading;
}

int Width(HDC dc, const std::string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Places words of one paragraph line after line.
class Flow {
 public:
  // Every line of the flow gets the one lineHeight, whatever fonts its runs use, so hotspots and
  // plain text of a paragraph share the same line tops.
  Flow(HDC dc, const Fonts& fonts, TopicLayout* out, int left, int right, int y, int lineHeight)
      : dc_(dc), fonts_(fonts), out_(out), left_(left), right_(right), x_(left), y_(y), line_(lineHeight) {}

  // Cuts the text after each blank, so "one two" is placed as "one " and "two". Successive calls
  // continue on the same line, which lets a paragraph change font or hotspot in the middle of a
  // line.
  void Add(const std::string& text, int font, int hotspot) {
    HFONT old = SelectObject(dc_, fonts_.font[font]);
    for (size_t i = 0; i < text.size();) {
      size_t end = text.find(' ', i);
      end = end == std::string::npos ? text.size() : end + 1;
      std::string word = text.substr(i, end - i);
      i = end;
      std::string bare = word;
      while (!bare.empty() && bare.back() == ' ') bare.pop_back();
      // The word is tested without its blank, which may hang over the right edge. A word wider
      // than the whole line stays at the line's start, because x_ > left_ is false there;
      // otherwise it would only leave an empty line behind.
      if (x_ > left_ && x_ + Width(dc_, bare) > right_) {
        NewLine();
        if (bare.empty()) continue;  // no blanks at the start of a line
      }
      const int w = Width(dc_, word);
      Piece* last = out_->pieces.empty() ? nullptr : &out_->pieces.back();
      // Words join the last piece while line, font and hotspot agree. lineStart_ is needed for
      // bullet items: the bullet sign lies on the same y in the same font with hotspot -1, and the
      // first word would otherwise be joined to it.
      if (last && !lineStart_ && last->y == y_ && last->font == font && last->hotspot == hotspot) {
        last->text += word;
        last->cx += w;
      } else {
        out_->pieces.push_back(Piece{x_, y_, w, line_, font, word, hotspot});
      }
      lineStart_ = false;
      x_ += w;
    }
    SelectObject(dc_, old);
  }
  void NewLine() {
    // The blanks that ended the line are not part of it (nor of its underline).
    if (!out_->pieces.empty() && out_->pieces.back().y == y_) {
      Piece& last = out_->pieces.back();
      size_t n = last.text.size();
      while (n > 0 && last.text[n - 1] == ' ') --n;
      if (n < last.text.size()) {
        // The last piece may be in another font than the one Add is placing, so its own font is
        // selected for measuring and Add's is put back afterwards.
        HFONT old = SelectObject(dc_, fonts_.font[last.font]);
        last.text.resize(n);
        last.cx = Width(dc_, last.text);
        SelectObject(dc_, old);
      }
    }
    y_ += line_;
    x_ = left_;
    lineStart_ = true;
  }
  // The bottom of the current line; a flow without any words still takes up one line.
  int End() { return y_ + line_; }

 private:
  HDC dc_;
  const Fonts& fonts_;
  TopicLayout* out_;
  int left_, right_, x_, y_, line_;
  bool lineStart_ = true;
};

}  // namespace

Fonts::Fonts(int dpi) {
  // The negative height asks for the character height rather than the cell height, which is how
  // point sizes are meant.
  for (int i = 0; i < kFontCount; ++i)
    font[i] = CreateFont(-Points(kSpecs[i].points, dpi), 0, 0, 0, kSpecs[i].weight, 0, kSpecs[i].underline, 0,
                         ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS, "Arial");
}

Fonts::~Fonts() {
  for (HFONT f : font)
    if (f) DeleteObject(f);
}

TopicLayout LayoutTopic(HDC dc, const Fonts& fonts, const Topic& topic, int width, int dpi) {
  TopicLayout layout;
  const int margin = Points(6, dpi), gap = Points(5, dpi), indent = Points(14, dpi);
  // At 96 dpi the margin is 8 pixels, so a width of 400 gives lines from 8 to 392. The maximum
  // keeps right beyond left when the window is narrower than its margins.
  const int left = margin, right = std::max(left + 1, width - margin);
  int y = margin;
  {
    Flow title(dc, fonts, &layout, left, right, y, LineHeight(dc, fonts.font[kTitleFont]));
    title.Add(topic.title, kTitleFont, -1);
    y = title.End() + gap;
  }
  for (const Paragraph& p : topic.paragraphs) {
    const int base = p.kind == ParagraphKind::Heading ? kHeadingFont : kBodyFont;
    // Added to the gap left by the block before, so a heading stands two gaps below it.
    if (p.kind == ParagraphKind::Heading) y += gap;
    int start = left;
    if (p.kind == ParagraphKind::Bullet) {
      // The sign has a flow of its own whose end is not used: y stays put, and the item's text
      // starts on the same line, indented, with wrapped lines aligned under it.
      Flow bullet(dc, fonts, &layout, left + Points(4, dpi), right, y, LineHeight(dc, fonts.font[base]));
      bullet.Add("\x95", base, -1);
      start = left + indent;
    }
    Flow flow(dc, fonts, &layout, start, right, y, LineHeight(dc, fonts.font[base]));
    for (const Run& run : p.runs) {
      if (run.kind == RunKind::Text) {
        flow.Add(run.text, base, -1);
        continue;
      }
      // The target is stored before its text is placed, so its index is size() - 1. A hotspot that
      // wraps becomes several pieces with this same index.
      layout.hotspots.push_back(HotspotTarget{run.kind, run.context, run.macro, run.text});
      flow.Add(run.text, kLinkFont, static_cast<int>(layout.hotspots.size() - 1));
    }
    y = flow.End() + gap;
  }
  layout.height = y + margin;
  return layout;
}

void DrawPieces(HDC dc, const Fonts& fonts, const TopicLayout& layout, int from, int to, int dx, int dy) {
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  for (const Piece& p : layout.pieces) {
    // Boxes that only touch the range are skipped: with from = 500, a piece ending at 500 is left
    // out. A piece that crosses an edge is drawn whole.
    if (p.y + p.cy <= from || p.y >= to) continue;
    HFONT old = SelectObject(dc, fonts.font[p.font]);
    SetTextColor(dc, p.hotspot >= 0 ? RGB(0, 128, 0) : RGB(0, 0, 0));
    TextOut(dc, dx + p.x, dy + p.y - from, p.text.data(), static_cast<int>(p.text.size()));
    SelectObject(dc, old);
  }
  SetBkMode(dc, oldMode);
}

}  // namespace helpengine
