// The resources of the information and status dialogs.
#include "stats/dialogs/dlgres.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// ---- Strings -------------------------------------------------------------------------

const WinStringEntry kStrings[] = {
    // Column titles and item/value labels.
    {4, "Dates"},
    {5, "Calls"},
    {6, "Item Name"},
    {7, "Value"},
    {35, "Date"},
    {37, "Type"},
    {38, "Alert Description"},
    {43, "Status"},
    {47, "Error Description"},
    {224, "Action"},
    {225, "Sent by"},
    {226, "Entries"},
    {235, "Msg ID"},
    // Post Office Information.
    {343, "Last update"},
    {8, "Reclaim is needed?"},
    {9, "Last Reclaim"},
    {10, "Disk space used in post office directory"},
    {11, "Size of MSGHDATA file"},
    {12, "Size of DIRHDATA file"},
    {13, "Maximum Message Number"},
    {14, "Messages in post office"},
    {15, "Total size of messages in post office"},
    {16, "Number of entries in the Free Space Table"},
    {17, "Number of directory entries"},
    {18, "Number of 'L' users in directory"},
    {19, "Number of 'L' users allowed"},
    {20, "Size of the NFT log file"},
    {21, "Date of the NFT log file"},
    {22, "Yes"},
    {23, "No"},
    {24, "Unlimited"},
    // Queue Information.
    {338, "Last updated"},
    {337, "Queue name"},
    {336, "Queue location"},
    {25, "Total messages in queue"},
    {26, "Total size of queue"},
    {339, "Number of urgent messages"},
    {340, "Size of urgent messages"},
    {341, "Number of low messages"},
    {342, "Size of low messages"},
    {27, "Last connection"},
    {28, "Date of first message"},
    // Units.
    {29, "message"},
    {30, "messages"},
    {31, "byte"},
    {32, "bytes"},
    {34, "kbytes"},
    {161, "seconds"},
    {163, "second"},
    {258, "entry"},
    {259, "entries"},
    {234, " at "},
    // Connection Detail: labels, the "Total ..." labels of summed records, and codes.
    {157, "Local Post Office"},
    {158, "Remote Post Office"},
    {159, "Time of call"},
    {164, "Number of calls"},
    {115, "Duration"},
    {112, "Router List.Sublist"},
    {113, "Remote address"},
    {114, "Destination type"},
    {150, "Unsent error"},
    {153, "Unreceived error"},
    {154, "Sent message warning"},
    {155, "Received message warning"},
    {156, "Connection error"},
    {116, "Call origination"},
    {117, "Data direction"},
    {118, "Call priority"},
    {119, "Messages sent"},
    {120, "Size of messages sent"},
    {121, "Messages received"},
    {122, "Size of messages received"},
    {123, "Urgent messages sent"},
    {124, "Size of Urgent messages sent"},
    {125, "Urgent messages received"},
    {126, "Size of Urgent messages received"},
    {127, "Low messages sent"},
    {128, "Size of low messages sent"},
    {129, "Low messages received"},
    {130, "Size of low messages received"},
    {131, "KYV messages sent"},
    {132, "Size of KYV messages sent"},
    {133, "KYV messages received"},
    {134, "Size of KYV messages received"},
    {135, "BBoard messages sent"},
    {136, "Size of BBoard messages sent"},
    {137, "BBoard messages received"},
    {138, "Size of BBoard messages received"},
    {139, "Transport"},
    {140, "Email protocol"},
    {141, "Modem speed"},
    {142, "Data type"},
    {143, "Packet size"},
    {144, "Transmission error rate"},
    {145, "NAKs Sent"},
    {146, "NAKs Received"},
    {147, "Retransmitted packets"},
    {148, "Unsent messages"},
    {149, "Size of unsent messages"},
    {151, "Unreceived messages"},
    {152, "Size of unreceived messages"},
    {165, "Time period of calls"},
    {166, "Total call duration"},
    {167, "Total messages sent"},
    {168, "Total messages received"},
    {169, "Total size of messages sent"},
    {170, "Total size of messages received"},
    {171, "Total urgent messages sent"},
    {172, "Total size of urgent messages sent"},
    {173, "Total urgent messages received"},
    {174, "Total size of urgent messages received"},
    {175, "Total low messages sent"},
    {864, "Total size of low messages sent"},
    {865, "Total low messages received"},
    {866, "Total size of low messages received"},
    {867, "Total KYV messages sent"},
    {868, "Total size of KYV messages sent"},
    {869, "Total KYV messages received"},
    {870, "Total size of KYV messages received"},
    {871, "Total BBoard messages sent"},
    {872, "Total size of BBoard messages sent"},
    {873, "Total BBoard messages received"},
    {874, "Total size of BBoard messages received"},
    {875, "Various router ID values"},
    {98, "Name is not in the directory"},
    {99, "Mobile User"},
    {100, "Post Office"},
    {101, "Answered call"},
    {102, "Originated call"},
    {103, "Send/Receive"},
    {104, "Send only"},
    {105, "Receive only"},
    {106, "Normal (Normal and Urgent)"},
    {107, "Low (Low, Normal and Urgent)"},
    {108, "Urgent (Urgent only)"},
    {162, "No speed set"},
    {176, "File I/O"},
    {177, "Telephone network (modem)"},
    {178, "Serial connection"},
    {179, "Interrupt 14H"},
    {180, "Interrupt 6BH (NETCI)"},
    {181, "TCP/IP"},
    {182, "OS/2 modem or serial connection"},
    {183, "SPX"},
    {184, "SPP"},
    {185, "EICON"},
    {186, "APPC"},
    {187, "Unknown transport type"},
    {192, "Brisle"},
    {193, "Brisle Task Manager"},
    {194, "Brisle Gateway"},
    {195, "Brisle Fax Gateway"},
    {196, "Brisle Host Gateway"},
    {197, "Brisle Remote Gateway"},
    {198, "Brisle Message Gateway"},
    {199, "Brisle Directory Gateway"},
    {200, "Brisle Pager Gateway"},
    {201, "Unknown protocol type"},
    {208, "ASCII"},
    {209, "Binary"},
    {210, "No error correcting enabled (packet size not applicable)"},
    {211, "LSEC enabled (128 byte packets)"},
    {212, "HSEC enabled (1024 byte packets)"},
    {288, "Unknown message termination code received"},
    {289, "Data connection lost"},
    {290, "Terminated from keyboard"},
    {291, "Insufficient disk space on destination post office"},
    {292, "Disk read error on source post office"},
    {293, "Disk write error on destination post office"},
    {294, "All recipients unknown at destination post office"},
    {295, "Message type restricted at destination post offices"},
    {296, "Message size restricted at destination post office"},
    {297, "Message priority restricted at destination post office"},
    {298, "Maximum message restricted at destination post office"},
    {299, "Author/User name mismatch detected at destination post office"},
    {304, "Unknown message termination code received"},
    {305, "Data connection lost"},
    {306, "Terminated from keyboard"},
    {307, "Insufficient disk space on source post office"},
    {308, "Disk read error on destination post office"},
    {309, "Disk write error on source post office"},
    {310, "All recipients unknown at source post office"},
    {311, "Message type restricted at source post offices"},
    {312, "Message size restricted at source post office"},
    {313, "Message priority restricted at source post office"},
    {314, "Maximum message restricted at source post office"},
    {315, "Author/User name mismatch detected at source post office"},
    {320, "Message cannot be delivered to all recipients at destination post office"},
    {321, "Not all recipients known at destination post office"},
    {325, "Message cannot be delivered to all recipients at source post office"},
    {326, "Not all recipients known at source post office"},
    // KYV Information and Message Detail.
    {227, "Sent"},
    {228, "Applied"},
    {229, "Update"},
    {230, "Synch"},
    {231, "BBoard Synch"},
    {232, "Information"},
    {233, "Test Synch"},
    {236, "Operation duration"},
    {240, "Operation date"},
    {241, "Message date"},
    {242, "Message ID"},
    {243, "Action"},
    {244, "Operation type"},
    {245, "Object type"},
    {246, "Propagation Flags"},
    {247, "Error"},
    {248, "Warning"},
    {249, "Sent by"},
    {250, "Received by"},
    {251, "Subject"},
    {252, "Total entries"},
    {253, "Entries added"},
    {254, "Entries deleted"},
    {255, "Entries changed"},
    {256, "Entries unchanged"},
    {257, "Entries disallowed"},
    {269, "Update"},
    {270, "Synchronization"},
    {271, "BBoard Synchronization"},
    {272, "Information message"},
    {273, "Test Synchronization"},
    {276, "Undetermined"},
    {277, "Directory"},
    {278, "Mailing List Title"},
    {279, "Bulletin Board Title"},
    {280, "Message"},
    {281, "Call List"},
    {282, "Profile"},
    {656, "Superior"},
    {657, "Subordinate"},
    {658, "Peer"},
    {659, "Broadcaster"},
    {660, "Division"},
    {661, "Enterprise"},
    {663, "HL,MYOLB,MYOLB,AIDE"},
    // Messages.
    {757, "Unable to perform the requested database operation"},
    {762, "Unable to perform the requested operation because there was an error"},
};

