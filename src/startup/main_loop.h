// The main loop: one step tidies the state of the previous key, refreshes the panel, takes
// one key from the key source and dispatches it through the actions of
// core/main_loop_actions.h.
//
// Global state: none of its own (the actions and switches are core/main_loop_actions.h's).
#pragma once
#include "core/main_loop_actions.h"

namespace quire {

// One step; 1 when the application was switched (the caller reruns the second
// initialisation), else 0.
int main_loop_step();
void open_menu();

}  // namespace quire
