// The cell-entry edit line (see entry_line.h).
#include "ui/entry_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/key_source.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "screen/box_drawing.h"

namespace quire {
namespace {

// Edits one line of text key by key, either freely or against an input mask. entry_line_start lays
// out the text; entry_line_run then alternates drawing with entry_line_key, which deals with
// ending and movement keys itself and hands the rest to masked_key or plain_key, until a result
// other than Editing comes back. The state of an edit sits in the caller's EntryLine, whose
// options must be filled in before the start. A masked text keeps the length of its mask because
// typing and deleting replace characters in place. prompt_text wraps the whole cycle for a short
// answer.
constexpr const char* kFileNameSet =
    "#$%&()*-.0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_abcdefghijklmnopqrstuvwxyz{}~";

bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }
bool is_letter(int ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
// Works on ASCII only, whatever the locale: 'a' (97) becomes 'A' (65), and codes from 128 up pass
// unchanged.
int upper(int ch) { return (ch >= 'a' && ch <= 'z') ? ch - 32 : ch; }

bool masked(const EntryLine& l) { return !l.options.mask.empty(); }
int length(const EntryLine& l) { return static_cast<int>(l.text.size()); }
// A maximum of 0 or less still allows one character, and one above 240 is held to 240.
int limit(const EntryLine& l) { return std::clamp(l.options.max_length, 1, kEntryLineMaxLength); }
// The bounds test lets callers ask about the position behind the last character, where the cursor
// may stand.
bool takes_input_at(const EntryLine& l, int pos) {
  return pos >= 0 && pos < static_cast<int>(l.options.mask.size()) &&
         mask_takes_input(l.options.mask[static_cast<size_t>(pos)]);
}

// The first input position at or after pos (the mask's length when none is left).
int input_at_or_after(const EntryLine& l, int pos) {
  const int n = static_cast<int>(l.options.mask.size());
  pos = std::clamp(pos, 0, n);
  while (pos < n && !takes_input_at(l, pos)) ++pos;
  return pos;
}
// The last input position before pos, or -1.
int input_before(const EntryLine& l, int pos) {
  // The search starts strictly before pos: in the mask 99-99 with pos 3 it passes the "-" at 2 and
  // returns 1.
  for (int p = std::min(pos, length(l)) - 1; p >= 0; --p)
    if (takes_input_at(l, p)) return p;
  return -1;
}

// The switch is read through its pointer at each use, so a change made elsewhere counts from the
// next key or drawing.
bool insert_mode(const EntryLine& l) { return l.options.overwrite == nullptr || !*l.options.overwrite; }

bool is_move_key(KeyCode key) { return key == kKeyUp || key == kKeyDown || key == kKeyPgUp || key == kKeyPgDn; }

// A typed character in a masked line; false when refused.
bool type_masked(EntryLine* l, int ch) {
  const EntryLineOptions& o = l->options;
  const int n = static_cast<int>(o.mask.size());
  int at = input_at_or_after(*l, l->cursor);
  if (at < n) {
    const char m = o.mask[static_cast<size_t>(at)];
    // In a numeric mask the decimal character ends the integer part: the cursor goes past
    // the mask's decimal character.
    if (o.numeric_mask && ch == o.decimal && (m == '#' || m == '9')) {
      // In the mask ###.## with the cursor at 1, the decimal character finds the point at 3 and
      // moves the cursor to 4. The text is not altered, so positions passed over keep what they
      // held.
      const size_t point = o.mask.find(o.decimal, static_cast<size_t>(at));
      if (point != std::string::npos) {
        l->cursor = input_at_or_after(*l, static_cast<int>(point) + 1);
        l->skipped = 0;
        return true;
      }
    }
    const int stored = mask_accept(m, ch, o.numeric_mask, o.decimal);
    if (stored != 0) {
      l->text[static_cast<size_t>(at)] = static_cast<char>(stored);
      l->changed = true;
      const int next = input_at_or_after(*l, at + 1);
      // In 99-AAA-999 the second digit goes to position 1 and the next input is at 3, so skipped
      // becomes 1 and the "-" can still be typed. The input position is tried first, so a
      // character it accepts is stored there instead.
      l->skipped = next - (at + 1);
      l->cursor = next;
      return true;
    }
  }
  // A fixed character the cursor has just skipped, typed as well: taken without effect, so
  // "01-MAR-00" can be typed as written into the mask 99-AAA-999.
  if (l->skipped > 0) {
    const int from = l->cursor - l->skipped;
    for (int p = from; p < l->cursor; ++p) {
      if (o.mask[static_cast<size_t>(p)] == static_cast<char>(ch)) {
        // Fixed characters after the matched one may still be typed, those before it no longer: of
        // three skipped, typing the first leaves two.
        l->skipped = l->cursor - p - 1;
        return true;
      }
    }
  }
  return false;
}

bool type_plain(EntryLine* l, int ch) {
  const size_t at = static_cast<size_t>(l->cursor);
  // Overwriting inside the text keeps its length and so works even at the limit. At the end of the
  // text a character is added in either mode, and refused once the limit is reached.
  if (!insert_mode(*l) && at < l->text.size()) {
    l->text[at] = static_cast<char>(ch);
  } else {
    if (length(*l) >= limit(*l)) return false;
    l->text.insert(at, 1, static_cast<char>(ch));
  }
  ++l->cursor;
  l->changed = true;
  return true;
}

EntryLineResult editing() { return {EntryEnd::Editing, kKeyNone}; }

EntryLineResult masked_key(EntryLine* l, KeyCode key) {
  const int n = length(*l);
  // Any key that is not a character forgets the skipped fixed characters, since after a cursor
  // move they no longer lie just before the cursor.
  if (key != kKeyNone && !(key >= 32 && key <= 255)) l->skipped = 0;
  switch (key) {
    case kKeyLeft: {
      const int p = input_before(*l, l->cursor);
      if (p >= 0) l->cursor = p;
      return editing();
    }
    case kKeyRight:
      if (l->cursor < n) l->cursor = input_at_or_after(*l, l->cursor + 1);
      return editing();
    case kKeyHome:
      l->cursor = input_at_or_after(*l, 0);
      return editing();
    case kKeyEnd:
      l->cursor = n;
      return editing();
    case kKeyTab:
      l->cursor = input_at_or_after(*l, std::min(l->cursor + kEntryTabStep, n));
      return editing();
    case kKeyShiftTab: {
      int p = std::max(l->cursor - kEntryTabStep, 0);
      // Landing on a fixed character moves forward, not back: in 99-AAA-999 from 7, five back is
      // the "-" at 2, so the cursor goes to 3.
      if (!takes_input_at(*l, p)) p = input_at_or_after(*l, p);
      l->cursor = std::min(p, n);
      return editing();
    }
    case kKeyBackspace: {
      const int p = input_before(*l, l->cursor);
      if (p >= 0) {
        // The position is blanked and nothing shifts left, which keeps later characters on the
        // mask positions that accepted them.
        l->text[static_cast<size_t>(p)] = ' ';
        l->cursor = p;
        l->changed = true;
      }
      return editing();
    }
    case kKeyDel:
      // The cursor stays where it is, so repeating Del blanks the same position again.
      if (takes_input_at(*l, l->cursor)) {
        l->text[static_cast<size_t>(l->cursor)] = ' ';
        l->changed = true;
      }
      return editing();
    case kKeyEsc:
      return {EntryEnd::Abandoned, key};
    case kKeyF9:  // an evaluated text would not fit the mask's layout
      beep();
      return editing();
    default:
      break;
  }
  if (key >= 32 && key <= 255) {
    if (!type_masked(l, key)) beep();
    return editing();
  }
  beep();
  return editing();
}

EntryLineResult plain_key(EntryLine* l, KeyCode key) {
  const int n = length(*l);
  switch (key) {
    case kKeyLeft:
      if (l->cursor > 0) --l->cursor;
      return editing();
    case kKeyRight:
      if (l->cursor < n) ++l->cursor;
      return editing();
    case kKeyHome:
      l->cursor = 0;
      return editing();
    case kKeyEnd:
      l->cursor = n;
      return editing();
    case kKeyTab:
      l->cursor = std::min(l->cursor + kEntryTabStep, n);
      return editing();
    case kKeyShiftTab:
      l->cursor = std::max(l->cursor - kEntryTabStep, 0);
      return editing();
    case kKeyBackspace:
      if (l->cursor > 0) {
        l->text.erase(static_cast<size_t>(l->cursor - 1), 1);
        --l->cursor;
        l->changed = true;
      }
      return editing();
    case kKeyDel:
      if (l->cursor < n) {
        l->text.erase(static_cast<size_t>(l->cursor), 1);
        l->changed = true;
      }
      return editing();
    case kKeyEsc:
      if (l->text.empty()) return {EntryEnd::Abandoned, key};
      l->text.clear();
      l->cursor = 0;
      l->changed = true;
      return editing();
    case kKeyF9: {
      if (!l->options.evaluate) {
        beep();
        return editing();
      }
      // Evaluation works on copies, so a failure leaves the line's text intact and only moves the
      // cursor to the reported position.
      std::string text = l->text;
      int cursor = l->cursor;
      if (l->options.evaluate(&text, &cursor)) {
        // The value may be longer than the expression, so it is cut to the line's limit before the
        // cursor goes to its end.
        l->text = text.substr(0, static_cast<size_t>(limit(*l)));
        l->cursor = length(*l);
        l->changed = true;
      } else {
        entry_line_set_cursor(l, cursor);
      }
      return editing();
    }
    default:
      break;
  }
  if (key >= 32 && key <= 255) {
    if (!type_plain(l, key)) beep();
    return editing();
  }
  beep();
  return editing();
}

}  // namespace

// strchr also finds the terminating zero of its string, so a zero byte must be excluded
// separately.
bool mask_takes_input(char m) { return std::strchr("9#ANXPYL!", m) != nullptr && m != '\0'; }

int mask_accept(char m, int ch, bool numeric, char decimal) {
  // Keeps a character code of 0 out, so that a result of 0 can only mean refusal.
  if (ch < 32 || ch > 255) return 0;
  switch (m) {
    case '9': return is_digit(ch) ? ch : 0;
    case '#':
      if (is_digit(ch) || ch == ' ' || ch == '+' || ch == '-') return ch;
      return numeric && ch == decimal ? ch : 0;
    case 'A': return is_letter(ch) ? ch : 0;
    case 'N': return is_letter(ch) || is_digit(ch) ? ch : 0;
    case '!': return upper(ch);
    case 'X': return ch;
    case 'P': return ch < 128 && std::strchr(kFileNameSet, ch) != nullptr ? ch : 0;
    case 'Y': return upper(ch) == 'Y' || upper(ch) == 'N' ? upper(ch) : 0;
    case 'L': {
      const int u = upper(ch);
      return u == 'T' || u == 'F' || u == 'Y' || u == 'N' ? u : 0;
    }
    default: return 0;
  }
}

void entry_line_start(EntryLine* l, std::string_view text) {
  l->first = 0;
  l->changed = false;
  l->skipped = 0;
  const std::string& mask = l->options.mask;
  if (mask.empty()) {
    l->text.assign(text.substr(0, std::min(text.size(), static_cast<size_t>(limit(*l)))));
    l->cursor = length(*l);
    return;
  }
  l->text.assign(mask.size(), ' ');
  for (size_t i = 0; i < mask.size(); ++i) {
    // A fixed character uses up its place in the given text: "12534" laid over 99-99 gives
    // "12-34". A character its position refuses leaves a blank there.
    if (!mask_takes_input(mask[i])) {
      l->text[i] = mask[i];
    } else if (i < text.size()) {
      // The cast keeps codes 128..255 positive; as negative values they would be refused.
      const int c = mask_accept(mask[i], static_cast<unsigned char>(text[i]), l->options.numeric_mask,
                                l->options.decimal);
      if (c != 0) l->text[i] = static_cast<char>(c);
    }
  }
  l->cursor = input_at_or_after(*l, 0);
}

EntryLineResult entry_line_key(EntryLine* l, KeyCode key) {
  // Text and cursor are open to the caller between keys, and the handlers below index the text by
  // the cursor.
  l->cursor = std::clamp(l->cursor, 0, length(*l));
  if (key == kKeyNone || key == kKeyMouse) return editing();
  if (key == kKeyEnter) return {EntryEnd::Accepted, key};
  if (key == kKeyBreak) return {EntryEnd::Abandoned, key};
  if (is_move_key(key)) {
    if (l->options.moves_accept) return {EntryEnd::Accepted, key};
    beep();
    return editing();
  }
  return masked(*l) ? masked_key(l, key) : plain_key(l, key);
}

std::string entry_line_text(const EntryLine& l) {
  if (!masked(l)) return l.text;
  std::string t = l.text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Blanks inside the answer stay, so "AB C  " gives "AB C".
  return t;
}

void entry_line_set_cursor(EntryLine* l, int pos) {
  pos = std::clamp(pos, 0, length(*l));
  // In a masked line the position moves forward to the next input, or to the end when none is
  // left.
  l->cursor = masked(*l) ? input_at_or_after(*l, pos) : pos;
}

void entry_line_draw(EntryLine* l) {
  // A frozen control panel shows nothing of the line (PANELOFF).
  if (panel_settings().panel_frozen) return;
  const EntryLineOptions& o = l->options;
  const int width = std::clamp(o.width, 1, 80);
  l->cursor = std::clamp(l->cursor, 0, length(*l));
  // One cell stays free behind the text for the cursor at the end.
  if (l->cursor < l->first) l->first = l->cursor;
  // Scrolls just far enough: with width 80 and the cursor at 80, first goes from 0 to 1.
  if (l->cursor >= l->first + width) l->first = l->cursor - width + 1;
  l->first = std::clamp(l->first, 0, length(*l));
  std::string shown = l->text.substr(static_cast<size_t>(l->first));
  if (o.conceal) {
    for (size_t i = 0; i < shown.size(); ++i) {
      const size_t at = i + static_cast<size_t>(l->first);
      // Blanks and the mask's fixed characters stay readable; only typed characters turn into "*".
      if (shown[i] != ' ' && (!masked(*l) || mask_takes_input(o.mask[at]))) shown[i] = '*';
    }
  }
  // Row and column in the options count from 1, the drawing calls from 0.
  put_text(o.column - 1, o.row - 1, o.attr, ' ', shown, width);
  cursor_shape(insert_mode(*l));
  cursor_to(o.column - 1 + l->cursor - l->first, o.row - 1);
}

EntryLineResult entry_line_run(EntryLine* l) {
  KeyCode (*source)() = l->options.key_source != nullptr ? l->options.key_source : next_key;
  for (;;) {
    entry_line_draw(l);
    const EntryLineResult r = entry_line_key(l, source());
    if (r.end != EntryEnd::Editing) return r;
  }
}

bool prompt_text(const std::string& prompt, std::string* text, bool conceal, int max_length,
                 KeyCode (*source)()) {
  const int length = std::clamp(max_length, 1, 20);
  // Room for the prompt, the answer and one cell for the cursor behind it.
  const PromptArea area = open_prompt_area(static_cast<int>(prompt.size()) + 1 + length);
  const std::string shown = place_prompt(area, prompt, length + 1);
  EntryLine line;
  // A mask of "X" takes any character but makes the answer a fixed row of positions, typed over in
  // place.
  line.options.mask.assign(static_cast<size_t>(length), 'X');
  line.options.conceal = conceal;
  line.options.key_source = source;
  line.options.row = area.row + 1;
  // The area counts from 0 and the line from 1: area column 4 and a shown prompt of 10 characters
  // put the answer at column 15.
  line.options.column = area.column + 1 + static_cast<int>(shown.size());
  line.options.width = std::max(1, area.width - static_cast<int>(shown.size()));
  line.options.attr = area.attr;
  entry_line_start(&line, text != nullptr ? *text : std::string());
  const EntryLineResult r = entry_line_run(&line);
  // Closed before the result is examined, so both outcomes give the area back. When abandoned,
  // *text keeps its starting value.
  close_prompt_area(area);
  if (r.end != EntryEnd::Accepted) return true;
  if (text != nullptr) *text = entry_line_text(line);
  return false;
}

}  // namespace quire
