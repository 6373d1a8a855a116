// Terminal input decoding: escape sequences, Alt forms, UTF-8, paste and mouse reports to
// BIOS keystroke words and driver events.
#include "platform/terminal_input.h"

#include <array>
#include <cctype>
#include <optional>

#include "platform/cp437.h"

namespace quire {
namespace {

constexpr char kEsc = 0x1B;
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr size_t kMaxSequence = 64;  // longer "sequences" are garbage and dropped

// Scan codes of the US keyboard for ASCII 32–126 (shifted characters share their key's code).
constexpr std::array<uint8_t, 95> kAsciiScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

constexpr uint16_t kEscWord = 0x011B;
constexpr uint16_t kEnterWord = 0x1C0D;
constexpr uint16_t kBackspaceWord = 0x0E08;
constexpr uint16_t kTabWord = 0x0F09;
constexpr uint16_t kShiftTabWord = 0x0F00;

constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

// Cursor and editing keys: plain, Ctrl and Alt scan codes (Shift does not change them).
struct NavScans {
  uint8_t plain, ctrl, alt;
};
constexpr NavScans kNav[] = {
    {0x47, 0x77, 0x97},  // Home
    {0x48, 0x8D, 0x98},  // Up
    {0x49, 0x84, 0x99},  // PgUp
    {0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x75, 0x9F},  // End
    {0x50, 0x91, 0xA0},  // Down
    {0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x93, 0xA3},  // Del
};

InputEvent key(uint16_t word) { return InputEvent{InputEvent::Key, word, 0, 0, 0}; }
InputEvent refused() { return InputEvent{InputEvent::Refused, 0, 0, 0, 0}; }

// The Alt form of a character key, 0 when the PC keyboard has none worth delivering.
uint16_t alt_word(uint8_t c) {
  if (std::isalpha(c)) return static_cast<uint16_t>(kAsciiScan[c - 32] << 8);
  if (c >= '1' && c <= '9') return bios_word_for_named_key(NamedKey(int(NamedKey::F1) + c - '1'), 0);
  if (c == '0') return bios_word_for_named_key(NamedKey::F10, 0);
  if (c == '-') return bios_word_for_named_key(NamedKey::F11, 0);
  if (c == '=') return bios_word_for_named_key(NamedKey::F12, 0);
  if (c == ' ') return 0x3920;
  if (c == '\r' || c == '\n') return 0x1C00;
  if (c == 0x7F || c == 0x08) return 0x0E00;
  if (c == '\t') return 0xA500;
  return 0;
}

// A character key (code point) with xterm modifier bits, as from CSI 27;m;c~ or CSI c;m u.
InputEvent char_with_modifiers(char32_t cp, int mods) {
  if (mods & (kAlt | kMeta)) {
    if (cp == 27) return key(0x0100);
    if (cp < 128) {
      if (uint16_t w = alt_word(static_cast<uint8_t>(cp))) return key(w);
    }
  }
  if (mods & kCtrl) {
    if (cp < 128 && std::isalpha(static_cast<int>(cp)))
      return key(static_cast<uint16_t>(kAsciiScan[cp - 32] << 8 | (cp & 0x1F)));
    switch (cp) {
      case 13: return key(0x1C0A);
      case 9: return key(0x9400);
      case 8: case 127: return key(0x0E7F);
      case ' ': return key(0x3920);
      case '[': return key(0x1A1B);
      case '\\': return key(0x2B1C);
      case ']': return key(0x1B1D);
      case '6': case '^': return key(0x071E);
      case '-': case '_': return key(0x0C1F);
      case '2': case '@': return key(0x0300);
      default: break;
    }
  }
  switch (cp) {
    case 27: return key(kEscWord);
    case 13: return key(kEnterWord);
    case 9: return key((mods & kShift) ? kShiftTabWord : kTabWord);
    case 8: case 127: return key(kBackspaceWord);
    default: break;
  }
  if ((mods & kShift) && cp < 128 && std::islower(static_cast<int>(cp))) cp -= 32;
  if (cp >= 32 && cp < 127) return key(bios_word_for_char(static_cast<uint8_t>(cp)));
  if (cp >= 128) {
    auto b = unicode_to_cp437(cp);
    if (b && *b >= 0x80) return key(*b);
  }
  return refused();
}

// The key of a control byte or printable ASCII byte typed alone.
InputEvent plain_byte(uint8_t b) {
  switch (b) {
    case 0x00: return key(0x0300);  // Ctrl-@ (Ctrl-2)
    case 0x08: case 0x7F: return key(kBackspaceWord);
    case 0x09: return key(kTabWord);
    case 0x0A: case 0x0D: return key(kEnterWord);
    case 0x1B: return key(kEscWord);
    default: return key(bios_word_for_char(b));
  }
}

// Numbers of the "CSI n ~" keys (vt220, xterm, rxvt, Linux console).
bool tilde_key(int n, NamedKey* named, int* extra_mods) {
  *extra_mods = 0;
  switch (n) {
    case 1: case 7: *named = NamedKey::Home; return true;
    case 2: *named = NamedKey::Ins; return true;
    case 3: *named = NamedKey::Del; return true;
    case 4: case 8: *named = NamedKey::End; return true;
    case 5: *named = NamedKey::PgUp; return true;
    case 6: *named = NamedKey::PgDn; return true;
    case 11: case 12: case 13: case 14: case 15:
      *named = NamedKey(int(NamedKey::F1) + n - 11); return true;
    case 17: case 18: case 19: case 20: case 21:
      *named = NamedKey(int(NamedKey::F6) + n - 17); return true;
    case 23: *named = NamedKey::F11; return true;
    case 24: *named = NamedKey::F12; return true;
    // F13–F20 of the Linux console and rxvt are Shift-F3 … Shift-F10 (their Shift-F1 and
    // Shift-F2 are F11 and F12 and cannot be told apart).
    case 25: case 26:
      *named = NamedKey(int(NamedKey::F3) + n - 25); *extra_mods = kShift; return true;
    case 28: case 29:
      *named = NamedKey(int(NamedKey::F5) + n - 28); *extra_mods = kShift; return true;
    case 31: case 32: case 33: case 34:
      *named = NamedKey(int(NamedKey::F7) + n - 31); *extra_mods = kShift; return true;
    default: return false;
  }
}

bool letter_key(char final, NamedKey* named) {
  switch (final) {
    case 'A': *named = NamedKey::Up; return true;
    case 'B': *named = NamedKey::Down; return true;
    case 'C': *named = NamedKey::Right; return true;
    case 'D': *named = NamedKey::Left; return true;
    case 'H': *named = NamedKey::Home; return true;
    case 'F': *named = NamedKey::End; return true;
    case 'P': *named = NamedKey::F1; return true;
    case 'Q': *named = NamedKey::F2; return true;
    case 'R': *named = NamedKey::F3; return true;
    case 'S': *named = NamedKey::F4; return true;
    default: return false;
  }
}

// Keypad keys in application mode (SS3 j … y, M, X): character with the keypad scan code.
uint16_t keypad_word(char final) {
  switch (final) {
    case 'j': return 0x372A;  // *
    case 'k': return 0x4E2B;  // +
    case 'l': return 0x332C;  // , (some keypads)
    case 'm': return 0x4A2D;  // -
    case 'n': return 0x532E;  // .
    case 'o': return 0xE02F;  // / (grey)
    case 'p': return 0x5230;
    case 'q': return 0x4F31;
    case 'r': return 0x5032;
    case 's': return 0x5133;
    case 't': return 0x4B34;
    case 'u': return 0x4C35;
    case 'v': return 0x4D36;
    case 'w': return 0x4737;
    case 'x': return 0x4838;
    case 'y': return 0x4939;
    case 'M': return 0xE00D;  // Enter (grey)
    case 'X': return 0x0D3D;  // =
    default: return 0;
  }
}

// Parameters of a control sequence: numbers separated by ";" (sub-parameters after ":" are
// ignored). Missing numbers are -1.
std::vector<int> parse_params(std::string_view p) {
  std::vector<int> out;
  int value = -1;
  bool in_sub = false;
  for (char c : p) {
    if (c == ';') {
      out.push_back(value);
      value = -1;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= '0' && c <= '9' && !in_sub) {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 100000) value = 100000;
    }
  }
  out.push_back(value);
  return out;
}

int modifier_bits(const std::vector<int>& params, size_t index) {
  if (index >= params.size() || params[index] < 1) return 0;
  return (params[index] - 1) & 0x0F;
}

}  // namespace

