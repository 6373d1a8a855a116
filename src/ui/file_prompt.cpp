// The file-name prompt with its name list, and the prompted opens.
#include "ui/file_prompt.h"

#include <algorithm>

#include "core/dos_names.h"
#include "core/errors.h"
#include "core/key_source.h"
#include "core/settings_layout.h"
#include "core/startup_state.h"
#include "files/file_helpers.h"
#include "files/messages.h"
#include "files/resource.h"
#include "platform/text_screen.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/line_editor.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "screen/window.h"
#include "storage/cell_store.h"
#include "view/panel.h"

namespace quire {
namespace {

// Asks for a file name by stepping between a default name, an edit line and a directory list until
// a name is settled or the user cancels, and optionally opens the result. file_name_prompt runs
// the steps; build_file_list fills the list through the cell store, and run_list shows it and
// reports how the user left it. An empty name means cancelled throughout. The key source and the
// box choice in g_prompt outlive a single prompt, so each new list opens the way the last one was
// shown. Screen rows 2 and 3 are overwritten and the panel is redrawn at the end.
struct PromptState {
  FilePromptKeySource keys = nullptr;
  bool box = false;  // the list is shown in the full-screen box
};
PromptState g_prompt;

KeyCode prompt_key() { return g_prompt.keys ? g_prompt.keys() : next_key(); }

// Reaches up to 255, so that accented letters can start a name as well. Codes above that are
// function and cursor keys.
bool printable(KeyCode k) { return k >= 32 && k <= 255; }

// Takes both "C:" and "C:\" as a root; going up and climbing out of empty directories stop here.
bool is_root(const std::string& dir) { return dir.size() <= 3; }

// "C:\DIR" for the directory, "C:" for a root (the prompt's own form, no trailing backslash).
std::string bare_directory(std::string dir) {
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

// A bare "C:" means the current directory of that drive to DOS, so a root gets its backslash back
// before it is listed.
std::string listable(const std::string& dir) { return dir.size() == 2 ? dir + "\\" : dir; }

// "C:\A\B" gives "C:\A", "C:\A" gives "C:", and "C:" has no backslash left and comes back
// unchanged.
std::string parent_of(const std::string& dir) {
  std::string d = bare_directory(dir);
  size_t p = d.find_last_of('\\');
  if (p == std::string::npos) return d;
  return d.substr(0, p);
}

// Stripping the directory first gives exactly one backslash between the parts, also for a root:
// "C:\" and "X" make "C:\X".
std::string join(const std::string& dir, const std::string& name) { return bare_directory(dir) + "\\" + name; }

int reserved_rows() { return field_get(loaded_state_block(), state_field::FileListRows); }

// Makes sure column 794 has label records in rows 1..rows, growing 50 rows at a time.
void reserve_rows(int rows) {
  // The count lives in the state block, not in this module, so it stays in step with the records
  // that are in the store.
  int have = reserved_rows();
  if (rows <= have) return;
  // Rounds the missing rows up to whole blocks: with 100 rows present and 101 needed, (1 + 49) /
  // 50 * 50 adds 50 and makes 150.
  int want = have + (rows - have + kFileListGrowth - 1) / kFileListGrowth * kFileListGrowth;
  want = std::min(want, kMaxStoreRow);
  // Starts behind the rows already reserved, so existing records are not created twice.
  cells_create(kFileListColumn, have + 1, kFileListColumn, want, kFlagLabel);
  field_set(loaded_state_block(), state_field::FileListRows, want);
}

// cell_find makes the cell current and cell_set_text writes to the current cell, so the order
// matters. A row without a record, such as one past the store's last row, is skipped silently.
void set_row_text(int row, const std::string& text) {
  if (!cell_find(kFileListColumn, row)) return;
  cell_set_text(text.data(), static_cast<int>(text.size()));
}

// Also cuts: a text longer than width loses its end, so a cell never runs into its neighbour.
std::string pad(std::string s, int width) {
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

// ---- The list ------------------------------------------------------------------------------

struct ListView {
  std::vector<std::string> names;
  // Index into names; run_list keeps it within 0 .. size - 1.
  int selected = 0;
  int top_row = 0;  // first list row shown in the box
  int per_row = kFileListNamesPerRow;  // entries on a row
  int width = kFileListNameWidth;      // characters of an entry
};

int panel_cols() { return screen_geometry().panel_columns; }
int screen_last_row() { return screen_geometry().last_row + 1; }

// With 25 screen rows box_height gives 25 - 4 - 3 = 18: the frame lies on rows 5 and 24, names
// fill rows 6 to 23, and row 25 stays free.
int box_top() { return 4; }
constexpr int kBoxLeft = 6;   // 0-based frame column (1-based 7); names from 1-based column 8
// The two extra cells are the left and right frame columns: 4 * 16 + 2 = 66.
constexpr int kBoxWidth = kFileListNamesPerRow * kFileListNameWidth + 2;
// The box: frame on screen rows box_top() + 1 and box_top() + height + 2 (1-based), names from
// the next row, above the status line.
int box_height() { return std::max(1, screen_last_row() - box_top() - 3); }

// Padding to the panel's width wipes what a longer earlier text left on the row.
void draw_prompt_line(const std::string& text) {
  write_text(2, 1, pad(text, panel_cols()), colour(kColourPanel));
}

void clear_list_row() { write_text(3, 1, pad("", panel_cols()), colour(kColourPanel)); }

// Without a box only the list row holding the selection is shown, on screen row 3. With a box a
// window of rows is shown, and v.top_row is moved just far enough to contain the selection.
void draw_list(ListView& v, int box_slot) {
  // Rounds up, so five names at four to a row take two rows.
  const int rows = (static_cast<int>(v.names.size()) + v.per_row - 1) / v.per_row;
  const int sel_row = v.selected / v.per_row;
  auto draw_row = [&](int screen_row, int list_row, int col0) {
    for (int k = 0; k < v.per_row; ++k) {
      int i = list_row * v.per_row + k;
      // Positions behind the last name are written as blanks, which clears names left there by the
      // previous drawing.
      std::string cell = i < static_cast<int>(v.names.size()) ? v.names[static_cast<size_t>(i)] : "";
      uint8_t attr = i == v.selected ? colour(kColourPointer) : colour(kColourPanel);
      write_text(screen_row, col0 + k * v.width, pad(cell, v.width), attr);
    }
  };
  if (box_slot == 0) {
    draw_row(3, sel_row, 1);
    // Blanks the rest of the panel row behind the entries.
    fill_cells(3, 1 + v.per_row * v.width,
               panel_cols() - v.per_row * v.width, ' ', colour(kColourPanel));
    return;
  }
  // The box takes the list's place: the panel's one-line list would show a stale highlight.
  clear_list_row();
  const int h = box_height();
  if (sel_row < v.top_row) v.top_row = sel_row;
  // Scrolls by the least amount: with h = 18 and top_row 0, selecting row 18 makes top_row 1 and
  // puts the selection on the last line.
  if (sel_row >= v.top_row + h) v.top_row = sel_row - h + 1;
  for (int r = 0; r < h; ++r) {
    int list_row = v.top_row + r;
    if (list_row < rows)
      draw_row(box_top() + 2 + r, list_row, kBoxLeft + 2);
    else
      fill_cells(box_top() + 2 + r, kBoxLeft + 2, v.per_row * v.width, ' ', colour(kColourPanel));
  }
}

enum class ListEnd { Chosen, Cancel, Parent, Enter, Edit, Stay };
struct ListOutcome {
  ListEnd end = ListEnd::Cancel;
  std::string name;  // Chosen/Enter: the entry; Edit: the typed character
};

// Needs at least one name, since the moves take remainders by n and Enter indexes the list; both
// callers see to that. The loop redraws, takes one key and either changes the view or closes the
// box and returns. Choosing and changing directory are left to the caller.
ListOutcome run_list(const std::string& header, ListView& v) {
  int slot = 0;
  const int n = static_cast<int>(v.names.size());
  auto close_box = [&] {
    if (slot) slot = window_close(slot);
  };
  // The window height counts the two frame rows besides the name rows.
  auto open_box = [&] {
    slot = window_open(kBoxLeft, box_top(), kBoxWidth, colour(kColourFrame), 0,
                       colour(kColourPanel), box_height() + 2);
  };
  // Reopens the box if the last list was in it, so moving through directories does not drop back
  // to the panel line.
  if (g_prompt.box) open_box();
  ListOutcome out;
  for (;;) {
    draw_prompt_line(header);
    draw_list(v, slot);
    KeyCode k = prompt_key();
    // In the panel a page is a single row, so PgUp and PgDn act like Up and Down there.
    const int page = slot ? box_height() * v.per_row : v.per_row;
    auto move_by = [&](int delta) {
      int to = v.selected + delta;
      // Compares rows, not indexes, so a move into a short last row lands on its last name. With 6
      // names, Down from 3 gives 7, still row 1, and is cut to 5; Down from 5 gives 9 in row 2 and
      // beeps.
      if (to < 0 || to / v.per_row > (n - 1) / v.per_row) {
        beep();
        return;
      }
      v.selected = std::min(to, n - 1);
    };
    switch (k) {
      case kKeyRight:
      // Space moves on like Right, so it never reaches the typed-character case below.
      case ' ':
        v.selected = (v.selected + 1) % n;
        break;
      case kKeyLeft:
        // Adding n first keeps the remainder from going negative at index 0.
        v.selected = (v.selected + n - 1) % n;
        break;
      case kKeyDown: move_by(v.per_row); break;
      case kKeyUp: move_by(-v.per_row); break;
      case kKeyPgDn: move_by(page); break;
      case kKeyPgUp: move_by(-page); break;
      case kKeyHome: v.selected = 0; break;
      case kKeyEnd: v.selected = n - 1; break;
      case kKeyF3:
        if (application_settings().pulldown_menus) {
          beep();
        } else if (slot) {
          close_box();
          g_prompt.box = false;
        } else {
          open_box();
          // Remembers the box only if the window really opened; otherwise the list goes on in the
          // panel.
          g_prompt.box = slot != 0;
        }
        break;
      case kKeyEnter:
        out.end = ListEnd::Enter;
        out.name = v.names[static_cast<size_t>(v.selected)];
        close_box();
        return out;
      case kKeyBackspace:
        out.end = ListEnd::Parent;
        close_box();
        return out;
      case kKeyEsc:
        out.end = ListEnd::Cancel;
        close_box();
        return out;
      // A break is swallowed here: the list is redrawn and waits on, without a beep.
      case kKeyBreak:
        break;
      case kKeyMouse: {
        // A left press on a name chooses it; elsewhere in the box it moves to the row.
        const MouseEvent ev = current_mouse_event();
        if (!(ev.mask & 2)) break;
        // The event counts cells from 0, while the drawing calls above count from 1.
        const int row1 = ev.row + 1, col1 = ev.column + 1;
        // -1 stands for a press outside the names area, which is ignored below.
        int list_row = -1, first_col = 1;
        if (slot == 0 && row1 == 3) {
          list_row = v.selected / v.per_row;
        } else if (slot != 0 && row1 >= box_top() + 2 && row1 <= box_top() + 1 + box_height() &&
                   col1 > kBoxLeft && col1 <= kBoxLeft + kBoxWidth) {
          // Undoes the placing in draw_list: with top_row 3, a press on screen row 7 is list row 3
          // + 7 - 4 - 2 = 4.
          list_row = v.top_row + row1 - box_top() - 2;
          first_col = kBoxLeft + 2;
        }
        if (list_row < 0 || list_row * v.per_row >= n) break;
        const int offset = col1 - first_col;
        const int index = list_row * v.per_row + offset / v.width;
        // The sign test is needed: on the left frame column offset is -1, and -1 / 16 is 0 in C++,
        // which would otherwise choose the first name of the row.
        if (offset >= 0 && offset < v.per_row * v.width && index < n) {
          out.end = ListEnd::Enter;
          out.name = v.names[static_cast<size_t>(index)];
          close_box();
          return out;
        }
        // Reached from the frame columns or from the blank cells behind the last name; the
        // highlight goes to the first name of that row.
        if (slot != 0) v.selected = list_row * v.per_row;
        break;
      }
      default:
        // The typed character is handed back, so the caller can start the edit line with it.
        if (printable(k)) {
          out.end = ListEnd::Edit;
          out.name = std::string(1, static_cast<char>(k));
          close_box();
          return out;
        }
        beep();
        break;
    }
  }
}

}  // namespace

void show_list_box(const std::string& header, const std::vector<std::string>& entries, int entry_width) {
  if (entries.empty()) return;
  ListView v;
  v.names = entries;
  v.width = std::clamp(entry_width, 1, kFileListNamesPerRow * kFileListNameWidth);
  // An entry width of 20 gives 64 / 20 = 3 entries to a row. The clamp above keeps the width
  // within 1 .. 64, so the division is defined.
  v.per_row = std::max(1, kFileListNamesPerRow * kFileListNameWidth / v.width);
  // Entries are cut in the view's own copy; the caller's vector is left alone.
  for (std::string& e : v.names) e = e.substr(0, static_cast<size_t>(v.width));
  const int old_mode = current_mode();
  // The loop below hands the same ListView back in, so selection and scroll position survive each
  // refused choice.
  set_mode(kModeFiles);
  // The list only shows: every way of choosing beeps and the list stays.
  while (run_list(header, v).end != ListEnd::Cancel) beep();
  set_mode(old_mode);
  if (panel_settings().worksheet_drawn) draw_panel();
}

// The column serves as working store: names go in one to a row, are read back and sorted, and
// return packed. The result holds the full names, while the packed rows hold them cut to 16
// characters.
std::vector<std::string> build_file_list(const std::string& directory, const std::string& pattern) {
  std::vector<DosDirEntry> files, all;
  dos_list(listable(directory), pattern, &files);
  // Subdirectories come from a second listing without the pattern, so "*.DAT" does not hide them.
  // Directories that match the pattern are skipped in the first list, which keeps them from
  // appearing twice.
  dos_list(listable(directory), "", &all);
  std::vector<std::string> names;
  for (const DosDirEntry& e : files)
    if (!e.directory) names.push_back(e.name);
  for (const DosDirEntry& e : all)
    if (e.directory) names.push_back("\\" + e.name + "\\");
  // One name per row, then sorted, then packed four to a row.
  const int count = static_cast<int>(names.size());
  // One row per name is needed while building, even though the packed list takes about a quarter
  // of that.
  reserve_rows(count);
  for (int i = 0; i < count; ++i) set_row_text(i + 1, names[static_cast<size_t>(i)]);
  // Only names that got a record come back, so this may be shorter than count when the store could
  // not hold them all.
  std::vector<std::string> sorted;
  for (int i = 0; i < count; ++i)
    if (cell_find(kFileListColumn, i + 1)) sorted.push_back(cell_text());
  // Compares plain characters: a backslash ranks behind digits and capitals, so "\SUB\" follows
  // "ZED.DAT".
  std::sort(sorted.begin(), sorted.end());
  // The leading backslash has done its work in the sort and is dropped; the trailing one stays and
  // marks a directory for file_name_prompt.
  for (std::string& s : sorted)
    if (!s.empty() && s[0] == '\\') s.erase(0, 1);
  const int rows = (count + kFileListNamesPerRow - 1) / kFileListNamesPerRow;
  for (int r = 0; r < rows; ++r) {
    std::string row;
    for (int k = 0; k < kFileListNamesPerRow; ++k) {
      size_t i = static_cast<size_t>(r * kFileListNamesPerRow + k);
      if (i < sorted.size()) row += pad(sorted[i].substr(0, kFileListNameWidth), kFileListNameWidth);
    }
    set_row_text(r + 1, row);
  }
  // Empties the rows that held single names during the build but are not needed for the packed
  // list.
  for (int r = rows; r < count; ++r) set_row_text(r + 1, "");
  return sorted;
}

// A row without a record gives an empty string, so the result has count entries in any case.
std::vector<std::string> file_list_rows(int count) {
  std::vector<std::string> rows;
  for (int r = 1; r <= count; ++r) rows.push_back(cell_find(kFileListColumn, r) ? cell_text() : std::string());
  return rows;
}

// A small state machine: Default offers the given name, Edit takes a typed path, List browses a
// directory, Done leaves. Edit and List can lead to each other, while Default is not returned to.
// The result stays empty unless a step settles on a name.
std::string file_name_prompt(int message, const std::string& extension, const std::string& default_name, bool) {
  const int old_mode = current_mode();
  set_mode(kModeFiles);
  const std::string ext = upper_case(extension);
  const std::string def = upper_case(default_name);
  const std::string prompt = message_text(message);
  const std::string ext_pattern = ext.empty() ? "*.*" : "*." + ext;
  std::string cwd = bare_directory(dos_current_directory());
  std::string result;

  enum class Step { Default, Edit, List, Done } step = def.empty() ? Step::List : Step::Default;
  std::string edit_text;
  std::string list_dir = cwd, list_pattern = ext_pattern;

  while (step != Step::Done) {
    if (step == Step::Default) {
      draw_prompt_line(prompt + " " + def);
      KeyCode k = prompt_key();
      if (k == kKeyEnter) {
        // If the default cannot be made absolute, the result stays empty and the caller sees a
        // cancelled prompt.
        std::string n = def;
        if (make_absolute(&n)) result = set_extension(n, ext);
        step = Step::Done;
      } else if (k == kKeyEsc) {
        step = Step::Done;
      } else if (printable(k)) {
        // The typed character replaces the default altogether: "A" in C:\DATA starts the edit with
        // "C:\DATA\A".
        edit_text = cwd + "\\" + static_cast<char>(k);
        step = Step::Edit;
      } else if (k != kKeyBreak) {
        beep();
      }
      continue;
    }
    if (step == Step::Edit) {
      draw_prompt_line(prompt);
      clear_list_row();  // the editor's row held the list of names
      LineEditor ed;
      ed.options.max_length = kFileNameEditLength;
      ed.options.esc = LineEsc::Cancel;
      ed.options.key_source = g_prompt.keys;
      // The 40 caps the start column, so a long prompt still leaves room to type. A prompt of 12
      // characters starts the field at 13, leaving 67 of 80 columns.
      ed.view = LineView{2, static_cast<int>(std::min<size_t>(prompt.size() + 1, 40)), 0, colour(kColourPanel), ' '};
      ed.view.width = panel_cols() - ed.view.column;
      line_editor_start(&ed, edit_text);
      LineEditResult r;
      // The editor also returns on keys it does not handle itself. These beep, except a break, and
      // the same edit is resumed with its text.
      do {
        r = line_editor_run(&ed);
        if (r.end == LineEnd::Key && r.key != kKeyBreak) beep();
      } while (r.end == LineEnd::Key || r.end == LineEnd::Editing);
      // Cancelling the edit ends the whole prompt, even if the edit was started from the list.
      if (r.end == LineEnd::Cancelled) {
        step = Step::Done;
        continue;
      }
      std::string n = upper_case(ed.text);
      if (n.empty() || !make_absolute(&n)) {
        step = Step::Done;
        continue;
      }
      // Tested before the wildcards and the plain name, so a typed directory opens its list
      // instead of being returned as a file.
      if (dos_is_directory(n)) {
        list_dir = bare_directory(n);
        list_pattern = ext_pattern;
        step = Step::List;
      } else if (n.find_first_of("*?") != std::string::npos) {
        // "C:\DATA\*.TXT" lists C:\DATA with the pattern "*.TXT", which then stays in force while
        // moving through directories.
        list_dir = bare_directory(directory_part(n));
        list_pattern = file_part(n);
        step = Step::List;
      } else {
        result = set_extension(n, ext);
        step = Step::Done;
      }
      continue;
    }
    // The list of a directory.
    ListView v;
    // Built anew on each pass, so the highlight starts at the first name after every change of
    // directory.
    v.names = build_file_list(list_dir, list_pattern);
    // "." and ".." alone make an empty list. A list of the current directory stays there all
    // the same (the opening list, a pattern typed for it, the way back to it): the name asked
    // for belongs there (the data file's directory at start-up), and a name typed over the
    // list must not land in the parent.
    const bool empty = std::all_of(v.names.begin(), v.names.end(),
                                   [](const std::string& n) { return n == ".\\" || n == "..\\"; });
    // A list without a single entry does not count as current, because run_list cannot work on
    // zero names.
    const bool current = upper_case(bare_directory(list_dir)) == upper_case(cwd) && !v.names.empty();
    // Climbs one level per pass until something is found or a root is reached; each parent is
    // shorter, so this ends.
    if (empty && !current) {
      if (is_root(list_dir)) {
        // Back to editing with the directory alone: what is typed next is a name in it, not
        // an addition to the pattern that found nothing.
        beep();
        edit_text = bare_directory(list_dir) + "\\";
        step = Step::Edit;
      } else {
        list_dir = parent_of(list_dir);
      }
      continue;
    }
    ListOutcome o = run_list(prompt + " " + join(list_dir, list_pattern), v);
    switch (o.end) {
      case ListEnd::Cancel:
        step = Step::Done;
        break;
      case ListEnd::Parent:
        // At a root there is nothing above: it beeps and the same list is built again.
        if (is_root(list_dir))
          beep();
        else
          list_dir = parent_of(list_dir);
        break;
      case ListEnd::Edit:
        edit_text = bare_directory(list_dir) + "\\" + o.name;
        step = Step::Edit;
        break;
      case ListEnd::Enter:
        // The step is still List, so choosing ".\" simply reads the same directory again.
        if (o.name == ".\\") break;
        if (o.name == "..\\") {
          list_dir = parent_of(list_dir);
        } else if (!o.name.empty() && o.name.back() == '\\') {
          // "SUB\" chosen in C:\DATA makes C:\DATA\SUB the next list, with the pattern unchanged.
          list_dir = join(list_dir, o.name.substr(0, o.name.size() - 1));
        } else {
          // A name from the list is taken as it stands; the default extension is applied only to
          // typed and default names.
          result = join(list_dir, o.name);
          step = Step::Done;
        }
        break;
      default:
        break;
    }
  }
  set_mode(old_mode);
  // The prompt's rows go back to what the panel shows there.
  if (panel_settings().worksheet_drawn) draw_panel();
  return result;
}

namespace {
// kind 0 opens for reading, 1 for writing, 2 for text reading. Kind 1 uses file and leaves handle
// alone; the others use handle and leave file alone.
bool prompted_open(int message, const std::string& extension, DosHandle* handle, std::string* name, int kind,
                   ReplacingWrite* file = nullptr) {
  std::string n = file_name_prompt(message, extension, "", false);
  // A cancelled prompt ends here without a message.
  if (n.empty()) return false;
  *name = n;
  int e;
  if (kind == 1) {
    const OverwriteChoice choice = ask_overwrite(n);
    if (choice == OverwriteChoice::Cancel) return false;
    // begin only tells success or failure, so a failure is given an error code to share the report
    // below.
    e = file->begin(n, choice) ? kDosOk : kDosAccessDenied;
  } else {
    // A missing file gets its own message before any open is tried.
    if (!dos_exists(n)) {
      show_file_error(kErrFileMissing, n);
      return false;
    }
    e = kind == 0 ? open_existing_read(n, handle) : open_text_read(n, handle);
  }
  if (e != kDosOk) {
    show_file_error_with_reason(kErrCannotOpen, n, host_reason());
    return false;
  }
  return true;
}
}  // namespace

bool prompt_open_read(int message, const std::string& extension, DosHandle* handle, std::string* name) {
  return prompted_open(message, extension, handle, name, 0);
}
bool prompt_open_write(int message, const std::string& extension, ReplacingWrite* file, std::string* name) {
  return prompted_open(message, extension, nullptr, name, 1, file);
}
bool prompt_open_text(int message, const std::string& extension, DosHandle* handle, std::string* name) {
  return prompted_open(message, extension, handle, name, 2);
}

void set_file_prompt_key_source(FilePromptKeySource source) { g_prompt.keys = source; }

// Clears the key source and the box choice only. The count of reserved rows is in the state block
// and stays with the records it describes.
void file_prompt_reset() { g_prompt = PromptState{}; }

}  // namespace quire
