// The window system's view of the one clock: tick counts for messages and timers, and the
// jump of the virtual clock to the next deadline.
#include "user/internal.h"

namespace user {

DWORD Now() { return GetTickCount(); }
bool ClockIsVirtual() { return WinClockIsVirtual() != FALSE; }
void ClockJumpTo(DWORD tick) { WinClockAdvanceToTick(tick); }

}  // namespace user
