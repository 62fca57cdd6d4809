// The help engine extension against a double of the engine: a callback table whose API
// entry records every request, so that each routine's requests are seen in order.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "kvrhlp02.h"
#include "win/harness.h"
#include "win/memory.h"
#include "win/user_host.h"

namespace {

// The API entry is a plain function without a context argument, so the fixture lends it its vector
// through this pointer; null means nothing is recorded.
std::vector<std::string>* g_calls = nullptr;

// Writes one line per request, file first: a jump to 0x10005 in A.HLP becomes "A.HLP context
// 65541". It answers TRUE to each request, so a routine's 0 in these tests comes from the library
// itself.
BOOL RecordingApi(LPCSTR file, WORD command, DWORD_PTR data) {
  std::string line = std::string(file ? file : "(null)") + " ";
  switch (command) {
    case HELP_CONTEXT: line += "context " + std::to_string(data); break;
    case HELP_INDEX: line += "index " + std::to_string(data); break;
    case HELP_COMMAND: line += "command " + std::string(reinterpret_cast<const char*>(data)); break;
    case HELP_PARTIALKEY: line += "partialkey \"" + std::string(reinterpret_cast<const char*>(data)) + "\""; break;
    default: line += "command " + std::to_string(command);
  }
  if (g_calls) g_calls->push_back(line);
  return TRUE;
}

// A second engine, to see which table the library uses.
BOOL OtherApi(LPCSTR, WORD, DWORD_PTR) {
  if (g_calls) g_calls->push_back("other");
  return TRUE;
}

std::vector<std::string>* g_dispatched = nullptr;
LRESULT RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // wParam tells the posted messages apart. One recorded here proves that a routine ran a message
  // loop, as the tests that look at the list do not pump themselves.
  if (msg == WM_USER && g_dispatched) g_dispatched->push_back("message " + std::to_string(wParam));
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class HelpExtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls_;
    g_dispatched = &dispatched_;
    lib_ = LoadLibrary("KVRHLP02.DLL");
    ASSERT_GE(reinterpret_cast<uintptr_t>(lib_), 32u);
    handler_ = Bind<decltype(&LDLLHANDLER)>(3);
    ASSERT_NE(handler_, nullptr);
    table_[HELP_CALLBACK_API] = reinterpret_cast<FARPROC>(&RecordingApi);
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "HelpExtOwner";
    RegisterClass(&wc);
    owner_ = CreateWindow("HelpExtOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 500, 400, nullptr,
                          nullptr, nullptr, nullptr);
    // Clears the messages of the window's creation, so later ones are the test's own.
    h_.Pump();
  }
  void TearDown() override {
    // Cleared because calls_ and dispatched_ die with the fixture while the pointers are global.
    g_calls = nullptr;
    g_dispatched = nullptr;
    FreeLibrary(lib_);
  }
  template <typename F>
  F Bind(int ordinal) {
    // Nothing checks F against the export: a wrong ordinal would call a function through another
    // signature.
    return reinterpret_cast<F>(GetProcAddress(lib_, MAKEINTRESOURCE(ordinal)));
  }
  // The engine announces itself with the recording table.
  void Announce() {
    EXPECT_EQ(handler_(DW_WHATMSG, 0, 0), DC_CALLBACKS);
    EXPECT_EQ(handler_(DW_CALLBACKS, reinterpret_cast<LPARAM>(table_), 0), 1);
  }
  WinHarness h_;
  HINSTANCE lib_ = nullptr;
  decltype(&LDLLHANDLER) handler_ = nullptr;
  FARPROC table_[HELP_CALLBACK_COUNT] = {};
  std::vector<std::string> calls_, dispatched_;
  HWND owner_ = nullptr;
};

