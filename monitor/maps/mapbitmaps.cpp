// The maps' pictures, drawn once at start from a few shapes each: a sketch is a grid of
// colour characters; every bitmap resource is a sketch read through one palette (the
// image of a status, the mask, or the monochrome image of a status).
#include "monitor/maps/mapbitmaps.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kIcon = 32;

// The characters of a sketch. ' ' is the ground around the picture; '*' and '+' are
// the status colour and its dark shade.
constexpr char kGround = ' ', kBlack = 'k', kWhite = 'w', kSilver = 's', kGray = 'g', kNavy = 'n', kBlue = 'b',
               kMaroon = 'r', kYellow = 'y', kSkin = 'p', kTeal = 't', kStatus = '*', kStatusDark = '+';
constexpr char kKey[] = " kwsgnbrypt*+";
// Characters drawn black in a monochrome image (the others white, the status part by
// status).
constexpr char kDarkInMono[] = "kgnbrt+";

// The status colours (normal, warning, error) and their dark shades.
constexpr COLORREF kStatusColour[3] = {RGB(0, 255, 0), RGB(255, 255, 0), RGB(255, 0, 0)};
constexpr COLORREF kStatusShade[3] = {RGB(0, 128, 0), RGB(128, 128, 0), RGB(128, 0, 0)};

// One palette per use, in the order of kKey.
std::array<COLORREF, sizeof kKey - 1> Palette(COLORREF ground, int status) {
  return {ground,           RGB(0, 0, 0),       RGB(255, 255, 255),   RGB(192, 192, 192), RGB(128, 128, 128),
          RGB(0, 0, 128),   RGB(0, 0, 255),     RGB(128, 0, 0),       RGB(255, 255, 0),   RGB(255, 204, 153),
          RGB(0, 128, 128), kStatusColour[status], kStatusShade[status]};
}
const auto kImagePalettes = std::array{Palette(RGB(0, 0, 0), 0), Palette(RGB(0, 0, 0), 1), Palette(RGB(0, 0, 0), 2)};
const auto kOpaquePalette = Palette(RGB(255, 255, 255), 0);
constexpr char kTwoKey[] = "kw";
constexpr COLORREF kTwoColours[] = {RGB(0, 0, 0), RGB(255, 255, 255)};

class Sketch {
 public:
  Sketch(int w, int h) : m_w(w), m_h(h), m_rows(h, std::string(w, kGround)) {}

  int Width() const { return m_w; }
  int Height() const { return m_h; }
  char At(int x, int y) const { return m_rows[y][x]; }
  void Put(int x, int y, char c) {
    if (x >= 0 && x < m_w && y >= 0 && y < m_h) m_rows[y][x] = c;
  }
  // Rectangles exclude their right and bottom edges.
  void Fill(int l, int t, int r, int b, char c) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) Put(x, y, c);
  }
  // A rectangle with a black edge, filled with c.
  void Box(int l, int t, int r, int b, char c) {
    Fill(l, t, r, b, kBlack);
    Fill(l + 1, t + 1, r - 1, b - 1, c);
  }
  void Line(int x0, int y0, int x1, int y1, char c) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i)
      Put(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), c);
  }
  // The pixels whose centres lie inside, filled with c and edged black where a
  // neighbour lies outside.
  void Shape(const std::function<bool(double, double)>& inside, char c) {
    auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < m_w && y < m_h && inside(x + 0.5, y + 0.5); };
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x) {
        if (!in(x, y)) continue;
        const bool edge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
        m_rows[y][x] = edge ? kBlack : c;
      }
  }
  void Disc(double cx, double cy, double r, char c) {
    Shape([=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c);
  }
  // A triangle through three points (any winding).
  void Triangle(double ax, double ay, double bx, double by, double cx, double cy, char c) {
    auto side = [](double px, double py, double qx, double qy, double x, double y) {
      return (qx - px) * (y - py) - (qy - py) * (x - px);
    };
    Shape(
        [=](double x, double y) {
          const double s1 = side(ax, ay, bx, by, x, y), s2 = side(bx, by, cx, cy, x, y), s3 = side(cx, cy, ax, ay, x, y);
          return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
        },
        c);
  }
  const std::vector<std::string>& Rows() const { return m_rows; }

 private:
  int m_w, m_h;
  std::vector<std::string> m_rows;
};

// --- the pictures ----------------------------------------------------------------------------

