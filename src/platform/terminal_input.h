// The terminal input decoder: bytes read from the terminal (keys, escape sequences, UTF-8,
// bracketed paste, xterm mouse reports) become BIOS keystroke words, exactly as a PC
// keyboard BIOS stores them (scan code << 8 | character), and mouse-driver events.
// It is pure: no terminal, no clock; the caller reports when the Esc delay ran out.
//
// Decoding rules (docs/platform.md has the full table):
//  - Esc alone (no byte within the Esc delay) is Esc 011Bh. Esc followed at once by a key is
//    that key with Alt (terminals send Alt-x as Esc x); a byte 80h–FFh that does not start a
//    valid UTF-8 sequence is the 8-bit form of Alt with the byte's low 7 bits.
//  - Alt (either form) with a digit 1–9, 0 gives F1–F10, with "-" F11 and with "=" F12: the
//    way to reach function keys that a terminal keeps for itself (Alt-1 or Esc then 1 = F1).
//  - Alt with a letter gives the Alt-letter word (Alt-Q 1000h); Alt with Enter, Backspace,
//    Tab gives the enhanced keyboard's words; Alt with anything else gives Esc and the key.
//  - xterm modifier parameters (CSI 1;5D, CSI 15;2~, SS3 forms, CSI 27;m;c~, CSI c;m u) and
//    the rxvt and Linux console forms select the Shift, Ctrl and Alt words of the BIOS
//    (Alt over Ctrl over Shift, as the BIOS decides).
//  - Backspace as 127 or 8 is 0E08h; Enter (13, and 10) is 1C0Dh; Tab 0F09h; Shift-Tab 0F00h.
//  - UTF-8 characters become their code page 437 byte (scan code 0, as typed with Alt and
//    the keypad); a character without one is reported as Refused.
//  - Bracketed paste: text becomes typed characters, each line end (CR, LF or CR LF) one
//    Enter, a tab a space; other control characters are dropped.
//  - SGR (CSI < b;x;y M/m) and X10 (CSI M b x y) mouse reports of the left and right
//    buttons become driver events (2/4 left press/release, 8/16 right, 1 movement).
//
// Global state: none (each TerminalDecoder holds its own pending bytes).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quire {

struct InputEvent {
  enum Kind : uint8_t { Key, Mouse, Refused } kind = Key;
  uint16_t word = 0;          // Key: BIOS keystroke word
  int mask = 0;               // Mouse: driver event mask
  int column = 0, row = 0;    // Mouse: 0-based text cell
  bool operator==(const InputEvent&) const = default;
};

class TerminalDecoder {
 public:
  // Decodes the bytes that complete keys; bytes that may start a longer sequence wait.
  void feed(std::string_view bytes, std::vector<InputEvent>* out);
  // The Esc delay passed without more bytes: resolves what waits (a lone Esc is Esc).
  void timeout(std::vector<InputEvent>* out);
  // Bytes wait for the Esc delay (not inside a paste, which waits for its end marker).
  bool pending() const { return !buffer_.empty() && !in_paste_; }
  bool in_paste() const { return in_paste_; }
  // A terminal-specific key sequence (from terminfo); checked before the built-in forms.
  void add_sequence(std::string sequence, uint16_t word);
  void reset();

 private:
  enum class Step { Done, NeedMore };
  Step decode_one(bool final, std::vector<InputEvent>* out);
  Step decode_paste(std::vector<InputEvent>* out);
  void mouse_report(int button, int x, int y, bool release, std::vector<InputEvent>* out);

  std::string buffer_;                                  // bytes not decoded yet
  bool in_paste_ = false;                               // inside bracketed paste
  bool paste_skip_lf_ = false;                          // a CR just ended a pasted line
  int buttons_held_ = 0;                                // for X10 releases: bit 0 left, bit 1 right
  std::vector<std::pair<std::string, uint16_t>> extra_;  // terminfo sequences
};

// The word a US keyboard gives for a typed code page 437 character: its key's scan code for
// ASCII (Ctrl letters included), 0 for characters typed with Alt and the keypad.
uint16_t bios_word_for_char(uint8_t ch);
// The word for a key code (1–255 a character as above, 3 the break word 0, 400 + s the
// extended key s with character 0); 0FFFFh for codes no keystroke has. For key scripts.
uint16_t bios_word_for_key_code(int code);
// Key words by name, for the decoder, terminfo and tests.
enum class NamedKey : uint8_t { Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del,
                                F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 };
// Modifier bits as xterm numbers them (parameter − 1): 1 Shift, 2 Alt, 4 Ctrl, 8 Meta (= Alt).
uint16_t bios_word_for_named_key(NamedKey key, int modifiers);

}  // namespace quire