TEST_F(HelpExtTest, OrdinalsAndTheHandler) {
  // The index is the ordinal. Null at 10 stands for an ordinal that must have no export.
  const char* const names[] = {nullptr, "WEP", "TOGGLEHEIGHT", "LDLLHANDLER", "SEARCHHLP", "JUMPWHTOPIC",
                               "GETOWNINGAPP", "REGISTEROWNINGFILE", "CONFIRMDLGPROC", "PRINTCONTEXTNUMS", nullptr,
                               "SMALLHEIGHT", "PRINTWHTOPIC", "GOTOOWNINGCONTENT"};
  for (int n = 1; n <= 13; ++n) {
    FARPROC byOrdinal = GetProcAddress(lib_, MAKEINTRESOURCE(n));
    if (!names[n]) {
      EXPECT_EQ(byOrdinal, nullptr) << n;
      continue;
    }
    EXPECT_NE(byOrdinal, nullptr) << n;
    EXPECT_EQ(byOrdinal, GetProcAddress(lib_, names[n])) << names[n];
  }
  EXPECT_EQ(handler_(2, 0, 0), 0);
  EXPECT_EQ(handler_(0, 0, 0), 0);
}

// Without the engine's callbacks for the task, the routines ask nothing, process no
// message and answer 0; a failed allocation for the entry leaves it so.
TEST_F(HelpExtTest, WithoutATaskEntryNothingHappens) {
  auto jump = Bind<decltype(&JUMPWHTOPIC)>(5);
  auto print = Bind<decltype(&PRINTWHTOPIC)>(12);
  auto search = Bind<decltype(&SEARCHHLP)>(4);
  auto owning = Bind<decltype(&GOTOOWNINGCONTENT)>(13);
  auto section = Bind<decltype(&PRINTCONTEXTNUMS)>(9);
  // Runs twice, before any announcement and after one whose entry could not be allocated, and must
  // see the same silence.
  auto check = [&] {
    // Stays in the queue: a routine that pumped would have it dispatched and recorded.
    PostMessage(owner_, WM_USER, 1, 0);
    EXPECT_EQ(jump(5, "A.HLP"), 0);
    EXPECT_EQ(print("A.HLP"), 0);
    EXPECT_EQ(search("A.HLP"), 0);
    EXPECT_EQ(owning("A.HLP"), 0);
    EXPECT_EQ(section(owner_, "A.HLP", "T", "1", 1, 1), 0);
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(dispatched_.empty());
    EXPECT_TRUE(h_.Lines().empty());  // no confirmation either
  };
  check();
  WinFailAllocation(1);
  // The handler answers 1 even though the allocation fails, so the routines themselves have to
  // cope with the missing entry.
  EXPECT_EQ(handler_(DW_CALLBACKS, reinterpret_cast<LPARAM>(table_), 0), 1);
  WinFailAllocation(0);
  check();
}

TEST_F(HelpExtTest, EachRoutineAsksTheEngineInOrderAndPumps) {
  Announce();
  PostMessage(owner_, WM_USER, 1, 0);
  EXPECT_EQ(Bind<decltype(&JUMPWHTOPIC)>(5)(0x10005, "A.HLP"), 1);
  EXPECT_EQ(dispatched_, (std::vector<std::string>{"message 1"}));  // processed after the jump
  PostMessage(owner_, WM_USER, 2, 0);
  EXPECT_EQ(Bind<decltype(&PRINTWHTOPIC)>(12)("A.HLP"), 1);
  EXPECT_EQ(Bind<decltype(&SEARCHHLP)>(4)("A.HLP"), 1);
  EXPECT_EQ(dispatched_, (std::vector<std::string>{"message 1", "message 2"}));
  // 0x10005 is 65541. A search is sent as a partial key with an empty string.
  EXPECT_EQ(calls_, (std::vector<std::string>{"A.HLP context 65541", "A.HLP command Print()",
                                              "A.HLP partialkey \"\""}));

  // A quit message ends the processing and is posted again for the loop above.
  dispatched_.clear();
  PostMessage(owner_, WM_USER, 4, 0);
  PostQuitMessage(3);
  // If the routine swallowed the quit, the application's own loop would not end; the exit code 3
  // has to survive as well.
  Bind<decltype(&JUMPWHTOPIC)>(5)(1, "A.HLP");
  EXPECT_EQ(dispatched_, (std::vector<std::string>{"message 4"}));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);

  // The newest announcement's API serves the task.
  FARPROC other[HELP_CALLBACK_COUNT] = {};
  other[HELP_CALLBACK_API] = reinterpret_cast<FARPROC>(&OtherApi);
  // A second DW_CALLBACKS for the same task takes the place of the first: only "other" is
  // recorded, and the first table's API gets no request.
  handler_(DW_CALLBACKS, reinterpret_cast<LPARAM>(other), 0);
  calls_.clear();
  Bind<decltype(&SEARCHHLP)>(4)("A.HLP");
  EXPECT_EQ(calls_, (std::vector<std::string>{"other"}));
}

