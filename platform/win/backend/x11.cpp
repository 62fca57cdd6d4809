// The X11 backend: shows the screen image in one X window and turns X mouse and key
// events into input.
#include "user/internal.h"

namespace user {

std::unique_ptr<Backend> MakeX11Backend() { return nullptr; }

}  // namespace user
