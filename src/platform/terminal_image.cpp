// Terminal pictures through libchafa.
#include "platform/terminal_image.h"

#include <chafa.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

extern char** environ;

namespace quire {

namespace {

// The order is the preference: a terminal that has both kitty and sixel sequences gets Kitty, and
// one with neither falls back to Symbols.
TerminalImageForm form_of(ChafaTermInfo* info) {
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) return TerminalImageForm::Kitty;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) return TerminalImageForm::Sixel;
  return TerminalImageForm::Symbols;
}

const char* find_variable(const char* const* env, std::string_view name) {
  for (const char* const* e = env; e && *e; ++e) {
    std::string_view s(*e);
    // The entry must be longer than the name so that the "=" can be looked at. That test keeps
    // QUIRE_GRAPHICS_X=1 from matching QUIRE_GRAPHICS. The result points into the environment
    // string and is no copy.
    if (s.size() > name.size() && s.compare(0, name.size(), name) == 0 && s[name.size()] == '=')
      return *e + name.size() + 1;
  }
  return nullptr;
}

// Detects from an environment of one entry, so the answer depends on the given TERM string and not
// on the real terminal. The caller owns the returned reference.
ChafaTermInfo* detect_term(ChafaTermDb* db, const char* term) {
  const char* env[] = {term, nullptr};
  return chafa_term_db_detect(db, const_cast<gchar**>(env));
}

}  // namespace

const char* terminal_image_form_name(TerminalImageForm form) {
  switch (form) {
    case TerminalImageForm::Sixel: return "sixel";
    case TerminalImageForm::Kitty: return "kitty";
    case TerminalImageForm::Symbols: break;
  }
  return "symbols";
}

// Compares with the names from terminal_image_form_name, so both directions stay in step. The
// match is exact and case-sensitive, and *form is left alone when the result is false.
bool parse_terminal_image_form(std::string_view text, TerminalImageForm* form) {
  for (TerminalImageForm f : {TerminalImageForm::Symbols, TerminalImageForm::Sixel, TerminalImageForm::Kitty})
    if (text == terminal_image_form_name(f)) {
      *form = f;
      return true;
    }
  if (text == "blocks") {
    *form = TerminalImageForm::Symbols;
    return true;
  }
  return false;
}

TerminalImageForm terminal_image_form(const char* const* environment) {
  const char* const* env = environment ? environment : environ;
  TerminalImageForm form = TerminalImageForm::Symbols;
  // A value that parse_terminal_image_form does not know is ignored, and detection goes on as if
  // the variable were unset.
  if (const char* forced = find_variable(env, "QUIRE_GRAPHICS"); forced && parse_terminal_image_form(forced, &form))
    return form;
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_detect(db, const_cast<gchar**>(env));
  if (!info) return TerminalImageForm::Symbols;
  form = form_of(info);
  chafa_term_info_unref(info);
  return form;
}

void terminal_image_box(int width, int height, int columns, int rows, int cell_width, int cell_height, int* box_w,
                        int* box_h) {
  // One missing cell dimension replaces both, since a width is only useful together with its own
  // height.
  if (cell_width <= 0 || cell_height <= 0) cell_width = 10, cell_height = 20;
  *box_w = columns, *box_h = rows;
  if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0) return;
  // The box keeps the picture's aspect ratio on the cell grid.
  const double aspect = static_cast<double>(width) / height;
  // Both ratios are in pixels, as cells are not square. For 80x25 cells of 10x20 this is 800/500 =
  // 1.6. A 200x200 picture (1.0) is narrower and gets 50x25 cells; a 640x200 one (3.2) is wider
  // and gets 80x12.
  const double cells_aspect = static_cast<double>(columns * cell_width) / (rows * cell_height);
  if (cells_aspect > aspect) *box_w = std::max(1, static_cast<int>(rows * cell_height * aspect / cell_width));
  else *box_h = std::max(1, static_cast<int>(columns * cell_width / aspect / cell_height));
}