TEST_F(HelpExtTest, TheOwningFileAndApplication) {
  Announce();
  auto reg = Bind<decltype(&REGISTEROWNINGFILE)>(7);
  auto app = Bind<decltype(&GETOWNINGAPP)>(6);
  auto contents = Bind<decltype(&GOTOOWNINGCONTENT)>(13);
  EXPECT_EQ(app(), 0);
  // Before any registration the file given becomes the owning one.
  EXPECT_EQ(contents("FIRST.HLP"), 1);
  // FIRST.HLP stays the owner, so the argument is ignored from here on.
  EXPECT_EQ(contents("OTHER.HLP"), 1);
  EXPECT_EQ(reg("A-MUCH-LONGER-OWNING-FILE-NAME.HLP", 42), 1);  // the block grows
  EXPECT_EQ(app(), 42);
  EXPECT_EQ(contents("OTHER.HLP"), 1);
  EXPECT_EQ(reg(nullptr, 7), 0);  // only the application id changes
  EXPECT_EQ(app(), 7);
  // A shorter name must replace the longer one whole, with nothing of its tail left.
  EXPECT_EQ(reg("OWN.HLP", 8), 1);
  EXPECT_EQ(contents("OTHER.HLP"), 1);
  // Four lines for four contents requests: registering and asking for the application id send
  // nothing to the engine.
  EXPECT_EQ(calls_, (std::vector<std::string>{"FIRST.HLP index 0", "FIRST.HLP index 0",
                                              "A-MUCH-LONGER-OWNING-FILE-NAME.HLP index 0", "OWN.HLP index 0"}));
}

// The confirmation of a printed section: its text, its place over the owner, and what OK
// and Cancel do.
TEST_F(HelpExtTest, PrintingASectionAsksFirst) {
  Announce();
  auto section = Bind<decltype(&PRINTCONTEXTNUMS)>(9);
  std::string text;
  RECT box{}, client{};
  std::string answer = "Cancel";
  // The handler stays installed for the three calls below and reads answer afresh each time.
  h_.OnModal([&](HWND dlg, const std::string& kind) {
    ASSERT_EQ(kind, "dialog");
    EXPECT_EQ(h_.Text(dlg), "Print Help Section");
    text = h_.ItemText(dlg, -1);
    GetWindowRect(dlg, &box);
    h_.Click(GetDlgItem(dlg, answer == "OK" ? 1 : 2), 5, 5);
  });
  EXPECT_EQ(section(owner_, "A.HLP", "Map commands", "1,2 3", 3, 1000), 0);
  EXPECT_TRUE(calls_.empty());  // Cancel: nothing printed, no jump back
  // The count is padded to two places, hence two blanks before 3 here and one before 12 further
  // down.
  EXPECT_EQ(text, "You selected the following section of Help for printing: \n\nMap commands\n\n"
                  "Approximate number of pages:  3");
  // Centred across, a third of the way down the owner's client area.
  GetClientRect(owner_, &client);
  POINT origin{0, 0};
  ClientToScreen(owner_, &origin);
  const int w = box.right - box.left, h = box.bottom - box.top;
  EXPECT_EQ(box.left, origin.x + (client.right - w) / 2);
  EXPECT_EQ(box.top, origin.y + (client.bottom - h) / 3);

  answer = "OK";
  // Commas, blanks, line ends and tabs separate the numbers, and a sign may lead one. Each number
  // gets a jump and a print, then one jump goes to the last argument. -5 wraps to 4294967296 - 5 =
  // 4294967291 as an unsigned 32-bit number.
  EXPECT_EQ(section(owner_, "A.HLP", "Map commands", "1,2 3\n\t+4, -5", 0x10012, 1000), 1);
  EXPECT_EQ(calls_, (std::vector<std::string>{
                        "A.HLP context 1", "A.HLP command Print()", "A.HLP context 2", "A.HLP command Print()",
                        "A.HLP context 3", "A.HLP command Print()", "A.HLP context 4", "A.HLP command Print()",
                        "A.HLP context 4294967291", "A.HLP command Print()", "A.HLP context 1000"}));
  // 0x10012 is 65554; the part that is shown is 0x12, which is 18.
  EXPECT_NE(text.find("pages: 18"), std::string::npos) << text;  // the low 16 bits

  // A title too long for the text is cut; the page count stays.
  const std::string title(400, 'T');
  answer = "Cancel";
  section(owner_, "A.HLP", title.c_str(), "1", 12, 1);
  // The fixed text takes 59 characters before the title and 33 after it, so 255 - 59 - 33 = 163 of
  // the 400 T's remain.
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.rfind("You selected", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 33), "\n\nApproximate number of pages: 12");
}

