// The main loop's actions and switches (see main_loop_actions.h).
#include "core/main_loop_actions.h"

namespace quire {
namespace {

struct MainLoopState {
  MainLoopActions actions;
  int restrictions = 0;        // kRestrict* bits
  bool slash_disabled = false; // the macro language turned the menu keys off
};
MainLoopState g_loop;

}  // namespace

MainLoopActions& main_loop_actions() { return g_loop.actions; }
int& input_restrictions() { return g_loop.restrictions; }
bool& slash_key_disabled() { return g_loop.slash_disabled; }

void main_loop_reset() { g_loop = MainLoopState(); }

}  // namespace quire
