// PDF pages of monospace text drawn with cairo.
#include "platform/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <vector>

#include "platform/cp437.h"

// Fontconfig, which cairo asks for the font, keeps blocks of its own that no one frees; the
// leak checker of sanitizer builds is told to leave them alone.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace quire {
namespace {

constexpr double kFontSize = 12.0;     // DejaVu Sans Mono advances 0.602 em: ten to the inch
constexpr double kLineHeight = 12.0;   // six lines to the inch
constexpr double kPageWidth = 612.0;   // 8.5 inches
constexpr double kLeftEdge = 18.0;     // where a printer's first column starts
constexpr double kBaseline = 9.5;      // from the top of a line

struct Line {
  std::string text;         // code page 437
  std::vector<bool> bold;   // per character
};

struct Document {
  cairo_surface_t* surface = nullptr;
  int lines_per_page = 66;
  std::vector<Line> page;   // the lines of the page being filled
  Line current;
  int pages = 0;
  double advance = kFontSize * 0.602;
};

Document g_doc;

void select_font(cairo_t* cr, bool bold) {
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
}

// Draws the collected page and starts an empty one.
void draw_page() {
  size_t longest = 0;
  for (const Line& l : g_doc.page) longest = std::max(longest, l.text.size());
  const double width = std::max(kPageWidth, 2 * kLeftEdge + static_cast<double>(longest) * g_doc.advance);
  cairo_pdf_surface_set_size(g_doc.surface, width, g_doc.lines_per_page * kLineHeight);
  cairo_t* cr = cairo_create(g_doc.surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (size_t i = 0; i < g_doc.page.size(); ++i) {
    const Line& line = g_doc.page[i];
    const double y = static_cast<double>(i) * kLineHeight + kBaseline;
    // Runs of characters of one weight between blanks, each placed at its column.
    size_t c = 0;
    while (c < line.text.size()) {
      if (line.text[c] == ' ') {
        ++c;
        continue;
      }
      size_t end = c;
      std::string run;
      while (end < line.text.size() && line.text[end] != ' ' && line.bold[end] == line.bold[c]) {
        utf8_append(run, cp437_to_unicode(static_cast<uint8_t>(line.text[end])));
        ++end;
      }
      select_font(cr, line.bold[c]);
      cairo_move_to(cr, kLeftEdge + static_cast<double>(c) * g_doc.advance, y);
      cairo_show_text(cr, run.c_str());
      c = end;
    }
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  g_doc.page.clear();
  ++g_doc.pages;
}

}  // namespace

bool pdf_open(const std::string& host_path, int lines_per_page, std::string* error) {
  if (g_doc.surface) {
    std::string ignored;
    pdf_close(&ignored);
  }
  g_doc = Document();
  g_doc.lines_per_page = std::clamp(lines_per_page, 1, 100);
  cairo_surface_t* s = cairo_pdf_surface_create(host_path.c_str(), kPageWidth, g_doc.lines_per_page * kLineHeight);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    *error = host_path + ": " + cairo_status_to_string(cairo_surface_status(s));
    cairo_surface_destroy(s);
    return false;
  }
  cairo_pdf_surface_restrict_to_version(s, CAIRO_PDF_VERSION_1_5);
  g_doc.surface = s;
  // The font's own advance, so that columns line up whatever size it is drawn in.
  cairo_t* cr = cairo_create(s);
  select_font(cr, false);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, "M", &ext);
  if (ext.x_advance > 0) g_doc.advance = ext.x_advance;
  cairo_destroy(cr);
  return true;
}

bool pdf_is_open() { return g_doc.surface != nullptr; }

void pdf_text(std::string_view text, bool bold) {
  if (!g_doc.surface) return;
  g_doc.current.text.append(text);
  g_doc.current.bold.insert(g_doc.current.bold.end(), text.size(), bold);
}

void pdf_line_end() {
  if (!g_doc.surface) return;
  g_doc.page.push_back(std::move(g_doc.current));
  g_doc.current = Line();
  if (static_cast<int>(g_doc.page.size()) >= g_doc.lines_per_page) draw_page();
}

void pdf_page_end() {
  if (!g_doc.surface) return;
  if (!g_doc.current.text.empty()) pdf_line_end();
  if (!g_doc.page.empty()) draw_page();
}

bool pdf_close(std::string* error) {
  if (!g_doc.surface) return true;
  pdf_page_end();
  if (g_doc.pages == 0) draw_page();  // a document has at least one page, blank when nothing printed
  cairo_surface_finish(g_doc.surface);
  cairo_status_t status = cairo_surface_status(g_doc.surface);
  cairo_surface_destroy(g_doc.surface);
  g_doc.surface = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = cairo_status_to_string(status);
    return false;
  }
  return true;
}

int pdf_pages_drawn() { return g_doc.pages; }

void pdf_document_reset() {
  if (g_doc.surface) cairo_surface_destroy(g_doc.surface);
  g_doc = Document();
}

}  // namespace quire
