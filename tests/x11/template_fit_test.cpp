// Every dialog template of the program, its libraries and the platform fits the window
// system's fonts: the caption of each static text, button, check box, radio button and
// group box lies inside the room its control gives it (as the control lays it out),
// inside the dialog, and clear of the other controls. The templates are found by walking
// every module's resource table: the program's, the modules the layers register for
// their own dialogs, and those of every library in the program directory, so that a new
// template is checked as soon as its module is there.
#include <dirent.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dblayer.h"
#include "monitor/resource.h"
#include "toolhost.h"
#include "win/harness.h"
#include "win/user_host.h"

namespace {

BOOL Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::string NameOf(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

std::string SizeText(const RECT& r) {
  return std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top);
}

bool Inside(const RECT& in, const RECT& out) {
  return in.left >= out.left && in.top >= out.top && in.right <= out.right && in.bottom <= out.bottom;
}

bool Meet(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

struct Control {
  HWND hwnd;
  int id;
  std::string cls;
  std::string text;
  RECT rect;     // in the dialog's client coordinates
  bool visible;  // shown by the template
  bool frame;    // a group box or a frame or rectangle static: other controls sit on it
};

// The rectangle r of control's client area in the dialog's client coordinates.
RECT InDialog(HWND control, HWND dlg, RECT r) {
  MapWindowPoints(control, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::vector<Control> ControlsOf(HWND dlg) {
  std::vector<Control> out;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    Control ctl{c, GetDlgCtrlID(c), "", WinHarness::Text(c), {}, false, false};
    char cls[64] = "";
    GetClassName(c, cls, sizeof cls);
    ctl.cls = cls;
    for (char& ch : ctl.cls) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    GetWindowRect(c, &ctl.rect);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&ctl.rect), 2);
    LONG style = static_cast<LONG>(GetWindowLong(c, GWL_STYLE));
    ctl.visible = (style & WS_VISIBLE) != 0;
    UINT kind = style & 0x0F;
    ctl.frame = (ctl.cls == "BUTTON" && kind == BS_GROUPBOX) ||
                (ctl.cls == "STATIC" && kind >= SS_BLACKRECT && kind <= SS_WHITEFRAME);
    out.push_back(ctl);
  }
  return out;
}

// The faults of one template, each naming the template and the control.
std::vector<std::string> CheckTemplate(HINSTANCE module, const std::string& label, const WinDialogTemplate* t) {
  std::vector<std::string> faults;
  WinDialogTemplate hidden = *t;
  hidden.style &= ~WS_VISIBLE;
  WNDCLASS wc;
  // A dialog class that a library registers only while it runs: the controls are the same.
  if (hidden.className && !GetClassInfo(module, hidden.className, &wc)) hidden.className = nullptr;
  HWND dlg = CreateDialogIndirectParam(module, &hidden, nullptr, Quiet, 0);
  if (!dlg) return {label + ": the dialog cannot be made"};
  RECT client;
  GetClientRect(dlg, &client);
  std::vector<Control> controls = ControlsOf(dlg);
  for (const Control& c : controls) {
    RECT area, text;
    if (c.text.empty() || !WinHarness::CaptionLayout(c.hwnd, &area, &text)) continue;
    area = InDialog(c.hwnd, dlg, area);
    text = InDialog(c.hwnd, dlg, text);
    std::string where = label + ", control " + std::to_string(c.id) + " " + c.cls + " " + Quote(c.text);
    if (!Inside(text, area))
      faults.push_back(where + ": the caption is cut (it needs " + SizeText(text) + " pixels, the control gives " +
                       SizeText(area) + ")");
    if (!Inside(text, client)) faults.push_back(where + ": the caption reaches outside the dialog");
    if (!c.visible) continue;
    for (const Control& o : controls)
      if (o.hwnd != c.hwnd && o.visible && !o.frame && Meet(text, o.rect))
        faults.push_back(where + ": the caption runs into control " + std::to_string(o.id) + " " + o.cls +
                         (o.text.empty() ? "" : " " + Quote(o.text)));
  }
  DestroyWindow(dlg);
  return faults;
}

struct Found {
  std::vector<std::string> templates;  // "MODULE #id" of every template checked
  std::vector<std::string> faults;
};

// Checks the dialog templates of every registered module.
Found CheckEveryModule() {
  Found found;
  for (size_t i = 0; HINSTANCE m = WinModuleAt(i); ++i) {
    const WinModuleDescriptor* desc = WinModuleDescriptorOf(m);
    if (!desc || !desc->resources) continue;
    for (size_t r = 0; r < desc->resourceCount; ++r) {
      const WinResourceEntry& e = desc->resources[r];
      if (!IS_INTRESOURCE(e.type) || e.type != RT_DIALOG) continue;
      auto* t = static_cast<const WinDialogTemplate*>(e.data);
      std::string id = std::string(desc->name ? desc->name : "?") + " " + NameOf(e.name);
      found.templates.push_back(id);
      std::string label = "dialog " + id + (t->caption && *t->caption ? " " + Quote(t->caption) : "");
      for (std::string& f : CheckTemplate(m, label, t)) found.faults.push_back(std::move(f));
    }
  }
  return found;
}

// Loads every library of ours in the program directory (files that are not one of ours
// are refused by LoadLibrary and skipped).
std::vector<HINSTANCE> LoadEveryLibrary() {
  std::vector<HINSTANCE> loaded;
  std::string dir = WinProgramDirectory();
  DIR* d = opendir(dir.c_str());
  if (!d) return loaded;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 7 || name.compare(0, 3, "lib") != 0 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
    HINSTANCE h = LoadLibrary((dir + "/" + name).c_str());
    if (reinterpret_cast<uintptr_t>(h) >= 32) loaded.push_back(h);
  }
  closedir(d);
  return loaded;
}