// ---- Dialog templates ----------------------------------------------------------------

constexpr DWORD kVisible = WS_VISIBLE;
// Every control built on this flag joins the Tab order, which follows the order of the rows in an
// item array, so moving a row changes how the keyboard walks through the dialog.
constexpr DWORD kTab = WS_TABSTOP | WS_VISIBLE;
// DS_SETFONT tells the dialog manager that the template carries a point size and a face name;
// Dialog() fills in both.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE;
// The lists draw their own lines and hold no strings; they scroll when the lines do not fit.
constexpr DWORD kList = LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | kTab;
constexpr DWORD kButton = BS_PUSHBUTTON | kTab;
// Each template below gives this style to one button, its IDOK "Done", so Enter has a single
// target. A second default button in the same template would make that ambiguous.
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | kTab;
// The id of labels that need no id of their own. Several controls may share it, so a control that
// has to be looked up by id needs a different number.
constexpr UINT kNone = 0xFFFF;

// N is deduced from the array itself, so the item count in the template follows when a row is
// added or removed. The result keeps only a pointer to the items, so the array passed in must have
// static storage, as the ones below do.
template <size_t N>
constexpr WinDialogTemplate Dialog(short cx, short cy, const char* caption, const WinDialogItemTemplate (&items)[N]) {
  return {kDialogStyle, 20, 20, cx, cy, caption, nullptr, nullptr, 8, "MS Sans Serif", items, static_cast<int>(N)};
}