TEST_F(HelpExtTest, TheConfirmationStaysInsideTheDesktop) {
  Announce();
  auto section = Bind<decltype(&PRINTCONTEXTNUMS)>(9);
  RECT box{};
  h_.OnModal([&](HWND dlg, const std::string&) {
    GetWindowRect(dlg, &box);
    h_.Click(GetDlgItem(dlg, 2), 5, 5);
  });
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    RECT owner;
    const char* edge;
  } cases[] = {{{-400, -300, 100, 100}, "left top"}, {{900, 700, 1600, 1300}, "right bottom"}};
  for (const Case& c : cases) {
    MoveWindow(owner_, c.owner.left, c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, TRUE);
    section(owner_, "A.HLP", "T", "1", 1, 1);
    EXPECT_GE(box.left, 0) << c.edge;
    EXPECT_GE(box.top, 0) << c.edge;
    EXPECT_LE(box.right, sw) << c.edge;
    EXPECT_LE(box.bottom, sh) << c.edge;
    // Touching a side shows the dialog was moved only as far as needed. Without the limit the
    // first owner's middle, near x = -150, would put the left edge off the desktop.
    EXPECT_TRUE(box.left == 0 || box.right == sw) << c.edge;
  }
}

// The help window is the parent of the window given.
TEST_F(HelpExtTest, ShrinkingAndRestoringTheHelpWindow) {
  auto toggle = Bind<decltype(&TOGGLEHEIGHT)>(2);
  auto small = Bind<decltype(&SMALLHEIGHT)>(11);
  // The routines take this child's height as the amount to shrink by, and owner_ plays the help
  // window.
  HWND child = CreateWindow("HelpExtOwner", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 30, owner_, nullptr, nullptr, nullptr);
  auto outer = [&] {
    RECT r;
    GetWindowRect(owner_, &r);
    return r;
  };
  const RECT before = outer();
  // Nothing kept yet: a window without height changes nothing.
  MoveWindow(child, 0, 0, 200, 0, TRUE);
  toggle(child);
  small(child);
  EXPECT_EQ(outer().bottom, before.bottom);

  MoveWindow(child, 0, 0, 200, 30, TRUE);
  // Takes off the child's 30 and keeps the number: 400 - 30 = 370.
  toggle(child);
  RECT r = outer();
  EXPECT_EQ(r.bottom - r.top, 370);  // 30 pixels lower, in place, as wide
  EXPECT_EQ(r.left, before.left);
  EXPECT_EQ(r.top, before.top);
  EXPECT_EQ(r.right, before.right);
  // The owner's window procedure does not lay out its children, so the test flattens the child
  // itself.
  MoveWindow(child, 0, 0, 200, 0, TRUE);
  // SMALLHEIGHT only shrinks: with no height to take, the window stays at 370, where TOGGLEHEIGHT
  // gives the kept 30 back.
  small(child);
  EXPECT_EQ(outer().bottom - outer().top, 370);
  toggle(child);
  EXPECT_EQ(outer().bottom - outer().top, 400);
  MoveWindow(child, 0, 0, 200, 50, TRUE);
  // 400 - 50 = 350: the child's present height counts, not the 30 kept earlier.
  small(child);
  EXPECT_EQ(outer().bottom - outer().top, 350);
}

}  // namespace
