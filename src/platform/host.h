// The host session: which presenter shows the text screen (ncursesw terminal or headless),
// the key script typed ahead of terminal input, snapshots, and the one place where the
// program waits for input.
//
// Global state (owned here, reset by host_stop): the options of the run, the script and its
// read position, the snapshot counter, the terminal state to restore, the hooks below; and,
// kept past host_stop until the next host_start, whether a snapshot could not be written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quire {

// One item of a parsed key script.
struct ScriptItem {
  enum Kind { Key, Mouse, Snap, Sleep } kind = Key;
  uint16_t word = 0;          // Key: BIOS keystroke word (scan << 8 | character)
  int mask = 0;               // Mouse: driver event mask
  int column = 0, row = 0;    // Mouse: 0-based text cell
  int ms = 0;                 // Sleep: milliseconds
};

struct HostOptions {
  bool headless = false;
  int rows = 25;                     // headless screen height
  std::string screen_file;           // snapshots are appended here (empty: none)
  bool attrs = false;                // snapshots carry attribute bytes
  std::vector<ScriptItem> script;    // typed before any terminal input
  bool has_script = false;           // --keys or --keys-file was given
  std::string graph_png_dir;         // headless: each graph shown is written here as a PNG
  int64_t timeout_ms = 0;            // --timeout: real time the run may take (0: no limit)
};

// The exit status of a run that ended by --timeout.
constexpr int kTimeoutExitStatus = 124;

// Starts the presenter. The terminal presenter may fail (no terminal): returns false with a
// message in *error. Also starts the clock (virtual time when headless), tells the video
// BIOS what the display is (headless: a VGA colour display of --rows lines; terminal: its
// colours and lines) and the mouse driver whether a mouse can report (headless: yes, for
// {MOUSE} items; terminal: when it has xterm mouse reporting), and installs the signal
// handlers:
//   SIGINT (terminal only): Ctrl-Break (kbd_bios_raise_break);
//   SIGTERM, SIGHUP: an orderly end, as if the input were used up: the next host_pump or
//     host_wait calls the end hook; a second such signal ends the process at once;
//   SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT (terminal only): restore the terminal,
//     then die of the signal as before;
//   SIGWINCH (terminal only): the presenter adapts to the new size;
//   SIGALRM (with --timeout): a run still going well after its time ends at once, with the
//     timeout status, when the program did not come by a host call to end in order.
// With --timeout, host_pump and host_wait end a run whose real time is up as the end of the
// input does (final snapshot, orderly shutdown), with one line on standard error and the exit
// status kTimeoutExitStatus.
bool host_start(const HostOptions& options, std::string* error);
// Writes the final snapshot (when --screen was given) and restores the terminal. Idempotent.
void host_stop();
bool host_running();
bool host_headless();
// SIGTERM or SIGHUP has asked the run to end (it ends at the next wait or poll); a host call
// that waits for a device gives up at once then.
bool host_end_requested();
const HostOptions& host_options();

// Moves waiting script keys and terminal input into the keyboard BIOS queue and the mouse
// driver without blocking; flushes the presenter when 100 ms passed since the last flush.
void host_pump();
// The program is about to wait for a key: flush the screen, then block until input may be
// there or max_ms passed (max_ms < 0: no limit). When a key script was given and is used up,
// this is the end of the run: the end-of-input hook is called (it does not return).
void host_wait(int max_ms);
// Shows the text screen now (only changed cells are sent).
void host_flush();
// The terminal bell (nothing when headless); the speaker calls it for every tone.
void host_bell();
// Appends a snapshot to the screen file (no-op without --screen).
void host_snapshot();
// Starts the screen file afresh (empty) for a run; false with the reason in *error when it
// cannot be written. Called before host_start, so that the run does not start at all.
bool host_start_screen_file(const std::string& file, std::string* error);
// A snapshot of this run could not be written (reported on standard error when it happened).
bool host_snapshot_failed();

// The exit status the orderly shutdown ends the process with: 0, or kTimeoutExitStatus after
// --timeout ended the run. Kept after host_stop.
int host_exit_status();

// Set by start-up: how the run ends when the script is used up (the orderly shutdown).
using HostEndHook = void (*)();
void host_set_end_hook(HostEndHook hook);
// Set by the control panel: the mode indicator's text as shown, for snapshots.
using HostModeText = std::string (*)();
void host_set_mode_text(HostModeText source);

// Set by the keyboard layer: what happens when a typed character has no code page 437 byte
// (it should beep as a refused key does). Without a hook the terminal bell rings.
using HostRefusedKey = void (*)();
void host_set_refused_key_hook(HostRefusedKey hook);

// The graph screen: a picture covers the screen until host_end_picture. In the terminal it
// is drawn through libchafa in the form the terminal offers (terminal_image.h); headless runs
// count the pictures (snapshots name the one showing) and, with --graph-png DIR, write each
// as DIR/graph-N.png. The text screen stays as it is; the caller clears and restores it.
class GraphicsCanvas;
void host_show_picture(const GraphicsCanvas& canvas);
// Whether a picture shown now goes to the terminal as block symbols, over which its texts
// are written as characters (their glyphs would come out as unreadable dots): the canvas
// should keep them apart.
bool host_picture_texts_apart();
void host_end_picture();
// The number (from 1) of the picture showing now, 0 when none.
int host_picture_number();

// Around a child program: give the terminal back, and take it again afterwards.
void host_suspend();
void host_resume();
// While the terminal is given back: a line (code page 437 text) written to it for the user
// to read before a child program starts. Nothing in headless runs.
void host_terminal_line(const std::string& text);

}  // namespace quire
