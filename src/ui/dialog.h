// Dialog boxes: a dialog record (type 4) of the menu tree whose child list holds its controls,
// each bound to a dialog variable (ui/dialog_variables.h). This module draws dialogs and their
// controls, keeps the values of the dialogs open for editing in the 512-byte save area, adds
// the OK and CANCEL buttons, and carries out Enter on a control. The menu engine (ui/menu.h)
// runs dialogs with its levels, keys and mouse handling and calls in here.
//
// Record fields (see the menu record): a dialog's x, y, w, h are its window; controls stand
// at their own screen positions (x, y). Option buttons (12, 13) carry their value in w, check
// boxes (14, 15) their bit (1 = lowest) in w, text fields (16, 17) the visible width in w, the
// maximum length in h and the character set in extra, number fields (18) w and h alike; a
// text with value (20) its field width in w; a box (23) its frame in x, y, w, h. While a dialog
// is open for editing its extra holds the offset of its saved values in the save area.
//
// Colour-table entries: dialog text and frame 24, highlighted control 25, control hot key 26,
// button hot key 27 (29 highlighted), button text 28, shadows 22.
//
// Global state (owned here, reset with dialog_reset): the save area and its fill, the dialog
// callbacks registered by number, the watchers of dialogs opened and closed.
#pragma once
#include <cstdint>
#include <string>

#include "core/keys.h"
#include "ui/menu_store.h"

namespace quire {

constexpr int kDialogSaveArea = 512;
constexpr int kSaveAreaFullMessage = 460;   // a dialog whose values do not fit the save area
constexpr int kDialogShownMessage = 400;    // the viewing state's hint line
constexpr int kFieldFillChar = 250;         // the middle dot that pads fields

enum DialogColour : int {
  kDialogText = 24,
  kDialogHighlight = 25,
  kDialogHotKey = 26,
  kButtonHotKey = 27,
  kButtonText = 28,
  kButtonHotKeyLit = 29,
  kDialogShadow = 22,
};

// The record types of dialogs.
enum DialogRecordType : int {
  kTypeGroup = 3,
  kTypeDialog = 4,
  kTypeDialogMenu = 5,
  kTypeSubDialogOwnVar = 6,  // its option buttons set the button's variable
  kTypeSubDialog = 7,
  kTypeButton = 8,           // OK (w 2) or CANCEL (w 1)
  kTypeCommandButton = 10,
  kTypeOption = 12,
  kTypeOptionMenu = 13,      // also opens its child list
  kTypeCheck = 14,
  kTypeCheckInverted = 15,
  kTypeTextField = 16,
  kTypeTextFieldBare = 17,
  kTypeNumberField = 18,
  kTypeCustomField = 19,
  kTypeTextValue = 20,
  kTypeStatic = 21,
  kTypeChoice = 22,
  kTypeBox = 23,
  kTypeSeparator = 24,
};

// Dialogs on (DIALOGON) and dialogs shown only (DIALOGSHOW): the settings block's fields 216
// and 218 of the loaded application. DIALOGOFF clears both.
bool dialogs_enabled();
bool dialogs_show_only();
void set_dialog_mode(bool on, bool show_only);

// Where a dialog is drawn and edited: the dialog record, and the variable its option buttons
// set when it was opened from a sub-dialog button of type 6 (0: each button's own).
struct DialogContext {
  MenuHandle dialog = kNoMenu;
  int option_variable = 0;
};

// Opens the dialog's window and draws it: the controls with their values, and in the viewing
// state message 400 centred on its second row from the bottom, in the editing state the
// buttons. Returns the window slot (0 when the window could not be opened: nothing drawn).
int dialog_show(const DialogContext& dialog, bool editing, MenuHandle highlighted = kNoMenu);
// Draws every control again (groups with their controls), the highlighted one lit.
void dialog_draw(const DialogContext& dialog, bool editing, MenuHandle highlighted);
void dialog_draw_control(MenuHandle record, bool editing, bool highlighted, const DialogContext& dialog);

// The save area. dialog_save_values notes the area's fill in the dialog's extra and appends
// the values of its visible controls (groups and the dialogs of sub-dialog buttons walked
// recursively); false, with nothing saved, when they do not fit the 512 bytes.
// dialog_restore_values copies them back in the same order; dialog_release_values (OK) only
// gives the room back. Both set the fill back to the dialog's extra.
// Watchers see each dialog opened for editing (after its values were saved) and closed again
// (after they were restored or released: OK, CANCEL, Esc, the end of the menu), with the
// dialog record; the print settings open and close the print dialog's destination so.
using DialogWatcher = void (*)(MenuHandle dialog, bool opened);
void add_dialog_watcher(DialogWatcher watcher);
int dialog_values_size(const DialogContext& dialog);
bool dialog_save_values(const DialogContext& dialog);
void dialog_restore_values(const DialogContext& dialog);
void dialog_release_values(const DialogContext& dialog);
int dialog_save_area_used();

// Puts the OK and CANCEL buttons in front of the controls unless the list already starts with
// a button; false when the records cannot be had.
bool dialog_add_buttons(MenuHandle dialog);

// Enter on a control: option buttons set the group's variable, check boxes toggle their bit,
// text, number and custom fields run their editors with the callback checks. Keys come from
// `keys`. The result: kDialogActOpen when a type 13 option button's child list is to be
// opened, kDialogActBreak when a break ended a field's edit (it was cancelled).
enum : int { kDialogActOpen = 1, kDialogActBreak = 2 };
int dialog_act(MenuHandle record, const DialogContext& dialog, KeyCode (*keys)());

// The record types that take the highlight in a dialog (0..19 but 4).
bool dialog_selectable(int type);
// The screen cells a control takes on its row: first column and count (0 when none).
void dialog_control_span(MenuHandle record, int* column, int* cells);
// The control of a list (groups looked into) whose cells hold the screen position; the group
// that holds it in *group (kNoMenu when it lies directly in the list).
MenuHandle dialog_control_at(MenuHandle head, int column, int row, MenuHandle* group);
// Whether a screen position lies inside the dialog's window.
bool dialog_contains(MenuHandle dialog, int column, int row);

// Whether a control of the dialog itself (its groups included, its sub-dialogs not) is bound
// to variable `number`.
bool dialog_uses_variable(MenuHandle dialog, int number);

// The variable a control stands for in its dialog (an option button of a type 6 sub-dialog:
// the button's).
int dialog_control_variable(MenuHandle record, const DialogContext& dialog);

// Callbacks: entries 1.. of the callback table (files/dialog_tables.h) bound to routines.
struct DialogCallbackCall {
  int operation = 0;             // 0 size of the value, 1 draw, 2 edit (custom) or check
  MenuHandle record = kNoMenu;   // the control, or the dialog for its OK callback
  bool highlighted = false;      // operation 1
  DialogContext dialog;          // where the control stands
  KeyCode (*keys)() = nullptr;   // operation 2: the key source
};
using DialogCallback = int (*)(const DialogCallbackCall& call);
bool register_dialog_callback(int number, DialogCallback callback);
// Runs callback `number`; *found false (result 1) when no routine is bound to it.
int run_dialog_callback(int number, const DialogCallbackCall& call, bool* found = nullptr);
// The routines of this layer: NotEmpty, IterationRange, PunctuationSample, CheckSettings.
void register_setting_callbacks();

void dialog_reset();

}  // namespace quire
