// Numbered messages shown with their arguments: on the control panel's message line, at a
// screen position, or in a message box. The texts and their formatting are files/messages.h's.
//
// Global state: none of its own.
#pragma once
#include <initializer_list>
#include <string>

#include "files/messages.h"

namespace quire {

struct MessagePlacement {
  int row = 0;           // 1-based; 0: the control panel's message line
  int column = 1;        // 1-based
  bool boxed = false;    // in a framed box (the message box of the window layer)
  bool wait = false;     // wait for a key before returning (and remove the box)
  int attribute = -1;    // -1: colour entry 11 (panel) or the message-box colours
  int* box_slot = nullptr;  // boxed without waiting: receives the box's window slot
};
// Formats message n with the arguments and shows it as placed; returns the text shown.
std::string message_show(int number, std::initializer_list<MessageArg> args = {},
                         const MessagePlacement& placement = {});

}  // namespace quire