// The text "#102" names an icon resource by number, the same 102 that kIconIds gives to the post
// office picture; the two have to change together.
const WinDialogItemTemplate kPOInfoItems[] = {
    {"EDIT", 155, "", 53, 51, 235, 13, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"LISTBOX", 156, "", 0, 80, 299, 148, kList},
    {"STATIC", 130, "poname", 0, 25, 62, 8, SS_CENTER | kVisible},
    {"STATIC", kNone, "Administrator:", 5, 39, 48, 8, SS_LEFT | kVisible},
    {"STATIC", 135, "AdminName", 55, 39, 229, 8, SS_LEFT | kVisible},
    {"STATIC", kNone, "Comment:", 5, 53, 40, 8, SS_LEFT | kVisible},
    {"STATIC", 136, "#102", 22, 4, 18, 20, SS_ICON},
    {"BUTTON", IDOK, "Done", 242, 6, 50, 14, kDefault},
};
const WinDialogItemTemplate kQueueInfoItems[] = {
    {"LISTBOX", 156, "", 0, 34, 265, 107, kList},
    {"BUTTON", IDOK, "Done", 209, 5, 50, 14, kDefault},
};
// LBS_NOTIFY makes the list send its selection and focus notifications to the dialog. CConnListDlg
// has handlers for both that update the buttons, so Call Detail can follow the current line. The
// icon control 136 has no text here, unlike the "#102" and "#143" ones.
const WinDialogItemTemplate kConnListItems[] = {
    {"LISTBOX", 156, "", 0, 54, 265, 97, kList | LBS_NOTIFY},
    {"BUTTON", 128, "Call Detail...", 206, 23, 50, 14, kButton},
    {"STATIC", 130, "Local_PO_Name", 0, 15, 83, 10, SS_RIGHT | kVisible},
    {"STATIC", 149, "Remote_PO_Name", 111, 15, 94, 10, SS_LEFT | kVisible},
    {"STATIC", 136, "", 87, 10, 18, 20, SS_ICON},
    {"BUTTON", IDOK, "Done", 206, 6, 50, 14, kDefault},
};
const WinDialogItemTemplate kConnDetailItems[] = {
    {"LISTBOX", 156, "", 0, 39, 299, 166, kList},
    {"BUTTON", IDOK, "Done", 243, 6, 50, 14, kDefault},
};
// The 45 units of the combo box's height include its dropped-down list, not just the closed field.
// LBS_EXTENDEDSEL lets Shift and Ctrl select several records at once.
const WinDialogItemTemplate kKYVInfoItems[] = {
    {"COMBOBOX", 250, "", 74, 7, 156, 45, CBS_DROPDOWNLIST | kTab},
    {"LISTBOX", 156, "", 0, 56, 298, 118, kList | LBS_NOTIFY | LBS_EXTENDEDSEL},
    {"BUTTON", 150, "&Hide Record", 97, 25, 50, 14, kButton},
    {"BUTTON", 151, "Hide &All", 157, 25, 50, 14, kButton},
    {"STATIC", 130, "poname", 0, 29, 64, 8, SS_CENTER | kVisible},
    {"STATIC", 136, "#143", 22, 7, 18, 20, SS_ICON},
    {"BUTTON", IDOK, "Done", 239, 7, 50, 14, kDefault},
    {"BUTTON", 128, "&Detail...", 239, 25, 50, 14, kButton},
};
const WinDialogItemTemplate kKYVDetailItems[] = {
    {"LISTBOX", 156, "", 0, 36, 299, 138, kList},
    {"BUTTON", IDOK, "Done", 242, 5, 50, 14, kDefault},
};
// Button 144 is owner-drawn, so Windows paints neither its text nor its face; the dialog must draw
// it. Its square 24 by 24 shape suits the square object pictures built below.
const WinDialogItemTemplate kObjectStatusItems[] = {
    {"BUTTON", 144, "<tbs>", 32, 4, 24, 24, BS_OWNERDRAW | kTab},
    {"LISTBOX", 156, "", 0, 57, 298, 118, kList | LBS_NOTIFY | LBS_EXTENDEDSEL},
    {"BUTTON", 150, "Hide Record", 183, 6, 50, 14, kButton},
    {"BUTTON", 151, "Hide All", 183, 24, 50, 14, kButton},
    {"STATIC", 130, "name", 0, 32, 87, 8, SS_CENTER | kVisible},
    {"BUTTON", IDOK, "Done", 243, 6, 50, 14, kDefault},
};
// Button 144 is twice as wide as it is high, the same proportion as the 64 by 32 connection
// pictures. LBS_MULTIPLESEL makes a plain click toggle a line, whereas the extended selection of
// kObjectStatusItems replaces the selection unless Shift or Ctrl is held.
const WinDialogItemTemplate kConnStatusItems[] = {
    {"BUTTON", 144, "<tobeset>", 70, 12, 40, 20, BS_OWNERDRAW | kTab},
    {"LISTBOX", 156, "", 0, 62, 298, 109, kList | LBS_NOTIFY | LBS_MULTIPLESEL},
    {"STATIC", 133, "name1", 3, 18, 64, 8, SS_RIGHT | kVisible},
    {"STATIC", 131, "name2", 113, 18, 70, 8, SS_LEFT | kVisible},
    {"BUTTON", 150, "Hide Record", 183, 6, 50, 14, kButton},
    {"BUTTON", 151, "Hide All", 183, 24, 50, 14, kButton},
    {"BUTTON", IDOK, "Done", 243, 6, 50, 14, kDefault},
};

