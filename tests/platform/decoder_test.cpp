// Terminal input decoding: every key form terminals send, as BIOS keystroke words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_input.h"

namespace quire {
namespace {

// A keystroke word holds the scan code in its high byte and the character in its low byte: 0x1E61
// is scan code 1E with 'a' (61).
InputEvent K(uint16_t word) { return InputEvent{InputEvent::Key, word, 0, 0, 0}; }
// Column and row count from 0. The mask values used below are 1 for movement, 2 and 4 for left
// press and release, 8 and 16 for right press and release.
InputEvent M(int mask, int column, int row) { return InputEvent{InputEvent::Mouse, 0, mask, column, row}; }
InputEvent R() { return InputEvent{InputEvent::Refused, 0, 0, 0, 0}; }

// Events are compared as text so that a failure prints readable lists. Only the fields that belong
// to the event's kind are written, and an empty list gives an empty string.
std::string describe(const std::vector<InputEvent>& events) {
  std::string s;
  char buf[48];
  for (const auto& e : events) {
    if (e.kind == InputEvent::Key) std::snprintf(buf, sizeof buf, "K%04X ", e.word);
    else if (e.kind == InputEvent::Mouse) std::snprintf(buf, sizeof buf, "M%d@%d,%d ", e.mask, e.column, e.row);
    else std::snprintf(buf, sizeof buf, "refused ");
    s += buf;
  }
  return s;
}

// Feeds the bytes, then lets the Esc delay pass.
std::vector<InputEvent> decode(const std::string& bytes) {
  // A new decoder for each input keeps a half-read sequence or an open paste from leaking into the
  // next case.
  TerminalDecoder d;
  std::vector<InputEvent> out;
  d.feed(bytes, &out);
  d.timeout(&out);
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<InputEvent> expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(describe(decode(c.bytes)), describe(c.expected)) << c.name;
}

TEST(Decoder, TypedCharactersAndControlKeys) {
  // CR and LF both give the Enter word, DEL and BS both Backspace. The NUL for Ctrl-@ is built
  // with an explicit length, because a plain literal would end at it and give an empty string.
  run({
      {"letter", "a", {K(0x1E61)}},
      {"capital", "A", {K(0x1E41)}},
      {"digit", "1", {K(0x0231)}},
      {"shifted digit key", "!", {K(0x0221)}},
      {"slash", "/", {K(0x352F)}},
      {"less-than", "<", {K(0x333C)}},
      {"space", " ", {K(0x3920)}},
      {"tilde", "~", {K(0x297E)}},
      {"Enter CR", "\r", {K(0x1C0D)}},
      {"Enter LF", "\n", {K(0x1C0D)}},
      {"Tab", "\t", {K(0x0F09)}},
      {"Backspace DEL", "\x7f", {K(0x0E08)}},
      {"Backspace BS", "\b", {K(0x0E08)}},
      {"Ctrl-A", "\x01", {K(0x1E01)}},
      {"Ctrl-Z", "\x1a", {K(0x2C1A)}},
      {"Ctrl-@", std::string(1, '\0'), {K(0x0300)}},
      {"Ctrl-backslash", "\x1c", {K(0x2B1C)}},
      {"Esc alone", "\x1b", {K(0x011B)}},
      {"Esc Esc", "\x1b\x1b", {K(0x011B), K(0x011B)}},
  });
}

TEST(Decoder, AltForms) {
  // Alt keeps the key's scan code and clears the character: q is 0x1071, Alt-Q is 0x1000. The
  // 8-bit form sets the top bit, so C1 is 'A' + 0x80; it is taken as Alt only when the bytes do
  // not form UTF-8. ESC O and ESC [ also begin longer sequences, so only the delay settles them.
  // Literals such as "\x1b" "a" are split because the hex escape would otherwise swallow the next
  // letter.
  run({
      {"Esc-prefix Alt-Q", "\x1bq", {K(0x1000)}},
      {"Esc-prefix Alt-Shift-Q", "\x1bQ", {K(0x1000)}},
      {"Alt-A", "\x1b" "a", {K(0x1E00)}},
      {"Alt-M", "\x1bm", {K(0x3200)}},
      {"Alt-Z", "\x1bz", {K(0x2C00)}},
      {"Alt-O at the delay", "\x1bO", {K(0x1800)}},
      {"Alt-Enter", "\x1b\r", {K(0x1C00)}},
      {"Alt-Backspace", "\x1b\x7f", {K(0x0E00)}},
      {"Alt-Tab", "\x1b\t", {K(0xA500)}},
      {"8-bit Alt-A (not UTF-8)", "\xc1", {K(0x1E00)}},
      {"8-bit Alt-Q before a letter", "\xf1x", {K(0x1000), K(0x2D78)}},
      {"Esc then a key without Alt form", "\x1b.", {K(0x011B), K(0x342E)}},
      {"Esc then [ at the delay", "\x1b[", {K(0x011B), K(0x1A5B)}},
      // The function keys a terminal may keep for itself: Alt (or Esc) with a digit.
      {"Esc 1 = F1", "\x1b" "1", {K(0x3B00)}},
      {"Esc 9 = F9", "\x1b" "9", {K(0x4300)}},
      {"Esc 0 = F10", "\x1b" "0", {K(0x4400)}},
      {"Esc - = F11", "\x1b-", {K(0x8500)}},
      {"Esc = = F12", "\x1b=", {K(0x8600)}},
      {"8-bit Alt-1 = F1", "\xb1", {K(0x3B00)}},
  });
}

TEST(Decoder, FunctionKeysWithModifiers) {
  // The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 7 is 1 + 2
  // + 4, Ctrl with Alt, where Alt takes precedence. F1 to F10 fill runs of ten words starting at
  // 3B plain, 54 with Shift, 5E with Ctrl and 68 with Alt; Alt-F3 is 68 + 2 = 6A. F11 and F12 lie
  // outside these runs, in pairs from 85 on. In the rxvt forms the final ^ means Ctrl and $ means
  // Shift, and F13 to F20 stand for Shift-F3 to Shift-F10.
  run({
      {"F1 SS3", "\x1bOP", {K(0x3B00)}},
      {"F2 SS3", "\x1bOQ", {K(0x3C00)}},
      {"F3 SS3", "\x1bOR", {K(0x3D00)}},
      {"F4 SS3", "\x1bOS", {K(0x3E00)}},
      {"F1 vt220", "\x1b[11~", {K(0x3B00)}},
      {"F1 Linux", "\x1b[[A", {K(0x3B00)}},
      {"F5 Linux", "\x1b[[E", {K(0x3F00)}},
      {"F5", "\x1b[15~", {K(0x3F00)}},
      {"F6", "\x1b[17~", {K(0x4000)}},
      {"F7", "\x1b[18~", {K(0x4100)}},
      {"F8", "\x1b[19~", {K(0x4200)}},
      {"F9", "\x1b[20~", {K(0x4300)}},
      {"F10", "\x1b[21~", {K(0x4400)}},
      {"F11", "\x1b[23~", {K(0x8500)}},
      {"F12", "\x1b[24~", {K(0x8600)}},
      {"Shift-F1", "\x1b[1;2P", {K(0x5400)}},
      {"Ctrl-F1", "\x1b[1;5P", {K(0x5E00)}},
      {"Alt-F1", "\x1b[1;3P", {K(0x6800)}},
      {"Meta-F1 as Alt", "\x1b[1;9P", {K(0x6800)}},
      {"Ctrl-Alt-F1: Alt wins", "\x1b[1;7P", {K(0x6800)}},
      {"Ctrl-Shift-F1: Ctrl wins", "\x1b[1;6P", {K(0x5E00)}},
      {"Shift-F1 old SS3", "\x1bO2P", {K(0x5400)}},
      {"Shift-F10", "\x1b[21;2~", {K(0x5D00)}},
      {"Ctrl-F10", "\x1b[21;5~", {K(0x6700)}},
      {"Alt-F10", "\x1b[21;3~", {K(0x7100)}},
      {"Alt-F3", "\x1b[1;3R", {K(0x6A00)}},
      {"Shift-F11", "\x1b[23;2~", {K(0x8700)}},
      {"Shift-F12", "\x1b[24;2~", {K(0x8800)}},
      {"Ctrl-F11", "\x1b[23;5~", {K(0x8900)}},
      {"Ctrl-F12", "\x1b[24;5~", {K(0x8A00)}},
      {"Alt-F11", "\x1b[23;3~", {K(0x8B00)}},
      {"Alt-F12", "\x1b[24;3~", {K(0x8C00)}},
      {"rxvt Shift-F3 (F13)", "\x1b[25~", {K(0x5600)}},
      {"rxvt Shift-F10 (F20)", "\x1b[34~", {K(0x5D00)}},
      {"rxvt Ctrl-F1", "\x1b[11^", {K(0x5E00)}},
      {"rxvt Shift-F11", "\x1b[23$", {K(0x8700)}},
      {"Esc-prefixed F1 = Alt-F1", "\x1b\x1bOP", {K(0x6800)}},
  });
}

TEST(Decoder, CursorAndEditingKeys) {
  // The different encodings of a key must end in the same word. Shift makes no difference to the
  // arrows, while Ctrl and Alt have words of their own. Keypad keys carry both parts: keypad 0 is
  // 0x5230, the scan code of Ins with the character '0'.
  run({
      {"Up CSI", "\x1b[A", {K(0x4800)}},
      {"Up SS3", "\x1bOA", {K(0x4800)}},
      {"Down", "\x1b[B", {K(0x5000)}},
      {"Right", "\x1b[C", {K(0x4D00)}},
      {"Left", "\x1b[D", {K(0x4B00)}},
      {"Home H", "\x1b[H", {K(0x4700)}},
      {"Home SS3", "\x1bOH", {K(0x4700)}},
      {"Home 1~", "\x1b[1~", {K(0x4700)}},
      {"Home 7~", "\x1b[7~", {K(0x4700)}},
      {"End F", "\x1b[F", {K(0x4F00)}},
      {"End 4~", "\x1b[4~", {K(0x4F00)}},
      {"End 8~", "\x1b[8~", {K(0x4F00)}},
      {"PgUp", "\x1b[5~", {K(0x4900)}},
      {"PgDn", "\x1b[6~", {K(0x5100)}},
      {"Ins", "\x1b[2~", {K(0x5200)}},
      {"Del", "\x1b[3~", {K(0x5300)}},
      {"Shift-Tab", "\x1b[Z", {K(0x0F00)}},
      {"Ctrl-Left", "\x1b[1;5D", {K(0x7300)}},
      {"Ctrl-Right", "\x1b[1;5C", {K(0x7400)}},
      {"Ctrl-Left rxvt", "\x1bOd", {K(0x7300)}},
      {"Ctrl-Right rxvt", "\x1bOc", {K(0x7400)}},
      {"Ctrl-Left old SS3", "\x1bO5D", {K(0x7300)}},
      {"Ctrl-Home", "\x1b[1;5H", {K(0x7700)}},
      {"Ctrl-End", "\x1b[1;5F", {K(0x7500)}},
      {"Ctrl-PgUp", "\x1b[5;5~", {K(0x8400)}},
      {"Ctrl-PgDn", "\x1b[6;5~", {K(0x7600)}},
      {"Ctrl-Up", "\x1b[1;5A", {K(0x8D00)}},
      {"Alt-Left", "\x1b[1;3D", {K(0x9B00)}},
      {"Alt-Up Esc-prefixed", "\x1b\x1b[A", {K(0x9800)}},
      {"Shift-Up is Up", "\x1b[1;2A", {K(0x4800)}},
      {"rxvt Shift-Up is Up", "\x1b[a", {K(0x4800)}},
      {"keypad Enter", "\x1bOM", {K(0xE00D)}},
      {"keypad 0", "\x1bOp", {K(0x5230)}},
      {"keypad plus", "\x1bOk", {K(0x4E2B)}},
  });
}

TEST(Decoder, ModifiedCharacterKeys) {
  // The two notations order their numbers differently: CSI 27;modifier;code~ against CSI
  // code;modifier u. In "97;5u", 97 is 'a' and 5 is Ctrl, giving character 01 with a's scan code
  // 1E. Code 233 is a Unicode value, so it becomes code page byte 82 with scan code 0.
  run({
      {"modifyOtherKeys Ctrl-Tab", "\x1b[27;5;9~", {K(0x9400)}},
      {"modifyOtherKeys Shift-Tab", "\x1b[27;2;9~", {K(0x0F00)}},
      {"modifyOtherKeys Alt-a", "\x1b[27;3;97~", {K(0x1E00)}},
      {"modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {K(0x1C0A)}},
      {"CSI u Ctrl-a", "\x1b[97;5u", {K(0x1E01)}},
      {"CSI u Shift-a", "\x1b[97;2u", {K(0x1E41)}},
      {"CSI u Enter", "\x1b[13u", {K(0x1C0D)}},
      {"CSI u Esc", "\x1b[27u", {K(0x011B)}},
      {"CSI u Alt-Backspace", "\x1b[127;3u", {K(0x0E00)}},
      {"CSI u e-acute", "\x1b[233u", {K(0x0082)}},
  });
}

TEST(Decoder, Utf8ToCodePage437) {
  // Characters beyond ASCII have scan code 0 and their code page byte below. The smiley does have
  // a byte, but it is a control code that would act as a key, so it is refused like a character
  // with no byte at all.
  run({
      {"e acute", "\xc3\xa9", {K(0x0082)}},
      {"u umlaut", "\xc3\xbc", {K(0x0081)}},
      {"one half", "\xc2\xbd", {K(0x00AB)}},
      {"light shade", "\xe2\x96\x91", {K(0x00B0)}},
      {"alpha (224)", "\xce\xb1", {K(0x00E0)}},
      {"euro has no byte", "\xe2\x82\xac", {R()}},
      {"smiley glyph is a control byte", "\xe2\x98\xba", {R()}},
      {"CJK", "\xe4\xb8\xad", {R()}},
      {"mixed", "a\xc3\xa9" "b", {K(0x1E61), K(0x0082), K(0x3062)}},
  });
}

TEST(Decoder, BracketedPaste) {
  // Inside a paste CR, LF and CR LF each give one Enter. An Esc is dropped on its own, so the "[A"
  // after it arrives as two typed characters instead of cursor Up; only the end marker is still
  // recognised as a sequence.
  run({
      {"text and line ends", "\x1b[200~ab\r\nc\rd\ne\x1b[201~",
       {K(0x1E61), K(0x3062), K(0x1C0D), K(0x2E63), K(0x1C0D), K(0x2064), K(0x1C0D), K(0x1265)}},
      {"tab is a space", "\x1b[200~a\tb\x1b[201~", {K(0x1E61), K(0x3920), K(0x3062)}},
      {"Esc and control characters are dropped", "\x1b[200~a\x1b\x01/\x1b[201~", {K(0x1E61), K(0x352F)}},
      {"UTF-8 and refusals", "\x1b[200~\xc3\xa9\xe2\x82\xac\x1b[201~", {K(0x0082), R()}},
      {"keys after the paste decode again", "\x1b[200~a\x1b[201~\x1b[A", {K(0x1E61), K(0x4800)}},
      {"escape sequences inside are text", "\x1b[200~\x1b[A\x1b[201~", {K(0x1A5B), K(0x1E41)}},
  });
}

TEST(Decoder, MouseReports) {
  // Reports count cells from 1, events from 0, so 5;3 becomes 4,2. In the button number 32 marks
  // movement and 16 Ctrl: 35 is 32 + 3, movement with no button down. X10 adds 32 to its values,
  // so column byte 37 is cell 5, event column 4. Its release code, 35 - 32 = 3, names no button,
  // so the decoder has to remember that the left one was pressed.
  run({
      {"SGR left press", "\x1b[<0;5;3M", {M(2, 4, 2)}},
      {"SGR left release", "\x1b[<0;5;3m", {M(4, 4, 2)}},
      {"SGR right press", "\x1b[<2;1;1M", {M(8, 0, 0)}},
      {"SGR right release", "\x1b[<2;80;25m", {M(16, 79, 24)}},
      {"SGR drag", "\x1b[<32;10;4M", {M(1, 9, 3)}},
      {"SGR motion without button", "\x1b[<35;10;4M", {M(1, 9, 3)}},
      {"SGR with Ctrl held", "\x1b[<16;2;2M", {M(2, 1, 1)}},
      {"SGR wheel ignored", "\x1b[<64;1;1M", {}},
      {"SGR middle ignored", "\x1b[<1;1;1M", {}},
      {"X10 press and release", std::string("\x1b[M") + char(32) + char(33 + 4) + char(33 + 2) +
                                    "\x1b[M" + char(35) + char(33 + 4) + char(33 + 2),
       {M(2, 4, 2), M(4, 4, 2)}},
  });
}

TEST(Decoder, NotKeys) {
  // These sequences must be swallowed whole; if one were dropped only in part, its remaining bytes
  // would show up as typed characters.
  run({
      {"device attributes reply", "\x1b[?1;2c", {}},
      {"focus in and out", "\x1b[I\x1b[O", {}},
      {"unknown tilde number", "\x1b[99~", {}},
      {"stray paste end", "\x1b[201~", {}},
  });
}

TEST(Decoder, SequencesSplitAcrossReads) {
  TerminalDecoder d;
  std::vector<InputEvent> out;
  // The cuts fall inside a parameter and inside a UTF-8 character. Nothing may come out until the
  // final byte arrives, so pending() stays true in between.
  d.feed("\x1b[1;", &out);
  d.feed("5", &out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.pending());
  d.feed("D\xc3", &out);
  d.feed("\xa9", &out);
  EXPECT_EQ(describe(out), describe({K(0x7300), K(0x0082)}));
  EXPECT_FALSE(d.pending());

  // A lone Esc waits for the delay; a paste waits for its end marker however long it takes.
  out.clear();
  d.feed("\x1b", &out);
  EXPECT_TRUE(out.empty());
  d.timeout(&out);
  EXPECT_EQ(describe(out), describe({K(0x011B)}));
  out.clear();
  // The CR and LF of one line end are split over two reads with a timeout between them, yet give
  // one Enter. The end marker is split too: the timeout must keep "\x1b[20" so that "1~" can
  // complete it. The z after the marker is an ordinary key again.
  d.feed("\x1b[200~x\r", &out);
  d.timeout(&out);
  d.feed("\ny\x1b[20", &out);
  d.timeout(&out);
  EXPECT_TRUE(d.in_paste());
  d.feed("1~z", &out);
  EXPECT_EQ(describe(out), describe({K(0x2D78), K(0x1C0D), K(0x1579), K(0x2C7A)}));
  EXPECT_FALSE(d.in_paste());
}

TEST(Decoder, TerminfoSequencesComeFirst) {
  TerminalDecoder d;
  // By the built-in rules, 11 with modifier 2 would be Shift-F1, 0x5400.
  d.add_sequence("\x1b[11;2~", 0x6800);  // this terminal's meaning wins over the built-in one
  d.add_sequence("\x1bXY", 0x3B00);
  std::vector<InputEvent> out;
  // ESC X begins an added sequence, so it waits for more input instead of becoming Alt-X at once.
  d.feed("\x1b[11;2~\x1bX", &out);
  EXPECT_EQ(describe(out), describe({K(0x6800)}));
  d.feed("Y", &out);
  EXPECT_EQ(describe(out), describe({K(0x6800), K(0x3B00)}));
}

TEST(Decoder, GarbageIsBoundedAndNeverCrashes) {
  TerminalDecoder d;
  std::vector<InputEvent> out;
  std::string noise = "\x1b[";
  // After the delay, an unfinished sequence of any length must leave nothing pending.
  noise += std::string(500, '1');  // a "sequence" that never ends
  d.feed(noise, &out);
  d.timeout(&out);
  EXPECT_FALSE(d.pending());
  // The fixed seed makes the byte stream the same in each run, so a failure can be repeated; the
  // unsigned arithmetic wraps by definition.
  uint32_t x = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (int i = 0; i < 16; ++i) {
      x = x * 1103515245 + 12345;
      const char pick[] = {'\x1b', '[', 'O', ';', '<', '~', '1', '2', 'M', 'm', '\xc3', '\x80', 'a'};
      // About two bytes in three come from the characters that build sequences, to reach deep
      // decoder states; the rest are arbitrary.
      bytes += (x >> 16) % 3 ? pick[(x >> 8) % sizeof pick] : static_cast<char>(x >> 24);
    }
    d.feed(bytes, &out);
    if (round % 7 == 0) d.timeout(&out);
  }
  // The noise may have left a partial sequence or an open paste, so the decoder is cleared before
  // single bytes are tried.
  d.reset();
  for (int b = 0; b < 256; ++b) {
    // The explicit length lets byte 0 be fed as well.
    d.feed(std::string(1, static_cast<char>(b)), &out);
    d.timeout(&out);
    EXPECT_FALSE(d.pending()) << b;
  }
}

TEST(Decoder, KeyCodesToWords) {
  // Codes below 256 are characters, with scan code 0 where no key types them (130). Extended keys
  // are 400 plus the scan code: 459 - 400 is 59, 0x3B, which is F1. 0xFFFF means that the code has
  // no word, as for 300 and 800; code 3 is different, since its word really is 0.
  struct {
    int code;
    uint16_t word;
  } cases[] = {
      {'a', 0x1E61}, {'/', 0x352F}, {13, 0x1C0D}, {27, 0x011B}, {8, 0x0E08}, {9, 0x0F09},
      {3, 0x0000},   {1, 0x1E01},   {130, 0x0082}, {415, 0x0F00}, {459, 0x3B00}, {506, 0x6A00},
      {533, 0x8500}, {540, 0x8C00}, {0, 0xFFFF},  {800, 0xFFFF}, {300, 0xFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(bios_word_for_key_code(c.code), c.word) << c.code;
}

}  // namespace
}  // namespace quire
