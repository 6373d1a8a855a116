// Writing the application's state back into its resource file: after each successful save
// of the data file (resource_write_back) the worksheet section, the settings and the menu
// states are rebuilt, so that labels, range names, column widths and menu states changed by
// the user are there at the next start; command 5041 writes the settings alone
// (resource_write_settings). A resource file whose settings marked it as shared when it was
// loaded is never written.
//
// The rebuilt resource file (generic file or bound program alike):
//   [0, block base + worksheet offset)   copied: the program in front of the block, the
//                                        header (written anew), the sections in front of
//                                        the worksheet (title screen), except that
//   formula chain section                is written anew from the live chain (rows inserted
//                                        and deleted moved its formulas and references);
//                                        the sections behind it move with its new length
//   worksheet section                    three LZW streams: the state block and its seven
//                                        strings; the cell images; the cell texts
//   settings section                     length 494, the 492 bytes (first 10 written as
//                                        zeros, offset 220 as loaded)
//   menu and message section             copied unchanged (its on-disk texts move with it)
//   menu state section                   one LZW stream: one string of state bytes
//   trailer                              L = trailer position - block base + 1, 1DEBED67h
// Header: index 0, 1, 2 the new positions of settings, menus and menu states; 3 as it was;
// the sections behind the chain (title, worksheet) moved by the change in its length; 6 as
// it was. The saved worksheet leaves out the scratch columns 257 and 258 (the column index reads as if they were empty, later positions move
// back by their extent), clears the drill-down mark (bit 4000h) in the images and holds the
// texts of the label records outside columns 257, 258 and 537–793 only.
//
// With a linked interface file the resource file keeps everything in front of the worksheet,
// then the worksheet section, the linked file's name record and the trailer (header index 0
// and 2 set to 0, index 1 the name record); in the linked file the settings are written at
// their offset and the menu state stream at its offset (or at the file's end - 4), followed
// by 22h 22h 22h 22h, header offset 8 naming it.
//
// No update ever loses the old file: each file is written to a new temporary file
// ("QL" and six digits) in its own directory, flushed to disk and then renamed over the old
// name, keeping the old file's permission bits. While the files are rebuilt they are held
// with other writers denied. Any failure (a second program holding a file, a temporary that
// cannot be made, disk full, a read error, a layout that cannot be rebuilt) removes the
// temporaries, leaves the old files byte for byte as they were, is reported with its reason
// and lets the program go on.
//
// Global state (owned here, reset with resource_update_reset): the hooks from above, the
// injected write fault of the tests, the temporaries being written (an exit action removes
// them when the run ends during an update).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/resource_menus.h"
#include "core/application_state.h"
#include "core/settings_layout.h"

namespace quire {

constexpr int kMsgUpdating = 15;            // shown while the file is rebuilt
constexpr int kMsgUpdateFailed = 153;       // "... could not be updated:" and the reason
constexpr int kMsgCannotUpdateNow = 393;    // command 5041 in a set-up that cannot write
constexpr const char* kUpdateTempPrefix = "QL";

// Writes the live settings of a subsystem above into what the update saves: the settings
// block, the state block and the seven worksheet strings (each as loaded, with what the
// writers before it stored).
using LiveStateWriter = std::function<void(SettingsBlock& settings, StateBlock& state,
                                           std::array<std::string, kWorksheetStrings>& strings)>;

// What the update needs from the subsystems above it; each may be empty.
struct ResourceUpdateHooks {
  // The subsystems' writers (the worksheet view, the print settings), called in order.
  std::vector<LiveStateWriter> store_live_state;
  // Shows a message without waiting (message 15 while the file is rebuilt).
  std::function<void(int message)> show_progress;
  // Reports a failure: the message and the text after it, acknowledged by the user.
  std::function<void(int message, const std::string& text)> report;
};
ResourceUpdateHooks& resource_update_hooks();

enum class UpdateResult { Done, Skipped, Failed };

// The write-back after a save (the hook the data file's save calls). Skipped when no
// resource file is open or it was loaded as shared.
UpdateResult resource_write_back();
// Command 5041: the current settings block into its section. Skipped (message 393 shown)
// when the resource file cannot be updated in the present set-up.
UpdateResult resource_write_settings();

// The sections as written, from the live state (tests read them back).
std::vector<std::uint8_t> worksheet_section_bytes(const StateBlock& state,
                                                  const std::array<std::string, 7>& strings);
// The formula chain section from the live chain (formulas whose cell was deleted left out);
// *count: the formulas written, the worksheet state's formula count.
std::vector<std::uint8_t> chain_section_bytes(std::uint32_t* count);
std::vector<std::uint8_t> settings_section_bytes(const SettingsBlock& settings, int shared_setting);
std::vector<std::uint8_t> menu_state_section_bytes(const LoadedMenus& menus);

// The name of a temporary file of the update ("QL" and six digits), for the clean-up of
// leftovers.
bool is_update_temporary_name(const std::string& file_part);

// Tests: writes to the temporaries fail with "disk full" after this many bytes (-1: never).
void resource_inject_write_fault(long after_bytes);

void resource_update_reset();

}  // namespace quire
