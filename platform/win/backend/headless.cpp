// The headless backend: no screen to show, no events from outside. Tests and scripts
// deliver input through WinInjectMouse/WinInjectKey.
#include "user/internal.h"

namespace user {

namespace {
struct HeadlessBackend : Backend {
  bool Pump(int) override { return false; }
  void Present() override {}
};
}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace user
