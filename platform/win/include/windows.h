// The window system and kernel interfaces of the platform, in one include.
#pragma once

#include "win/types.h"
#include "win/module.h"
#include "win/paths.h"
// The other parts join as they land.
#if __has_include("win/kernel.h")
#include "win/kernel.h"
#endif
#if __has_include("win/text.h")
#include "win/text.h"
#endif
#if __has_include("win/memory.h")
#include "win/memory.h"
#endif
#if __has_include("win/profile.h")
#include "win/profile.h"
#endif
#if __has_include("win/clock.h")
#include "win/clock.h"
#endif
#if __has_include("win/gdi.h")
#include "win/gdi.h"
#endif
#if __has_include("win/user.h")
#include "win/user.h"
#endif