// In each of these templates the list starts at x 0, is as wide as the dialog and ends at its
// bottom edge: here the list's y of 80 plus its height of 148 gives 228. When a dialog size
// changes, the list's row in the item array has to change with it, or a gap or a cut-off list
// results.
const WinDialogTemplate kPOInfo = Dialog(299, 228, "Post Office Information", kPOInfoItems);
const WinDialogTemplate kQueueInfo = Dialog(265, 141, "Queue Information", kQueueInfoItems);
const WinDialogTemplate kConnList = Dialog(265, 151, "Connection List", kConnListItems);
const WinDialogTemplate kConnDetail = Dialog(299, 205, "Connection Detail", kConnDetailItems);
const WinDialogTemplate kKYVInfo = Dialog(298, 174, "KYV Information", kKYVInfoItems);
const WinDialogTemplate kKYVDetail = Dialog(299, 174, "KYV Message Detail", kKYVDetailItems);
const WinDialogTemplate kObjectStatus = Dialog(298, 175, "Status", kObjectStatusItems);
const WinDialogTemplate kConnStatus = Dialog(298, 171, "Status", kConnStatusItems);

// ---- Pictures ------------------------------------------------------------------------
//
// The status-button pictures are drawn here once, at start, on a small canvas of the 16
// standard colours: a raised button face with the object's symbol in the colour of the
// status (green normal, yellow warning, red error). The icons use the same symbols on a
// transparent ground.

