// Key codes: the one number space of keys that every part of the program and the macro
// language use. An ordinary key is its character (code page 437), an extended key is 400
// plus its BIOS scan code, a mouse event is 800, a break is 3, no key is 0.
#pragma once
#include <cstdint>

namespace quire {

using KeyCode = int16_t;

enum : KeyCode {
  kKeyNone = 0,
  kKeyBreak = 3,
  kKeyBackspace = 8,
  kKeyTab = 9,            // also Ctrl-Right (big right)
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeySlash = 47,
  kKeyLess = 60,
  kKeyExtended = 400,     // 400 + scan code
  kKeyShiftTab = 415,     // also Ctrl-Left (big left)
  kKeyAltQ = 416,         // Alt-Q … Alt-P: 416–425
  kKeyAltP = 425,
  kKeyAltA = 430,         // Alt-A … Alt-L: 430–438
  kKeyAltL = 438,
  kKeyAltZ = 444,         // Alt-Z … Alt-M: 444–450
  kKeyAltM = 450,
  kKeyF1 = 459,           // F1 … F10: 459–468
  kKeyF2 = 460,
  kKeyF3 = 461,
  kKeyF4 = 462,
  kKeyF5 = 463,
  kKeyF6 = 464,
  kKeyF7 = 465,
  kKeyF8 = 466,
  kKeyF9 = 467,
  kKeyF10 = 468,
  kKeyHome = 471,
  kKeyUp = 472,
  kKeyPgUp = 473,
  kKeyLeft = 475,
  kKeyRight = 477,
  kKeyEnd = 479,
  kKeyDown = 480,
  kKeyPgDn = 481,
  kKeyIns = 482,
  kKeyDel = 483,
  kKeyShiftF1 = 484,      // Shift-F1 … Shift-F10: 484–493
  kKeyCtrlF1 = 494,       // Ctrl-F1 … Ctrl-F10: 494–503
  kKeyCtrlF10 = 503,
  kKeyAltF1 = 504,        // Alt-F1 … Alt-F10: 504–513
  kKeyAltF3 = 506,
  kKeyF11 = 533,
  kKeyF12 = 534,
  kKeyShiftF11 = 535,
  kKeyShiftF12 = 536,
  kKeyCtrlF11 = 537,
  kKeyCtrlF12 = 538,
  kKeyAltF11 = 539,
  kKeyAltF12 = 540,
  kKeyMouse = 800,
};

// Scan codes of the PC keyboard that the host decoder produces.
enum : uint8_t {
  kScanCtrlLeft = 115,
  kScanCtrlRight = 116,
};

// A mouse event, the event behind a key 800: the mouse driver's handler queues it
// (screen/mouse.h) and it travels with its key through the type-ahead.
struct MouseEvent {
  uint16_t mask = 0;       // 2 left pressed, 4 left released, 8 right pressed, 16 right released
  int16_t column = 0;      // 0-based text cells
  int16_t row = 0;
  uint8_t shift_state = 0; // BIOS shift byte at the time
};

// Function keys F1–F12 with Shift, Ctrl, Alt numbered 1–48 for the key-assignment table:
// F1–F12 1–12, Alt 13–24, Ctrl 25–36, Shift 37–48; 0 for any other key.
int function_key_number(KeyCode key);

}  // namespace quire