// A letter of the tags on gateway icons: 5 rows top to bottom, 'k' ink, as wide as its
// rows.
struct Glyph {
  char letter;
  const char* rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'B', {"kk ", "k k", "kk ", "k k", "kk "}}, {'D', {"kk ", "k k", "k k", "k k", "kk "}},
    {'F', {"kkk", "k  ", "kk ", "k  ", "k  "}}, {'G', {"kkk", "k  ", "k k", "k k", "kkk"}},
    {'H', {"k k", "k k", "kkk", "k k", "k k"}}, {'M', {"k   k", "kk kk", "k k k", "k   k", "k   k"}},
    {'O', {"kkk", "k k", "k k", "k k", "kkk"}}, {'P', {"kkk", "k k", "kkk", "k  ", "k  "}},
    {'R', {"kk ", "k k", "kk ", "k k", "k k"}}, {'S', {"kkk", "k  ", "kkk", "  k", "kkk"}},
    {'U', {"k k", "k k", "k k", "k k", "kkk"}}, {'X', {"k k", "k k", " k ", "k k", "k k"}},
    {'4', {"k k", "k k", "kkk", "  k", "  k"}},
};

const Glyph* GlyphOf(char letter) {
  for (const Glyph& g : kGlyphs)
    if (g.letter == letter) return &g;
  return nullptr;
}

int GlyphWidth(char letter) {
  const Glyph* g = GlyphOf(letter);
  return g ? static_cast<int>(std::string(g->rows[0]).size()) : 0;
}

void Letter(Sketch& s, int x, int y, char letter) {
  const Glyph* g = GlyphOf(letter);
  if (!g) return;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; g->rows[j][i]; ++i)
      if (g->rows[j][i] == 'k') s.Put(x + i, y + j, kBlack);
}

// Two letters centred on the column cx.
void Tag(Sketch& s, int cx, int y, const char* tag) {
  const int w = GlyphWidth(tag[0]) + 1 + GlyphWidth(tag[1]);
  const int x = cx - w / 2;
  Letter(s, x, y, tag[0]);
  Letter(s, x + GlyphWidth(tag[0]) + 1, y, tag[1]);
}

// A house: a roof over walls with a door and two windows, in the box (l, t, r, b).
void House(Sketch& s, int l, int t, int r, int b, char roof, char walls) {
  const int eaves = t + (b - t) * 2 / 5;
  s.Triangle((l + r) / 2.0, t, l - 1.5, eaves + 0.5, r + 1.5, eaves + 0.5, roof);
  s.Box(l, eaves, r, b, walls);
  const int w = r - l, door = std::max(2, w / 4);
  s.Box((l + r - door) / 2, b - (b - eaves) / 2, (l + r + door) / 2 + 1, b, kNavy);
  if (w >= 14) {
    const int win = std::max(3, w / 5), top = eaves + 2;
    s.Box(l + 2, top, l + 2 + win, top + win, kWhite);
    s.Box(r - 2 - win, top, r - 2, top + win, kWhite);
  }
}

// An envelope in the box (l, t, r, b).
void Envelope(Sketch& s, int l, int t, int r, int b, char paper) {
  s.Box(l, t, r, b, paper);
  const int mx = (l + r - 1) / 2, my = (t + b) / 2;
  s.Line(l + 1, t + 1, mx, my, kBlack);
  s.Line(r - 2, t + 1, mx + ((l + r - 1) % 2 ? 1 : 0), my, kBlack);
}

// The post office: a house with mail in its gable, walls in the status colour.
Sketch PostOffice() {
  Sketch s(kIcon, kIcon);
  House(s, 5, 1, 27, 29, kMaroon, kStatus);
  Envelope(s, 12, 6, 20, 11, kWhite);
  s.Fill(2, 29, 30, 31, kGray);
  return s;
}

// The post office on directory-exchange maps: a navy roof and an address card.
Sketch POOnKYVMap() {
  Sketch s(kIcon, kIcon);
  House(s, 3, 1, 25, 29, kNavy, kStatus);
  s.Fill(0, 29, 26, 31, kGray);
  s.Box(18, 17, 31, 31, kWhite);
  for (int y = 20; y < 29; y += 3) s.Line(20, y, 28, y, kGray);
  return s;
}

// A group: three houses, on a white ground (groups have no mask).
Sketch Group(char roof) {
  Sketch s(kIcon, kIcon);
  s.Fill(0, 0, kIcon, kIcon, kWhite);
  House(s, 2, 2, 14, 17, roof, kSilver);
  House(s, 18, 2, 30, 17, roof, kSilver);
  House(s, 9, 14, 23, 31, roof, kSilver);
  return s;
}

