// The library's module: its strings and ordinal table, and what loading and unloading do.
//
// Loading (when the host loads the library): the lists of areas and ids start empty, the
// status font is made and the text, object and bar heights and the frame style follow
// from it, and the window classes "StatusWindow" and "StatusPopupWnd" are registered.
// Unloading deletes the font (as WEP does), frees what callers left and unregisters the
// classes, whose procedures go with the library.
#include "statusbar.h"

namespace sb {
namespace {

const WinStringEntry kStrings[] = {
    {2000, "StatusWindow"},
    {2001, "StatusPopupWnd"},
    {2002, "Helv"},
    {2003, "Listbox"},
    // The Japanese face of the iCountry 81 font, in Shift-JIS.
    {2005, "\x95\x57\x8F\x80\x96\xBE\x92\xA9"},
    {2006, "Windows"},
    {2007, "KeyboardDelay"},
    {2008, "KeyboardSpeed"},
};

#define ORD(n, fn) {n, #fn, reinterpret_cast<FARPROC>(&fn)}
const WinOrdinalEntry kOrdinals[] = {
    ORD(1, WEP),
    ORD(2, CREATESTATUSAREA),
    ORD(3, SETSTATUSAREA),
    ORD(4, SHOWSTATUSAREA),
    ORD(5, DESTROYSTATUSAREA),
    ORD(6, GETSTATUSAREA),
    ORD(7, INVALIDATESTATUSAREA),
    ORD(8, GETSTATUSSTRINGWIDTH),
    ORD(9, SETSTATUSCURSORSTATE),
    ORD(10, GETSTATUSBARHEIGHT),
    ORD(11, CREATEOBJECT),
    ORD(12, INVALIDATEOBJECT),
    ORD(13, SETOBJECTTEXT),
    ORD(14, STATUSDELETEOBJECT),
    ORD(15, SETOBJECTSTATE),
    ORD(16, SETOBJECTGRAPHIC),
    ORD(17, HIDESTATUSAREA),
    ORD(18, INITTERMDLL),
    ORD(19, ACTIVATEBUTTON),
    ORD(20, ACTIVATEBUTTONRIGHT),
    ORD(21, WHEREIS),
    ORD(22, STATUSWNDPROC),
    ORD(23, STATUSTEMPWNDPROC),
    ORD(24, STATUSPOPUPPROC),
    ORD(25, STATUSPOPUPLISTPROC),
};
#undef ORD

const WinModuleDescriptor kModule = {
    "KVRSB04", kStrings, sizeof kStrings / sizeof kStrings[0], nullptr, 0,
    kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0],
};

// Runs when the host loads and unloads the library.
struct LibraryLife {
  LibraryLife() {
    g_lib.instance = WinModuleInstance(&kModule);
    StatusCreateFont();
    RegisterClasses();
  }
  ~LibraryLife() {
    FreeAllAreas();
    StatusDeleteFont();
    UnregisterClasses();
  }
};
const LibraryLife g_life;

}  // namespace
}  // namespace sb

KVRSB04_API int16_t WEP(int16_t) {
  sb::StatusDeleteFont();
  return 1;
}

BRISLE_MODULE(sb::kModule)