std::string terminal_image_texts(const std::vector<CanvasText>& texts, GraphicsMode mode, int width, int height,
                                 int columns, int rows, int cell_width, int cell_height) {
  if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0) return {};
  int box_w = 0, box_h = 0;
  // The same box as in terminal_image, so the texts land on the picture as long as both calls get
  // the same sizes.
  terminal_image_box(width, height, columns, rows, cell_width, cell_height, &box_w, &box_h);
  // A pixel's cell in the box; rows by the middle of the 8-pixel glyph row.
  auto column_of = [&](int x) { return static_cast<int>(static_cast<long>(x) * box_w / width); };
  auto row_of = [&](int y) { return static_cast<int>(static_cast<long>(y) * box_h / height); };
  std::string out;
  // Cells taken by texts so far: a text that would run into one moves right to leave a blank
  // after it (character cells are wider than the glyphs, so neighbours can meet).
  std::vector<std::vector<bool>> taken(static_cast<std::size_t>(rows), std::vector<bool>(static_cast<std::size_t>(columns)));
  // Writes text at the first free place from column on, going in the direction of step. Earlier
  // texts keep their cells, so the order of the list matters.
  auto put = [&](int row, int column, std::string_view text, int step = 1) {
    if (row < 0 || row >= rows) return;
    std::vector<bool>& line = taken[static_cast<std::size_t>(row)];
    column = std::max(column, 0);
    const int n = static_cast<int>(text.size());
    auto clear = [&](int c) {
      // Looks one cell beyond each end of the text. With cells 4 and 5 taken, a text of three
      // characters wanted at 5 goes to 7, and 6 stays blank.
      for (int i = std::max(0, c - 1); i <= c + n && i < columns; ++i)
        if (line[static_cast<std::size_t>(i)]) return false;
      return true;
    };
    while (column >= 0 && column < columns && !clear(column)) column += step;
    // The search ran off the row without finding room: the text is left out whole.
    if (column < 0 || column >= columns) return;
    // The cut at the right edge counts code page 437 bytes, one per cell, so it has to come before
    // the conversion to UTF-8.
    const std::string_view shown = text.substr(0, static_cast<std::size_t>(columns - column));
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) line[static_cast<std::size_t>(column + i)] = true;
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H" + cp437_to_utf8(shown);
  };
  for (const CanvasText& t : texts) {
    if (t.text.empty()) continue;
    const std::uint32_t rgb = graphics_palette_rgb(mode, t.colour);
    out += "\x1b[0;48;2;0;0;0;38;2;" + std::to_string(rgb >> 16 & 0xFF) + ";" + std::to_string(rgb >> 8 & 0xFF) +
           ";" + std::to_string(rgb & 0xFF) + "m";
    const int n = static_cast<int>(t.text.size());
    const int column = column_of(t.x);
    switch (t.align) {
      case CanvasText::Align::Left: put(row_of(t.y + 4), column, t.text); break;
      case CanvasText::Align::Centre: put(row_of(t.y + 4), column - n / 2, t.text); break;
      // The last character sits on the anchor's cell: five characters anchored at column 20 start
      // at 16. A step of -1 moves a blocked text left.
      case CanvasText::Align::Right: put(row_of(t.y + 4), std::max(0, column - n + 1), t.text, -1); break;
      case CanvasText::Align::Upwards: {
        // Centres the text on the anchor's row: five characters around row 10 run from row 12 up
        // to row 8, the first one lowest.
        const int bottom = row_of(t.y) + n / 2;
        for (int i = 0; i < n; ++i) put(bottom - i, column, t.text.substr(static_cast<std::size_t>(i), 1));
        break;
      }
    }
  }
  if (!out.empty()) out += "\x1b[0m";
  return out;
}

std::string terminal_image(const std::vector<std::uint8_t>& rgba, int width, int height, int columns, int rows,
                           TerminalImageForm form, int cell_width, int cell_height) {
  // The product is formed in size_t to keep large dimensions from overflowing int. The check
  // matters because chafa reads height rows of width * 4 bytes straight from the buffer.
  if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0 ||
      rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return {};
  // terminal_image_box applies this default to its own copies only, and the canvas configuration
  // below needs the real numbers too.
  if (cell_width <= 0 || cell_height <= 0) cell_width = 10, cell_height = 20;
  int box_w = 0, box_h = 0;
  terminal_image_box(width, height, columns, rows, cell_width, cell_height, &box_w, &box_h);

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, box_w, box_h);
  chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
  // Stays null for Sixel and Kitty, hence the test before it is released.
  ChafaSymbolMap* symbols = nullptr;
  switch (form) {
    case TerminalImageForm::Sixel:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
      break;
    case TerminalImageForm::Kitty:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
      break;
    case TerminalImageForm::Symbols:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
      symbols = chafa_symbol_map_new();
      chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                                         CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_BRAILLE));
      chafa_canvas_config_set_symbol_map(config, symbols);
      break;
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width, height, width * 4);

  // The sequences of the chosen form, whatever the terminal database says about TERM: kitty's
  // entry has the kitty and direct-colour sequences, mlterm's the sixel ones.
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = detect_term(db, "TERM=xterm-kitty");
  if (form == TerminalImageForm::Sixel) {
    if (ChafaTermInfo* sixel = detect_term(db, "TERM=mlterm")) {
      // Supplementing adds only the sequences that info lacks, so those of the kitty entry stay in
      // place.
      chafa_term_info_supplement(info, sixel);
      chafa_term_info_unref(sixel);
    }
  }
  GString* out = chafa_canvas_print(canvas, info);
  // Copied by length before the GString goes, as g_string_free with TRUE releases the characters
  // as well.
  std::string result(out->str, out->len);
  g_string_free(out, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  if (symbols) chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);

  // Symbols: chafa separates rows with newlines; each row starts in column 1 of the next
  // line with cursor moves instead, so that the output needs no newline translation.
  if (form == TerminalImageForm::Symbols) {
    std::string moved;
    moved.reserve(result.size() + 8 * static_cast<std::size_t>(box_h));
    int row = 1;
    moved += "\x1b[1;1H";
    for (char c : result) {
      if (c == '\n') {
        // The colours are reset before the move so that they do not carry into the next row. The
        // first newline leads to row 2, and the rows are absolute screen rows.
        moved += "\x1b[0m\x1b[" + std::to_string(++row) + ";1H";
      } else {
        moved += c;
      }
    }
    moved += "\x1b[0m";
    return moved;
  }
  return "\x1b[1;1H" + result;
}

std::string terminal_image_clear(TerminalImageForm form) {
  // The kitty delete command takes away the placed images and leaves the text cells alone. For the
  // other forms the reset comes before the erase, because many terminals fill erased cells with
  // the current background colour.
  if (form == TerminalImageForm::Kitty) return "\x1b_Ga=d\x1b\\";
  return "\x1b[0m\x1b[2J";
}

}  // namespace quire
