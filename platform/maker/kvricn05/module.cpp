// Stand-in of the maker's icon manager library KVRICN05. Loading it registers the manager
// window class "MgrKVR05" (global, so that the program creates it with its own instance)
// and the classes of the bars; unloading removes them. The library has no exports: the
// program speaks to it only through the manager window (maker/iconmgr.h).
#include "manager.h"

namespace icn {

HINSTANCE g_instance = nullptr;

namespace {

const char kManagerClass[] = "MgrKVR05";

const WinResourceEntry kResources[] = {
    {RT_DIALOG, "IcnCustomize", &kCustomizeTemplate, sizeof kCustomizeTemplate},
};

const WinModuleDescriptor kModule = {"KVRICN05", nullptr, 0, kResources, sizeof kResources / sizeof kResources[0],
                                     nullptr, 0};

struct LibraryLife {
  LibraryLife() {
    g_instance = WinModuleInstance(&kModule);
    WNDCLASS wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = ManagerProc;
    wc.hInstance = g_instance;
    wc.lpszClassName = kManagerClass;
    RegisterClass(&wc);
    RegisterBarClasses();
  }
  ~LibraryLife() {
    UnregisterClass(kManagerClass, g_instance);
    UnregisterBarClasses();
  }
};
const LibraryLife g_life;

}  // namespace
}  // namespace icn

BRISLE_MODULE(icn::kModule)
