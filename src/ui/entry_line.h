// The cell-entry edit line: a one-line editor for entries of up to 240 characters on control
// panel row 2, with insert and overwrite mode (the shared OVR switch), Tab and Shift-Tab by
// five positions, F9 handed to the caller to evaluate the line, Esc clearing then abandoning,
// and the movement keys accepting the line when the entry began by typing. With an input mask
// the line has exactly the mask's length: fixed mask characters stand in place and the cursor
// skips them, and every typed character is tested against its mask position.
//
// Mask characters: 9 digit; # digit, blank, "+" or "-" (in a numeric mask the decimal
// character ends the integer part); A letter; N letter or digit; ! any, upper-cased; X any;
// P file-name character; Y "Y" or "N"; L "T", "F", "Y" or "N" (both upper-cased). Any other
// character of a mask is fixed.
//
// Global state: none (each EntryLine record holds its own).
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "core/keys.h"

namespace quire {

constexpr int kEntryLineMaxLength = 240;
constexpr int kEntryTabStep = 5;

// True when the mask character takes input (9 # A N ! X P Y L); false for a fixed character.
bool mask_takes_input(char mask_char);
// The character stored for ch at a position of mask character m, or 0 when m refuses it.
// numeric: the mask is numeric ("#" then also takes the decimal character).
int mask_accept(char m, int ch, bool numeric, char decimal);

struct EntryLineOptions {
  std::string mask;              // upper-case mask; empty: no mask
  bool numeric_mask = false;     // "#" takes the decimal character and it ends the integer part
  char decimal = '.';
  bool moves_accept = false;     // Up, Down, PgUp, PgDn accept the line (entry begun by typing)
  int max_length = kEntryLineMaxLength;  // unmasked lines: 1 .. 240
  bool conceal = false;          // shown as "*" (passwords)
  bool* overwrite = nullptr;     // the shared overwrite switch; nullptr: insert mode
  // F9: replaces *text by the value of the expression it holds; false when the expression
  // fails, with *cursor at the failing position. Without it F9 beeps.
  std::function<bool(std::string* text, int* cursor)> evaluate;
  KeyCode (*key_source)() = nullptr;  // nullptr: next_key
  // Where the line is drawn: 1-based screen row, first column, width, attribute.
  int row = 2, column = 1, width = 80;
  unsigned char attr = 0x07;
};

enum class EntryEnd : unsigned char {
  Editing,    // the key was handled or refused
  Accepted,   // Enter, or a movement key of an entry begun by typing (see key)
  Abandoned,  // Esc on an empty or masked line, or a break
};

struct EntryLineResult {
  EntryEnd end = EntryEnd::Editing;
  KeyCode key = kKeyNone;  // the key that ended the edit (Enter or the movement key)
};

struct EntryLine {
  EntryLineOptions options;
  std::string text;       // masked: exactly the mask's length, blanks where nothing is typed
  int cursor = 0;         // 0 .. text length
  int first = 0;          // first visible character
  bool changed = false;   // the text changed since the start
  int skipped = 0;        // fixed characters the last typed character made the cursor skip
};

// Starts an edit. Unmasked: text (cut to the limit), cursor at its end. Masked: the mask's
// fixed characters in place, the characters of text laid over the input positions they
// stand on, cursor at the first input position.
void entry_line_start(EntryLine* line, std::string_view text);
// Applies one key; does not draw. Refused keys beep.
EntryLineResult entry_line_key(EntryLine* line, KeyCode key);
// The accepted text: unmasked as typed; masked with trailing blanks removed.
std::string entry_line_text(const EntryLine& line);
// Places the cursor (reopening after an error) on a valid position near pos (0-based).
void entry_line_set_cursor(EntryLine* line, int pos);
void entry_line_draw(EntryLine* line);
// Draws and applies keys from the key source until the edit ends.
EntryLineResult entry_line_run(EntryLine* line);

// A short free-text prompt on panel row 2 built on the edit line with the mask of max_length
// (1..20) "X" characters: the prompt text, then the answer. *text gives the starting answer
// and receives the accepted one (trailing blanks removed). Returns true when abandoned.
bool prompt_text(const std::string& prompt, std::string* text, bool conceal = false,
                 int max_length = 20, KeyCode (*source)() = nullptr);

}  // namespace quire