// The 16 colours, by the characters the rows use; ' ' is transparent in icons.
constexpr char kKey[] = "0123456789abcdef";
// Entry i is the colour of character i of kKey, so the two must stay in step: 'b' is at position
// 11, and entry 11 is RGB(255, 255, 0), yellow.
const COLORREF kPalette[16] = {
    RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
// The values are the characters of kKey, not palette indices: kGreen is 'a', which stands at
// position 10. With char as the underlying type they can be stored in a canvas cell directly.
enum : char {
  kBlack = '0', kDarkGreen = '2', kNavy = '4', kSilver = '7', kGray = '8', kRed = '9', kGreen = 'a',
  kYellow = 'b', kBlue = 'c', kWhite = 'f',
};
// Indexed by status: 0 normal, 1 warning, 2 error. The button names further down use the same
// order.
const char kStatusColour[3] = {kGreen, kYellow, kRed};

// A grid of colour characters, one string per row, on which the symbols are painted. Later drawing
// replaces earlier drawing, so the order of calls decides what lies in front.
class Canvas {
 public:
  Canvas(int w, int h, char ground) : m_w(w), m_h(h), m_cells(static_cast<size_t>(h), std::string(w, ground)) {}
  void Set(int x, int y, char c) {
    // Cells outside the canvas are dropped, so a shape may overhang the edge without writing past
    // a row. The row comes first in the index, then the column.
    if (x >= 0 && y >= 0 && x < m_w && y < m_h) m_cells[y][x] = c;
  }
  // Covers columns x to x + w - 1 and rows y to y + h - 1. A width or height of zero or less
  // paints nothing.
  void Fill(int x, int y, int w, int h, char c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, c);
  }
  // A filled box with a black outline.
  void Box(int x, int y, int w, int h, char c) {
    // The outline is what remains of the black area once the inside has been filled, so a 3 by 3
    // box shows a single coloured cell, and a box two cells wide or high is all black.
    Fill(x, y, w, h, kBlack);
    Fill(x + 1, y + 1, w - 2, h - 2, c);
  }
  // Both end points are painted. The longer of the two distances sets the number of steps, so the
  // line has no gaps, and integer division rounds the other coordinate. From (1, 1) to (7, 5)
  // there are 6 steps, and the rows are 1, 1, 2, 3, 3, 4, 5.
  void Line(int x0, int y0, int x1, int y1, char c) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    // When both ends are the same point, steps is 0; the loop still runs once, and the tests on
    // steps avoid a division by zero.
    for (int i = 0; i <= steps; ++i)
      Set(x0 + (steps ? (x1 - x0) * i / steps : 0), y0 + (steps ? (y1 - y0) * i / steps : 0), c);
  }
  // The limit r * r + r is close to the square of r + 0.5, which gives a rounder edge than r * r
  // would. Cells beyond the same limit for r - 1 form the black rim. With r = 3 the disc takes
  // squared distances up to 12: (2, 1) gives 5 and is coloured, (2, 2) gives 8 and is black, (3,
  // 2) gives 13 and is left out.
  void Disc(int cx, int cy, int r, char c) {
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (x * x + y * y <= r * r + r) Set(cx + x, cy + y, (x * x + y * y > (r - 1) * (r - 1) + r - 1) ? static_cast<char>(kBlack) : c);
  }
  // A raised button: black frame, white top and left, gray bottom and right, silver face.
  void Button() {
    // The fills run from back to front, and the gray ones come last so that they win the top right
    // and bottom left corners from the white. On a side of 38, cells 0 and 37 are black, 1 and 2
    // white, 35 and 36 gray, and 3 to 34 remain as the face.
    Fill(0, 0, m_w, m_h, kBlack);
    Fill(1, 1, m_w - 2, m_h - 2, kSilver);
    Fill(1, 1, m_w - 3, 2, kWhite);
    Fill(1, 1, 2, m_h - 3, kWhite);
    Fill(1, m_h - 3, m_w - 2, 2, kGray);
    Fill(m_w - 3, 1, 2, m_h - 2, kGray);
  }
  // Returns a reference into the canvas, so it must be copied if the rows are to outlive it;
  // Keep() does that.
  const std::vector<std::string>& Rows() const { return m_cells; }

 private:
  int m_w, m_h;
  std::vector<std::string> m_cells;
};