std::string Lines(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out += "  " + s + "\n";
  return out;
}

TEST(TemplateFitTest, EveryDialogOfTheProgramItsLibrariesAndThePlatformFits) {
  WinHarness h;
  DbToolRegisterProgram();
  WinSetProgramModule(TalwiewModule());
  // As the program does at start; it brings the database layer's dialog module in.
  DbUsePasswordDialog();
  std::vector<HINSTANCE> libraries = LoadEveryLibrary();
  Found found = CheckEveryModule();
  EXPECT_TRUE(found.faults.empty()) << found.faults.size() << " captions do not fit:\n" << Lines(found.faults);
  // The walk reaches the program's, the class library's and the database layer's dialogs.
  for (const char* known : {"TALWIEW #116", "TALWIEW #129", "COMMDLG PRINTSETUP", "DBLAYER #32703", "HELPENG HelpSearch",
                            "KVRHLP02 PMHConfirmBox"})
    EXPECT_NE(std::find(found.templates.begin(), found.templates.end(), known), found.templates.end())
        << known << " was not found among:\n" << Lines(found.templates);
  for (HINSTANCE l : libraries) FreeLibrary(l);
}

// A template with the faults the check is there for, and controls that fit.
const WinDialogItemTemplate kBadItems[] = {
    {"STATIC", 10, "A label far too long for its place", 4, 4, 40, 8, SS_LEFT | WS_VISIBLE},
    {"BUTTON", 11, "&Check box with a long caption", 4, 16, 130, 12, BS_AUTOCHECKBOX | WS_VISIBLE},
    {"EDIT", 12, "", 80, 16, 60, 12, WS_BORDER | WS_VISIBLE},
    {"BUTTON", 13, "Apply the changes", 4, 34, 40, 14, BS_PUSHBUTTON | WS_VISIBLE},
    {"STATIC", 14, "Two lines that wrap within the room of the label", 4, 52, 100, 16, SS_LEFT | WS_VISIBLE},
    {"BUTTON", IDOK, "OK", 110, 34, 40, 14, BS_DEFPUSHBUTTON | WS_VISIBLE},
    {"BUTTON", 15, "Outside", 140, 52, 40, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
};
const WinDialogTemplate kBad = {WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 160, 70, "Bad", nullptr, nullptr, 8,
                                "MS Sans Serif", kBadItems, static_cast<int>(sizeof kBadItems / sizeof kBadItems[0])};
const WinResourceEntry kBadResources[] = {{RT_DIALOG, MAKEINTRESOURCE(7), &kBad, sizeof kBad}};
const WinModuleDescriptor kBadModule = {"BADTEST", nullptr, 0, kBadResources, 1, nullptr, 0};

TEST(TemplateFitTest, CutCaptionsAndCaptionsRunningIntoOtherControlsAreNamed) {
  WinHarness h;
  HINSTANCE m = WinModuleInstance(&kBadModule);
  std::vector<std::string> faults = CheckTemplate(m, "dialog BADTEST #7", &kBad);
  WinForgetModule(m);
  auto has = [&](const std::string& part) {
    return std::any_of(faults.begin(), faults.end(), [&](const std::string& f) { return f.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("dialog BADTEST #7, control 10 STATIC \"A label far too long for its place\": the caption is cut"));
  EXPECT_TRUE(has("control 11 BUTTON \"&Check box with a long caption\": the caption runs into control 12 EDIT"));
  EXPECT_TRUE(has("control 13 BUTTON \"Apply the changes\": the caption is cut"));
  EXPECT_TRUE(has("control 15 BUTTON \"Outside\": the caption reaches outside the dialog"));
  // Only the bad controls are named: 14 wraps and fits, OK fits.
  for (const std::string& f : faults)
    EXPECT_TRUE(f.find("control 10 ") != std::string::npos || f.find("control 11 ") != std::string::npos ||
                f.find("control 13 ") != std::string::npos || f.find("control 15 ") != std::string::npos)
        << f;
}

}  // namespace