// A mobile user: a person with a portable computer, the shirt in the status colour.
Sketch MobileUser() {
  Sketch s(kIcon, kIcon);
  s.Disc(13, 7, 5, kSkin);
  s.Box(6, 13, 21, 24, kStatus);
  s.Box(8, 23, 12, 31, kNavy);
  s.Box(15, 23, 19, 31, kNavy);
  s.Box(19, 17, 31, 25, kGray);
  s.Fill(20, 18, 30, 24, kTeal);
  s.Box(17, 25, 31, 28, kSilver);
  return s;
}

// The scheduling agent: a clock with a rim in the status colour.
Sketch Agent() {
  Sketch s(kIcon, kIcon);
  s.Disc(16, 16, 15, kStatus);
  s.Disc(16, 16, 11, kWhite);
  for (int i = 0; i < 12; ++i) {
    const double a = i * 3.14159265358979 / 6;
    s.Put(static_cast<int>(std::lround(16 + 9 * std::sin(a) - 0.5)), static_cast<int>(std::lround(16 - 9 * std::cos(a) - 0.5)), kBlack);
  }
  s.Line(15, 15, 15, 8, kBlack);
  s.Line(16, 15, 16, 8, kBlack);
  s.Line(16, 15, 22, 19, kBlack);
  s.Line(16, 16, 22, 20, kBlack);
  return s;
}

// A queue of messages: three envelopes in the status colour.
Sketch Queue() {
  Sketch s(kIcon, kIcon);
  Envelope(s, 13, 3, 31, 14, kStatus);
  Envelope(s, 7, 10, 25, 21, kStatus);
  Envelope(s, 1, 17, 19, 28, kStatus);
  return s;
}

// A queue to another mail system: the queue with an arrow leading out.
Sketch ExternalQueue() {
  Sketch s = Queue();
  s.Box(18, 24, 25, 29, kBlue);
  s.Triangle(24, 20.5, 31.5, 26.5, 24, 32.5, kBlue);
  return s;
}

// A gateway: a gate of two towers in the status colour, a passage with traffic both
// ways between them, and a plate naming its kind.
Sketch Gateway(const char* tag) {
  Sketch s(kIcon, kIcon);
  for (int l : {1, 22}) {
    s.Box(l, 4, l + 9, 29, kStatus);
    s.Box(l + 3, 1, l + 6, 5, kStatus);
  }
  s.Box(9, 6, 23, 17, kWhite);
  s.Line(11, 9, 20, 9, kBlack);
  s.Line(18, 7, 20, 9, kBlack);
  s.Line(18, 11, 20, 9, kBlack);
  s.Line(11, 14, 20, 14, kBlack);
  s.Line(11, 14, 13, 12, kBlack);
  s.Line(11, 14, 13, 16, kBlack);
  s.Box(6, 20, 26, 31, kWhite);
  Tag(s, 16, 23, tag);
  return s;
}

// The arrows of directory-exchange connections: arrow k points in the direction of
// octant k (0 north, clockwise), centred in its 16 x 15 cell.
constexpr int kArrowW = 16, kArrowH = 15;
Sketch Arrows() {
  Sketch strip(kArrowW * 8, kArrowH);
  for (int k = 0; k < 8; ++k) {
    Sketch one(kArrowW, kArrowH);
    const double a = k * 3.14159265358979 / 4, dx = std::sin(a), dy = -std::cos(a);
    const double cx = 8, cy = 7.5, tip = 7, back = 5, half = 5;
    one.Triangle(cx + dx * tip, cy + dy * tip, cx - dx * back - dy * half, cy - dy * back + dx * half,
                 cx - dx * back + dy * half, cy - dy * back - dx * half, kNavy);
    for (int y = 0; y < kArrowH; ++y)
      for (int x = 0; x < kArrowW; ++x) strip.Put(k * kArrowW + x, y, one.At(x, y));
  }
  return strip;
}

// --- the resources ---------------------------------------------------------------------------

// A bitmap kept for the life of the program: its rows and its resource record.
struct Picture {
  UINT id;
  std::vector<std::string> cells;
  std::vector<const char*> rows;
  WinBitmapResource bitmap{};
};

enum class Use { kImage, kOpaque, kMask, kMono };