// The symbols, with their top-left corner at (x, y).
void PostOffice(Canvas& c, int x, int y, char colour) {
  // Each roof row is one cell wider on both sides than the row above: row 0 spans x + 11 to x +
  // 13, row 7 spans x + 4 to x + 20. The black eaves line drawn next covers row 7.
  for (int i = 0; i < 8; ++i) c.Line(x + 12 - i - 1, y + i, x + 13 + i, y + i, i == 0 ? kBlack : kDarkGreen);
  c.Line(x + 3, y + 7, x + 22, y + 7, kBlack);
  // The walls carry the status colour. They have to be painted before the door and windows, which
  // lie inside them.
  c.Box(x + 4, y + 8, 18, 14, colour);
  c.Box(x + 10, y + 13, 6, 9, kNavy);
  c.Box(x + 6, y + 10, 3, 3, kWhite);
  c.Box(x + 17, y + 10, 3, 3, kWhite);
}
// The head and body take the status colour, while the legs stay navy. The legs start at y + 18,
// the body's bottom outline row, so the parts join without a doubled line.
void MobileUser(Canvas& c, int x, int y, char colour) {
  c.Disc(x + 12, y + 5, 4, colour);
  c.Box(x + 6, y + 11, 13, 8, colour);
  c.Box(x + 8, y + 18, 4, 5, kNavy);
  c.Box(x + 13, y + 18, 4, 5, kNavy);
}
// The two flap lines start in the upper corners inside the outline and meet at (x + 7, y + 5).
void Envelope(Canvas& c, int x, int y, char colour) {
  c.Box(x, y, 14, 9, colour);
  c.Line(x + 1, y + 1, x + 7, y + 5, kBlack);
  c.Line(x + 12, y + 1, x + 7, y + 5, kBlack);
}
// Painted from back to front. Each envelope is 9 rows high but starts only 6 rows below the one
// before, so it hides that one's last 3 rows where their columns overlap.
void Queue(Canvas& c, int x, int y, char colour) {
  Envelope(c, x + 8, y + 1, colour);
  Envelope(c, x + 5, y + 7, colour);
  Envelope(c, x + 2, y + 13, colour);
}
// The queue moves up and left by one cell to make room for the small building at the lower right,
// which tells this symbol from the plain queue.
void POQueue(Canvas& c, int x, int y, char colour) {
  Queue(c, x - 1, y - 1, colour);
  c.Box(x + 17, y + 14, 8, 8, kBlue);
  c.Box(x + 19, y + 17, 3, 5, kWhite);
}
// Draws two boxes at the ends of a width w, joined by a cable whose two middle rows show the
// status colour. The cable is w - 24 cells long: 28 on a button, where w is 52, and 8 on the icon,
// where w is 32. Below a width of 29 the arrowhead would run into the left box.
void Connection(Canvas& c, int x, int y, int w, char colour) {
  c.Box(x, y + 4, 12, 12, kBlue);
  c.Box(x + w - 12, y + 4, 12, 12, kBlue);
  c.Fill(x + 12, y + 8, w - 24, 4, kBlack);
  c.Fill(x + 12, y + 9, w - 24, 2, colour);
  // The arrowhead is four columns of 8, 6, 4 and 2 cells, so it points to the right-hand box.
  for (int i = 0; i < 4; ++i) c.Line(x + w - 17 + i, y + 6 + i, x + w - 17 + i, y + 13 - i, kBlack);
}

