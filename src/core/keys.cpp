// Function-key numbers of the key-assignment table.
#include "core/keys.h"

namespace quire {

int function_key_number(KeyCode key) {
  // F1–F10 and F11–F12 are numbered in two blocks each for plain, Alt, Ctrl and Shift.
  struct Block {
    KeyCode first_f1;   // code of F1 in this form
    KeyCode first_f11;  // code of F11 in this form
    int base;           // number of F1 in this form, minus 1
  };
  static constexpr Block kBlocks[] = {
      {kKeyF1, kKeyF11, 0},
      {kKeyAltF1, kKeyAltF11, 12},
      {kKeyCtrlF1, kKeyCtrlF11, 24},
      {kKeyShiftF1, kKeyShiftF11, 36},
  };
  for (const Block& b : kBlocks) {
    if (key >= b.first_f1 && key < b.first_f1 + 10) return b.base + 1 + (key - b.first_f1);
    if (key == b.first_f11) return b.base + 11;
    if (key == b.first_f11 + 1) return b.base + 12;  // F12 follows F11 in every form
  }
  return 0;
}

}  // namespace quire
