// The pictures of the icon bar's buttons, 16 x 16 characters each, one character a pixel:
//
//   .  the button face (192, 192, 192)   k black   w white   g gray   r red    R dark red
//   b  navy   B blue   c light blue   y yellow   o olive   G green   l light green
//
// The icon libraries scale them to their own size (normal and large icons).
#include "iconart.h"

#include <cstring>

namespace {

// Holds the pictures as text and answers three questions about them: which picture has a given
// name, which one stands at a given index, and what colour a character means. The icon library
// counts the table by calling IconArtAt until it gets nullptr, repeats the characters to reach its
// own size, and builds its palette through IconArtColour. The table is constant, so the returned
// pointers stay valid while the module is loaded. Each picture needs its full 16 rows of 16
// characters, because the scaling indexes rows and columns 0 to 15 without checking lengths.
const IconArt kArt[] = {
    {"NEWMAP",
     {"..........y.....", "........y.y.y...", ".........yyy....", "..kkk...yyyyy...", ".kBBBk...yyy....",
      ".kBBBk..y.y.y...", "..kkk.....y.....", "...k............", "...k.......kkk..", "...k......kBBBk.",
      "..kkk.....kBBBk.", ".kBBBkkkkkkkkk..", ".kBBBk..........", "..kkk...........", "................",
      "................"}},
    {"LOGIN",
     {"................", "................", "................", "..kkkk..........", ".kyyyyk.........",
      "kyyk.yyk........", "kyk...ykkkkkkkk.", "kyk...yyyyyyyyyk", "kyyk.yykkkykkyk.", ".kyyyyk...k..k..",
      "..kkkk..........", "................", "................", "................", "................",
      "................"}},
    {"PRINT",
     {"................", "....kkkkkkkk....", "....kwwwwwwk....", "....kwkkkkwk....", "....kwwwwwwk....",
      "..kkkkkkkkkkkk..", ".kwwwwwwwwwwwwk.", ".kw........lGwk.", ".kw..........wk.", ".kggggggggggggk.",
      ".kkkkkkkkkkkkkk.", "...kwwwwwwwwk...", "...kwkkkkkkwk...", "...kwwwwwwwwk...", "...kkkkkkkkkk...",
      "................"}},
    {"CUT",
     {"................", "....k......k....", "....k......k....", "....kk....kk....", ".....k....k.....",
      ".....kk..kk.....", "......kkkk......", ".......kk.......", "......bbbb......", ".....b.bb.b.....",
      "...bbb....bbb...", "..b...b..b...b..", "..b...b..b...b..", "..b...b..b...b..", "...bbb....bbb...",
      "................"}},
    {"COPY",
     {"................", ".kkkkkk.........", ".kwwwwkk........", ".kwkkwkwk.......", ".kwwwwkkkk......",
      ".kwkkkwwwk......", ".kwwkkkkkkkk....", ".kwkkkwwwwkwk...", ".kwwwkwkkwkwwk..", ".kkkkkwwwwkkkkk.",
      ".....kwkkkkkwwk.", ".....kwwwwwwwwk.", ".....kwkkkkkkwk.", ".....kwwwwwwwwk.", ".....kkkkkkkkkk.",
      "................"}},
    {"PASTE",
     {"................", ".....kkkkk......", "..kkkkwwwkkkk...", ".koookkkkkoook..", ".kooooooooooook.",
      ".kooooookkkkkkk.", ".koooookwwwwwkwk", ".koooookwkkkwkkk", ".koooookwwwwwwwk", ".koooookwkkkkkwk",
      ".koooookwwwwwwwk", ".koooookwkkkkkwk", ".koooookwwwwwwwk", "..kkkkkkkkkkkkkk", "................",
      "................"}},
    {"DELETE",
     {"................", "................", "..rr........rr..", "..rrr......rrr..", "...rrr....rrr...",
      "....rrr..rrr....", ".....rrrrrr.....", "......rrrr......", "......rrrr......", ".....rrrrrr.....",
      "....rrr..rrr....", "...rrr....rrr...", "..rrr......rrr..", "..rr........rr..", "................",
      "................"}},
    {"UNDO",
     {"................", "................", "....k...........", "...kk...........", "..kBkkkkkkk.....",
      ".kBBBBBBBBBk....", "..kBkkkkkkBBk...", "...kk.....kBBk..", "....k......kBk..", "...........kBk..",
      "..........kBBk..", ".......kkkBBk...", ".......kBBBk....", ".......kkkk.....", "................",
      "................"}},
    {"ROUTING",
     {"................", ".kkkkk..........", ".kcccck.........", ".kcccck.........", ".kkkkkk.........",
      "...k............", "...k.......k....", "...kkkkkkkkkk...", "...........k....", "...........k....",
      ".........kkkkkk.", ".........kcccck.", ".........kcccck.", ".........kkkkkk.", "................",
      "................"}},
    {"KYV",
     {"................", "..kkkkkkkkkk....", ".kRkwwwwwwwwk...", ".kRkwkkkkkkwk...", ".kRkwwwwwwwwk...",
      ".kRkwkkkkkwwk...", ".kRkwwwwwwwwk...", ".kRkwkkkkkkwk...", ".kRkwwwwwwwwk...", ".kRkwkkkkwwwk...",
      ".kRkwwwwwwwwk...", ".kRkkkkkkkkkk...", ".kRRRRRRRRRRk...", "..kkkkkkkkkkk...", "................",
      "................"}},
    {"PROPS",
     {"................", ".kkkkkkkkkkkkk..", ".kbbbbbbbbbbbk..", ".kkkkkkkkkkkkk..", ".kwwwwwwwwwwwk..",
      ".kwkkkwkkkkkwk..", ".kwwwwwwwwwwwk..", ".kwkkkwkkkkkwk..", ".kwwwwwwwwwwwk..", ".kwkkkwkkkkkwk..",
      ".kwwwwwwwwwwwk..", ".kwwwwwwwkkkwk..", ".kwwwwwwwwwwwk..", ".kkkkkkkkkkkkk..", "................",
      "................"}},
    {"MANAGE",
     {"................", ".kkkkkkkkkkkkkk.", ".kwwwwwwwwwwwwk.", ".kwBBwwwwwwGGwk.", ".kwBBkkkkkkGGwk.",
      ".kwwwwwwwwwkwwk.", ".kwwwwwwwwkwwwk.", ".kwwwwwwwkwwwwk.", ".kwwwwwwkwwwwwk.", ".kwwwwwrrwwwwwk.",
      ".kwwwwwrrwwwwwk.", ".kwwwwwwwwwwwwk.", ".kkkkkkkkkkkkkk.", "................", "................",
      "................"}},
    {"ZOOMIN",
     {"................", "....kkkk........", "..kkwwwwkk......", "..kwwwkwwk......", ".kwwwwkwwwk.....",
      ".kwkkkkkkwk.....", ".kwwwwkwwwk.....", "..kwwwkwwk......", "..kkwwwwkkk.....", "....kkkk.kkk....",
      "..........kkk...", "...........kkk..", "............kkk.", ".............kk.", "................",
      "................"}},
    {"ZOOMOUT",
     {"................", "....kkkk........", "..kkwwwwkk......", "..kwwwwwwk......", ".kwwwwwwwwk.....",
      ".kwkkkkkkwk.....", ".kwwwwwwwwk.....", "..kwwwwwwk......", "..kkwwwwkkk.....", "....kkkk.kkk....",
      "..........kkk...", "...........kkk..", "............kkk.", ".............kk.", "................",
      "................"}},
    {"INFO",
     {"................", ".....bbbbbb.....", "...bbwwwwwwbb...", "..bwwwwbbwwwwb..", ".bwwwwwbbwwwwwb.",
      ".bwwwwwwwwwwwwb.", ".bwwwwbbbwwwwwb.", ".bwwwwwbbwwwwwb.", ".bwwwwwbbwwwwwb.", ".bwwwwwbbwwwwwb.",
      "..bwwwbbbbwwwb..", "...bbwwwwwwbb...", ".....bbbbbb.....", "................", "................",
      "................"}},
    {"KYVINFO",
     {"................", "..kkkkkkkk......", ".kRkwwwwwwk.....", ".kRkwkkkkwk.....", ".kRkwwwwwwk.....",
      ".kRkwkkkkwbbbb..", ".kRkwwwwwbwwwwb.", ".kRkwkkkkbwbbwb.", ".kRkwwwwwbwwwwb.", ".kRkwkkkkbwbbwb.",
      ".kRkkkkkkbwbbwb.", ".kRRRRRRRbwbbwb.", "..kkkkkkkbwwwwb.", ".........bbbbbb.", "................",
      "................"}},
    {"CONNS",
     {"................", ".kkkk...........", ".kGGk...........", ".kGGkkkkkkk.....", ".kkkk.....kk....",
      ".........k.k....", "........k...k...", ".......k.....k..", "......kk.....kkk", ".kkkkkk......kGG",
      ".kGGk........kGG", ".kGGk........kkk", ".kkkk...........", "................", "................",
      "................"}},
    {"NOTESTATE",
     {"................", ".......kk.......", "......kyyk......", ".....kyyyyk.....", "....kyyyyyyk....",
      "....kyyyyyyk....", "....kyyyyyyk....", "....kyyyyyyk....", "...kyyyyyyyyk...", "...kyyyyyyyyk...",
      "..kyyyyyyyyyyk..", "..kkkkkkkkkkkk..", "......kkkk......", ".......kk.......", "................",
      "................"}},
    {"NOTIFY",
     {"................", "..rr............", "..rr...kk.......", "..rr..kyyk......", "..rr.kyyyyk.....",
      "..rr.kyyyyk.....", "..rr.kyyyyk.....", "..rr.kyyyyk.....", "....kyyyyyyk....", "..rrkyyyyyyk....",
      "..rkyyyyyyyyk...", "...kkkkkkkkkk...", ".......kkk......", "........k.......", "................",
      "................"}},
    {"PROCESS",
     {"................", "................", "kkkkkkkkkk......", "kwwwwwwwwk......", "kkwwwwwwkk......",
      "kwkwwwwkwk..G...", "kwwkkkkwwk..GG..", "kwwwwwwwwkGGGGG.", "kkkkkkkkkkGGGGGG", "..........GGGGG.",
      "............GG..", "............G...", "................", "................", "................",
      "................"}},
    {"STOPPROC",
     {"................", "................", "kkkkkkkkkk......", "kwwwwwwwwk......", "kkwwwwwwkk......",
      "kwkwwwwkwk......", "kwwkkkkwwk......", "kwwwwwwwwkrrrrr.", "kkkkkkkkkkrrrrr.", "..........rrrrr.",
      "..........rrrrr.", "..........rrrrr.", "................", "................", "................",
      "................"}},
    {"OPTIONS",
     {"................", ".kkkkkkkkkkkkkk.", ".kwwwwwwwwwwwwk.", ".kwkkkkwwwwwwwk.", ".kwkwwkwkkkkkwk.",
      ".kwkkkkwwwwwwwk.", ".kwwwwwwwwwwwwk.", ".kwkkkkwwwwwwwk.", ".kwkGkkwkkkkkwk.", ".kwkkGkwwwwwwwk.",
      ".kwwwwwwwwwwwwk.", ".kwkkkkwwwwwwwk.", ".kwkwwkwkkkkkwk.", ".kwkkkkwwwwwwwk.", ".kkkkkkkkkkkkkk.",
      "................"}},
    {"REPORTS",
     {"................", "k...............", "k..........rr...", "k..........rr...", "k..........rr...",
      "k.......BB.rr...", "k.......BB.rr...", "k...GG..BB.rr...", "k...GG..BB.rr...", "k...GG..BB.rr...",
      "k.yyGG..BB.rr...", "k.yyGG..BB.rr...", "k.yyGG..BB.rr...", "kkkkkkkkkkkkkkkk", "................",
      "................"}},
    {"HELP",
     {"................", ".....kkkkk......", "....kBBBBBk.....", "...kBBk..kBBk...", "...kBBk..kBBk...",
      "....kk...kBBk...", ".........kBBk...", "........kBBk....", ".......kBBk.....", "......kBBk......",
      "......kBBk......", ".......kk.......", "......kBBk......", "......kBBk......", ".......kk.......",
      "................"}},
    {"NEXTSET",
     {"................", ".kkkkkkkkkk.....", ".kwwwwwwwwk.....", ".kwkkwkkwwk.....", ".kwwwwwwwwk.....",
      ".kkkkkkkkkk.....", "........k.......", "........kk......", "..kkkkkkkkk.....", "........kk......",
      "......kkkkkkkkkk", "......kcccccccck", "......kckkckkcck", "......kcccccccck", "......kkkkkkkkkk",
      "................"}},
    {"CUSTOM",
     {"................", "..........kkk...", ".........kgggk..", "........kgk.....", "........kgk..kk.",
      ".......kggkkkgk.", "......kgggggggk.", ".....kgggkkkkk..", "....kgggk.......", "...kgggk........",
      "..kgggk.........", ".kgggk..........", ".kggk...........", "..kk............", "................",
      "................"}},
};

}  // namespace