// A picture kept for the life of the program: its rows and its resource record.
struct Picture {
  // The row pointers refer to the strings in cells, and the bitmap and icon records refer to the
  // buffer of rows. Moving a Picture hands over both buffers and keeps these pointers good; a copy
  // would still point into the original. Neither vector may be changed once the records are
  // filled.
  std::vector<std::string> cells;
  std::vector<const char*> rows;
  WinBitmapResource bitmap{};
  WinIconResource icon{};
};

// Expects a fresh Picture, because rows is appended to and not cleared. The values w and h must
// equal the canvas size, since nothing here checks them against the rows.
Picture& Keep(Picture& p, const Canvas& canvas, int w, int h) {
  // The rows are copied first, so that the pointers taken next refer to the picture and not to the
  // canvas, which the callers destroy soon after.
  p.cells = canvas.Rows();
  // The loop variable must be a reference: c_str() of a copied string would dangle after each
  // turn.
  for (const std::string& r : p.cells) p.rows.push_back(r.c_str());
  // data() is taken only after the last push_back, as growth could have moved the buffer.
  p.bitmap = {w, h, kKey, kPalette, p.rows.data()};
  p.icon = {w, h, kKey, kPalette, p.rows.data()};
  return p;
}

using Symbol = void (*)(Canvas&, int, int, char);
constexpr int kObjectSide = 38, kConnWidth = 64, kConnHeight = 32;

// The fifteen button pictures in the order PO, MU, RQ, EQ, CONN; each normal, warning, error.
std::array<Picture, 15>& ButtonPictures() {
  // Built on the first call and kept until the program ends, so the addresses of the records
  // inside can be handed out. Later calls return the same array.
  static std::array<Picture, 15> pictures = [] {
    std::array<Picture, 15> out;
    // The order gives the kind number. Connection is not among them because it takes an extra
    // width and so does not fit the Symbol type; kind 4 must therefore never index this array.
    const Symbol symbols[4] = {PostOffice, MobileUser, Queue, POQueue};
    for (int kind = 0; kind < 5; ++kind)
      for (int status = 0; status < 3; ++status) {
        const bool conn = kind == 4;
        const int w = conn ? kConnWidth : kObjectSide, h = conn ? kConnHeight : kObjectSide;
        Canvas c(w, h, kSilver);
        // The button face repaints the whole canvas, so it has to come before the symbol.
        c.Button();
        if (conn)
          Connection(c, 6, 6, w - 12, kStatusColour[status]);
        else
          symbols[kind](c, 6, 6, kStatusColour[status]);
        // Three pictures per kind: the warning picture of the queue, kind 2 and status 1, goes to
        // 2 * 3 + 1 = 7, where kButtonNames has "BTN_RQ_WARN".
        Keep(out[kind * 3 + status], c, w, h);
      }
    return out;
  }();
  return pictures;
}

// Icons 102 (post office), 129 (status), 143 (directory exchange) and 147 (connection).
std::array<Picture, 4>& IconPictures() {
  static std::array<Picture, 4> pictures = [] {
    std::array<Picture, 4> out;
    // The blank ground stays in every cell that no symbol paints, and those cells are the
    // transparent part of the icon.
    Canvas po(32, 32, ' ');
    PostOffice(po, 3, 4, kSilver);
    Keep(out[0], po, 32, 32);
    Canvas status(32, 32, ' ');
    status.Box(10, 1, 12, 30, kGray);
    // The three lights are 9 rows apart and reach 3 rows up and down from their centres, so two
    // rows of the gray case show between them.
    status.Disc(15, 6, 3, kRed);
    status.Disc(15, 15, 3, kYellow);
    status.Disc(15, 24, 3, kGreen);
    Keep(out[1], status, 32, 32);
    Canvas kyv(32, 32, ' ');
    kyv.Box(4, 3, 22, 26, kNavy);
    kyv.Box(7, 5, 19, 22, kWhite);
    for (int y = 9; y < 25; y += 4) kyv.Line(10, y, 22, y, kGray);
    // Painted last, so that it lies over the page's corner and the right end of the lowest text
    // line, in row 21.
    Envelope(kyv, 16, 20, kYellow);
    Keep(out[2], kyv, 32, 32);
    Canvas conn(32, 32, ' ');
    // With y at 6 the boxes fill rows 10 to 21, which leaves 10 free rows above and below.
    Connection(conn, 0, 6, 32, kGreen);
    Keep(out[3], conn, 32, 32);
    return out;
  }();
  return pictures;
}