// The rows of a sketch as one use reads them: the image keeps the sketch's characters
// (its palette says the colours), the mask and the monochrome image are black and white.
std::vector<std::string> Read(const Sketch& s, Use use, int status) {
  std::vector<std::string> rows = s.Rows();
  if (use == Use::kImage || use == Use::kOpaque) return rows;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      const char c = s.At(x, y);
      bool black;
      if (use == Use::kMask) black = c != kGround;
      else if (c == kStatus) black = status == 2 || (status == 1 && (x + y) % 2 == 0);
      else black = std::string(kDarkInMono).find(c) != std::string::npos;
      rows[y][x] = black ? 'k' : 'w';
    }
  return rows;
}

void Add(std::vector<Picture>& out, UINT id, const Sketch& s, Use use, int status = 0) {
  Picture& p = out.emplace_back();
  p.id = id;
  p.cells = Read(s, use, status);
  const bool two = use == Use::kMask || use == Use::kMono;
  const COLORREF* palette =
      two ? kTwoColours : use == Use::kOpaque ? kOpaquePalette.data() : kImagePalettes[status].data();
  p.bitmap = {s.Width(), s.Height(), two ? kTwoKey : kKey, palette, nullptr};
}

// The bitmaps of one kind of node: images and monochrome images by status, one mask.
struct NodeSet {
  UINT image[3];
  UINT mask;
  UINT mono[3];
};

void AddNode(std::vector<Picture>& out, const NodeSet& ids, const Sketch& s) {
  for (int status = 0; status < 3; ++status) {
    Add(out, ids.image[status], s, Use::kImage, status);
    Add(out, ids.mono[status], s, Use::kMono, status);
  }
  Add(out, ids.mask, s, Use::kMask);
}

std::vector<Picture> MakePictures() {
  std::vector<Picture> out;
  AddNode(out, {{129, 166, 167}, 207, {249, 250, 251}}, PostOffice());
  AddNode(out, {{138, 177, 176}, 208, {246, 247, 248}}, POOnKYVMap());
  AddNode(out, {{133, 168, 169}, 205, {237, 238, 239}}, MobileUser());
  AddNode(out, {{134, 175, 174}, 206, {240, 241, 242}}, Agent());
  Add(out, 130, Group(kMaroon), Use::kOpaque);
  Add(out, 137, Group(kNavy), Use::kOpaque);
  // Router queues by subtype: the queue itself, then the gateway kinds of the mail system.
  AddNode(out, {{139, 170, 171}, 209, {255, 256, 257}}, Queue());
  const struct {
    NodeSet ids;
    const char* tag;
  } gateways[] = {
      {{{275, 281, 276}, 277, {278, 280, 279}}, "BR"}, {{{179, 181, 182}, 204, {234, 235, 236}}, "FX"},
      {{{183, 185, 184}, 203, {231, 232, 233}}, "HO"}, {{{186, 189, 187}, 188, {243, 244, 245}}, "RM"},
      {{{190, 193, 191}, 192, {252, 253, 254}}, "MG"}, {{{194, 197, 195}, 196, {261, 262, 263}}, "DR"},
      {{{198, 201, 199}, 200, {228, 229, 230}}, "PG"},
      // External queues 31, 33 and 34 (32 shows the agent's pictures).
      {{{218, 219, 220}, 222, {267, 268, 269}}, "X4"}, {{{210, 213, 211}, 212, {258, 259, 260}}, "SM"},
      {{{214, 217, 215}, 216, {264, 265, 266}}, "UU"},
  };
  for (const auto& g : gateways) AddNode(out, g.ids, Gateway(g.tag));
  AddNode(out, {{140, 173, 172}, 202, {225, 226, 227}}, ExternalQueue());
  const Sketch arrows = Arrows();
  Add(out, 135, arrows, Use::kImage);
  Add(out, 224, arrows, Use::kMask);
  Add(out, 270, arrows, Use::kMono);
  for (Picture& p : out) {
    for (const std::string& r : p.cells) p.rows.push_back(r.c_str());
    p.bitmap.rows = p.rows.data();
  }
  return out;
}

}  // namespace

const WinResourceEntry* MapBitmapResources(size_t* count) {
  static const std::vector<Picture> pictures = MakePictures();
  static const std::vector<WinResourceEntry> resources = [] {
    std::vector<WinResourceEntry> out;
    for (const Picture& p : pictures)
      out.push_back({RT_BITMAP, MAKEINTRESOURCE(p.id), &p.bitmap, sizeof(WinBitmapResource)});
    return out;
  }();
  *count = resources.size();
  return resources.data();
}