// Searches the table from the front and returns a pointer into it, which the caller must not free.
// The names differ from one another, so the order of the entries does not affect the result; if a
// name were entered twice, the first entry would win. The name must point to a string, because it
// goes straight to strcmp.
const IconArt* FindIconArt(const char* name) {
  // The whole name has to match, including upper and lower case: "ZOOMIN" is found, while "ZOOM"
  // and "zoomin" are not, and "INFO" does not stop at "KYVINFO". A linear search is enough for a
  // table this small.
  for (const IconArt& a : kArt)
    if (strcmp(a.name, name) == 0) return &a;
  // An unknown name is an ordinary answer and not an error, so callers have to test for nullptr
  // before they read the rows.
  return nullptr;
}

// The length comes from the array itself, so a picture added to the table is counted without any
// other change. The first nullptr is what ends the icon library's counting loop: index 0 gives
// NEWMAP, index 25 gives CUSTOM, and index 26 is past the end. As size_t is unsigned, a negative
// number passed in becomes a huge index and also yields nullptr. The table must have no holes,
// which an array of entries guarantees.
const IconArt* IconArtAt(size_t i) { return i < sizeof kArt / sizeof kArt[0] ? &kArt[i] : nullptr; }

// Translates one picture character into a colour. The icon library calls it once for each
// character of its key string and stores the results in the same order, so a new letter needs both
// a case here and a place in that string. COLORREF keeps red in the lowest byte: the light blue
// RGB(0, 192, 255) is the number 0x00FFC000, not 0x0000C0FF.
COLORREF IconArtColour(char c) {
  switch (c) {
    case 'k': return RGB(0, 0, 0);
    case 'w': return RGB(255, 255, 255);
    case 'g': return RGB(128, 128, 128);
    // Case matters in these letters, but it has no common meaning: the small r is the bright red
    // and the capital R the dark one, whereas for blue the small b is the dark one and the capital
    // B the bright one.
    case 'r': return RGB(255, 0, 0);
    case 'R': return RGB(128, 0, 0);
    case 'b': return RGB(0, 0, 128);
    case 'B': return RGB(0, 0, 255);
    case 'c': return RGB(0, 192, 255);
    case 'y': return RGB(255, 255, 0);
    case 'o': return RGB(128, 128, 0);
    // Green breaks the pairing of small and capital letters: the capital G is the dark green at
    // 128, and the bright green at 255 has the letter l, since the small g already stands for
    // gray.
    case 'G': return RGB(0, 128, 0);
    case 'l': return RGB(0, 255, 0);
    // The dot of the button face arrives here together with every character not listed above, so a
    // mistyped letter such as K gives the face colour and no error. The value is fixed and is not
    // read from the system colours; it is also an ordinary opaque colour, not a mark for
    // transparency.
    default: return RGB(192, 192, 192);
  }
}