uint16_t bios_word_for_char(uint8_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<uint16_t>(kAsciiScan[ch - 32] << 8 | ch);
  switch (ch) {
    case 8: return kBackspaceWord;
    case 9: return kTabWord;
    case 13: return kEnterWord;
    case 27: return kEscWord;
    default: break;
  }
  if (ch >= 1 && ch <= 26) return static_cast<uint16_t>(kAsciiScan['a' - 32 + ch - 1] << 8 | ch);
  switch (ch) {
    case 28: return 0x2B1C;
    case 29: return 0x1B1D;
    case 30: return 0x071E;
    case 31: return 0x0C1F;
    case 127: return 0x0E7F;
    default: return ch;  // 0 and 128–255: no key of their own
  }
}

uint16_t bios_word_for_key_code(int code) {
  if (code == 3) return 0;  // break
  if (code >= 1 && code <= 255) return bios_word_for_char(static_cast<uint8_t>(code));
  if (code > 400 && code < 400 + 256) return static_cast<uint16_t>((code - 400) << 8);
  return 0xFFFF;
}

uint16_t bios_word_for_named_key(NamedKey k, int mods) {
  const int i = static_cast<int>(k);
  const bool alt = mods & (kAlt | kMeta), ctrl = mods & kCtrl, shift = mods & kShift;
  if (k <= NamedKey::Del) {
    const NavScans& s = kNav[i];
    return static_cast<uint16_t>((alt ? s.alt : ctrl ? s.ctrl : s.plain) << 8);
  }
  const int f = i - static_cast<int>(NamedKey::F1);  // 0–11
  int scan;
  if (f < 10) scan = alt ? 0x68 + f : ctrl ? 0x5E + f : shift ? 0x54 + f : 0x3B + f;
  else scan = (alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85) + (f - 10);
  return static_cast<uint16_t>(scan << 8);
}