// Matched by position with ButtonPictures(): a change to the order of kinds or statuses there
// needs the same change here.
const char* const kButtonNames[15] = {
    "BTN_PO_NORMU",   "BTN_PO_WARN",   "BTN_PO_ERR",   "BTN_MU_NORMU", "BTN_MU_WARN",
    "BTN_MU_ERR",     "BTN_RQ_NORMU",  "BTN_RQ_WARN",  "BTN_RQ_ERR",   "BTN_EQ_NORMU",
    "BTN_EQ_WARN",    "BTN_EQ_ERR",    "BTN_CONN_NORMU", "BTN_CONN_WARN", "BTN_CONN_ERR"};
// Matched by position with the pictures that IconPictures() stores in out[0] to out[3].
const UINT kIconIds[4] = {102, 129, 143, 147};

// Gathers the dialogs, bitmaps and icons into one table. The entries hold plain pointers, which is
// sound only because the templates and the picture arrays have static storage. The sizes are those
// of the records, not of the items or rows they point to.
std::vector<WinResourceEntry> MakeResources() {
  std::vector<WinResourceEntry> out = {
      {RT_DIALOG, MAKEINTRESOURCE(120), &kPOInfo, sizeof kPOInfo},
      {RT_DIALOG, MAKEINTRESOURCE(118), &kQueueInfo, sizeof kQueueInfo},
      {RT_DIALOG, MAKEINTRESOURCE(121), &kConnList, sizeof kConnList},
      {RT_DIALOG, MAKEINTRESOURCE(133), &kConnDetail, sizeof kConnDetail},
      {RT_DIALOG, MAKEINTRESOURCE(124), &kKYVInfo, sizeof kKYVInfo},
      {RT_DIALOG, MAKEINTRESOURCE(134), &kKYVDetail, sizeof kKYVDetail},
      {RT_DIALOG, MAKEINTRESOURCE(132), &kObjectStatus, sizeof kObjectStatus},
      {RT_DIALOG, MAKEINTRESOURCE(123), &kConnStatus, sizeof kConnStatus},
  };
  // The reference matters: plain auto would copy the pictures, and the table would keep the
  // addresses of a local array that is gone on return.
  auto& buttons = ButtonPictures();
  for (size_t i = 0; i < buttons.size(); ++i)
    out.push_back({RT_BITMAP, kButtonNames[i], &buttons[i].bitmap, sizeof(WinBitmapResource)});
  // The loop takes its length from the pictures, so kIconIds needs at least as many entries.
  auto& icons = IconPictures();
  for (size_t i = 0; i < icons.size(); ++i)
    out.push_back({RT_ICON, MAKEINTRESOURCE(kIconIds[i]), &icons[i].icon, sizeof(WinIconResource)});
  return out;
}

}  // namespace

// The caller gets the table itself, not a copy, and count must not be null. The entries are
// grouped by dialog and not sorted by id, 343 coming before 8, so a lookup cannot use a binary
// search.
const WinStringEntry* InfoDialogStrings(size_t* count) {
  *count = sizeof kStrings / sizeof kStrings[0];
  return kStrings;
}

const WinResourceEntry* InfoDialogResources(size_t* count) {
  // The first call draws all the pictures and builds the table; later calls reuse it. Being const
  // and static, the vector never reallocates afterwards, so the returned pointer stays valid until
  // the program's static objects are destroyed.
  static const std::vector<WinResourceEntry> resources = MakeResources();
  *count = resources.size();
  return resources.data();
}