void TerminalDecoder::add_sequence(std::string sequence, uint16_t word) {
  if (sequence.empty() || sequence.size() > kMaxSequence) return;
  extra_.emplace_back(std::move(sequence), word);
}

void TerminalDecoder::reset() {
  buffer_.clear();
  in_paste_ = false;
  paste_skip_lf_ = false;
  buttons_held_ = 0;
}

void TerminalDecoder::feed(std::string_view bytes, std::vector<InputEvent>* out) {
  buffer_.append(bytes);
  while (!buffer_.empty()) {
    if (decode_one(false, out) == Step::NeedMore) break;
  }
}

void TerminalDecoder::timeout(std::vector<InputEvent>* out) {
  while (!buffer_.empty()) {
    if (decode_one(true, out) == Step::NeedMore) break;  // a paste waits for its end
  }
}

void TerminalDecoder::mouse_report(int button, int x, int y, bool release,
                                   std::vector<InputEvent>* out) {
  InputEvent e{InputEvent::Mouse, 0, 0, x, y};
  if (x < 0 || y < 0) return;
  if (button & 64) return;  // wheel and extra buttons: the PC mouse has none
  if (button & 32) {
    e.mask = 1;  // movement, with or without a button held
  } else {
    const int b = button & 3;
    if (b == 3 || release) {  // X10 reports which button only for presses
      if (release && b == 0) e.mask = 4;
      else if (release && b == 2) e.mask = 16;
      else if (b == 3) e.mask = ((buttons_held_ & 1) ? 4 : 0) | ((buttons_held_ & 2) ? 16 : 0);
    } else if (b == 0) {
      e.mask = 2;
    } else if (b == 2) {
      e.mask = 8;
    }
    if (e.mask & 2) buttons_held_ |= 1;
    if (e.mask & 4) buttons_held_ &= ~1;
    if (e.mask & 8) buttons_held_ |= 2;
    if (e.mask & 16) buttons_held_ &= ~2;
  }
  if (e.mask) out->push_back(e);
}

TerminalDecoder::Step TerminalDecoder::decode_paste(std::vector<InputEvent>* out) {
  std::string& s = buffer_;
  size_t i = 0;
  auto finish = [&](Step step) {
    s.erase(0, i);
    return step;
  };
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b == 0x0A && paste_skip_lf_) {
      paste_skip_lf_ = false;
      ++i;
      continue;
    }
    paste_skip_lf_ = false;
    if (b == 0x1B) {
      std::string_view rest(s.data() + i, s.size() - i);
      if (rest.substr(0, kPasteEnd.size()) == kPasteEnd) {
        i += kPasteEnd.size();
        in_paste_ = false;
        return finish(Step::Done);
      }
      // A part of the end marker waits for the rest, however long a paste takes.
      if (kPasteEnd.substr(0, rest.size()) == rest) return finish(Step::NeedMore);
      ++i;  // an escape inside pasted text is dropped
      continue;
    }
    if (b == 0x0D || b == 0x0A) {
      out->push_back(key(kEnterWord));
      paste_skip_lf_ = b == 0x0D;
      ++i;
      continue;
    }
    if (b == 0x09) {
      out->push_back(key(bios_word_for_char(' ')));
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      ++i;
      continue;
    }
    if (b < 0x80) {
      out->push_back(key(bios_word_for_char(b)));
      ++i;
      continue;
    }
    Utf8Step u = utf8_decode(std::string_view(s.data() + i, s.size() - i));
    if (u.status == Utf8Step::Incomplete) return finish(Step::NeedMore);
    if (u.status == Utf8Step::Ok) {
      auto c = unicode_to_cp437(u.code_point);
      out->push_back(c && *c >= 0x80 ? key(*c) : refused());
      i += u.length;
    } else {
      out->push_back(refused());
      ++i;
    }
  }
  return finish(Step::Done);
}

TerminalDecoder::Step TerminalDecoder::decode_one(bool final, std::vector<InputEvent>* out) {
  if (in_paste_) return decode_paste(out);
  std::string& s = buffer_;
  auto consume = [&](size_t n, std::optional<InputEvent> e) {
    if (e) out->push_back(*e);
    s.erase(0, n);
    return Step::Done;
  };

  // Terminal-specific sequences first (the longest one that matches).
  size_t best = 0;
  uint16_t best_word = 0;
  bool prefix_of_longer = false;
  for (const auto& [seq, word] : extra_) {
    if (s.size() >= seq.size() && s.compare(0, seq.size(), seq) == 0) {
      if (seq.size() > best) best = seq.size(), best_word = word;
    } else if (seq.size() > s.size() && seq.compare(0, s.size(), s) == 0) {
      prefix_of_longer = true;
    }
  }
  if (prefix_of_longer && !final && best == 0) return Step::NeedMore;
  if (best > 0) return consume(best, key(best_word));

  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 != kEsc) {
    if (b0 < 0x80) return consume(1, plain_byte(b0));
    Utf8Step u = utf8_decode(s);
    if (u.status == Utf8Step::Incomplete && !final) return Step::NeedMore;
    if (u.status == Utf8Step::Ok) {
      auto c = unicode_to_cp437(u.code_point);
      return consume(u.length, c && *c >= 0x80 ? key(*c) : refused());
    }
    // Not UTF-8: the 8-bit form of Alt.
    const uint16_t w = alt_word(b0 & 0x7F);
    return consume(1, w ? key(w) : refused());
  }

  // Esc: alone, an Alt prefix, or the start of a control sequence.
  if (s.size() == 1) return final ? consume(1, key(kEscWord)) : Step::NeedMore;
  const char c1 = s[1];
  if (c1 == '[' || c1 == 'O' || (c1 == kEsc && s.size() >= 3 && (s[2] == '[' || s[2] == 'O'))) {
    const bool alt_prefix = c1 == kEsc;  // Esc Esc [ A: rxvt's Alt-Up
    const size_t start = alt_prefix ? 1 : 0;
    const char intro = s[start + 1];
    const size_t body = start + 2;
    const int alt_bits = alt_prefix ? kAlt : 0;

    if (intro == 'O') {  // SS3: optional modifier digits, then the final character
      size_t j = body;
      while (j < s.size() && j < body + 4 && s[j] >= '0' && s[j] <= '9') ++j;
      if (j >= s.size()) {
        if (!final) return Step::NeedMore;
        if (alt_prefix) return consume(1, key(kEscWord));
        if (s.size() == 2) return consume(2, key(alt_word('O')));  // Alt-O
        return consume(s.size(), std::nullopt);
      }
      const char fin = s[j];
      int mods = alt_bits;
      if (j > body) mods |= modifier_bits(parse_params(std::string_view(s).substr(body, j - body)), 0);
      NamedKey named;
      if (letter_key(fin, &named)) return consume(j + 1, key(bios_word_for_named_key(named, mods)));
      if (fin >= 'a' && fin <= 'd') {  // rxvt Ctrl-arrows
        static constexpr NamedKey kArrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
        return consume(j + 1, key(bios_word_for_named_key(kArrows[fin - 'a'], mods | kCtrl)));
      }
      if (uint16_t w = keypad_word(fin)) return consume(j + 1, key(w));
      return consume(j + 1, std::nullopt);
    }

    // CSI. The Linux console's F1–F5: Esc [ [ A … E.
    if (s.size() > body && s[body] == '[') {
      if (s.size() <= body + 1) return final ? consume(s.size(), std::nullopt) : Step::NeedMore;
      const char fin = s[body + 1];
      if (fin >= 'A' && fin <= 'E')
        return consume(body + 2, key(bios_word_for_named_key(NamedKey(int(NamedKey::F1) + fin - 'A'), alt_bits)));
      return consume(body + 2, std::nullopt);
    }
    // X10 mouse: Esc [ M b x y.
    if (s.size() > body && s[body] == 'M') {
      if (s.size() < body + 4) return final ? consume(s.size(), std::nullopt) : Step::NeedMore;
      const int b = static_cast<uint8_t>(s[body + 1]) - 32;
      const int x = static_cast<uint8_t>(s[body + 2]) - 33;
      const int y = static_cast<uint8_t>(s[body + 3]) - 33;
      mouse_report(b, x, y, false, out);
      return consume(body + 4, std::nullopt);
    }
    // Parameter bytes, intermediates, final byte. rxvt ends key sequences with "$" too.
    size_t j = body;
    while (j < s.size() && j - body < kMaxSequence) {
      const auto c = static_cast<uint8_t>(s[j]);
      if (c >= 0x40 && c <= 0x7E) break;
      if (c == '$' && j > body) break;
      if (c < 0x20 || c > 0x7E) return consume(j, std::nullopt);  // broken: drop it
      ++j;
    }
    if (j >= s.size()) {
      if (!final) return Step::NeedMore;
      // Esc then "[" typed at once (no Alt form): Esc, and "[" is decoded next.
      if (alt_prefix || s.size() == 2) return consume(1, key(kEscWord));
      return consume(s.size(), std::nullopt);
    }
    if (j - body >= kMaxSequence) return consume(j, std::nullopt);
    const char fin = s[j];
    const std::string_view params_text = std::string_view(s).substr(body, j - body);
    const size_t used = j + 1;

    if (!params_text.empty() && params_text[0] == '<') {  // SGR mouse
      if (fin != 'M' && fin != 'm') return consume(used, std::nullopt);
      auto p = parse_params(params_text.substr(1));
      if (p.size() >= 3 && p[0] >= 0) mouse_report(p[0], p[1] - 1, p[2] - 1, fin == 'm', out);
      return consume(used, std::nullopt);
    }
    if (!params_text.empty() && (params_text[0] == '?' || params_text[0] == '>' || params_text[0] == '='))
      return consume(used, std::nullopt);  // replies to queries: not keys

    auto p = parse_params(params_text);
    NamedKey named;
    if (fin == '~' || fin == '$' || fin == '^' || fin == '@') {
      const int n = p[0];
      if (fin == '~' && n == 200) {
        in_paste_ = true;
        paste_skip_lf_ = false;
        return consume(used, std::nullopt);
      }
      if (fin == '~' && n == 201) return consume(used, std::nullopt);
      if (fin == '~' && n == 27 && p.size() >= 3 && p[2] >= 0)  // xterm modifyOtherKeys
        return consume(used, char_with_modifiers(static_cast<char32_t>(p[2]), modifier_bits(p, 1) | alt_bits));
      int extra;
      if (!tilde_key(n, &named, &extra)) return consume(used, std::nullopt);
      int mods = extra | alt_bits | modifier_bits(p, 1);
      if (fin == '$') mods |= kShift;
      if (fin == '^') mods |= kCtrl;
      if (fin == '@') mods |= kCtrl | kShift;
      return consume(used, key(bios_word_for_named_key(named, mods)));
    }
    if (fin == 'u' && p[0] >= 0)  // CSI code ; modifiers u
      return consume(used, char_with_modifiers(static_cast<char32_t>(p[0]), modifier_bits(p, 1) | alt_bits));
    if (fin == 'Z') return consume(used, key(kShiftTabWord));
    if (letter_key(fin, &named))
      return consume(used, key(bios_word_for_named_key(named, modifier_bits(p, 1) | alt_bits)));
    if (fin >= 'a' && fin <= 'd') {  // rxvt Shift-arrows
      static constexpr NamedKey kArrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
      return consume(used, key(bios_word_for_named_key(kArrows[fin - 'a'], kShift | alt_bits)));
    }
    return consume(used, std::nullopt);  // focus reports and others: not keys
  }

  // Esc and another key at once: the Alt form of that key.
  if (c1 == kEsc) {
    if (s.size() == 2 && !final) return Step::NeedMore;
    return consume(1, key(kEscWord));  // Esc Esc: the first is a plain Esc
  }
  const auto b1 = static_cast<uint8_t>(c1);
  if (b1 < 0x80) {
    if (uint16_t w = alt_word(b1)) return consume(2, key(w));
    return consume(1, key(kEscWord));  // no Alt form: Esc, then the key on its own
  }
  return consume(1, key(kEscWord));
}

}  // namespace quire
