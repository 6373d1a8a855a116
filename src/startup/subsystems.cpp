#include "startup/subsystems.h"

#include "commands/format_commands.h"
#include "files/data_file.h"
#include "files/resource.h"
#include "files/resource_title.h"
#include "formula/cell_entry.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "output/graph_commands.h"
#include "screen/panel.h"
#include "screen/worksheet_view.h"
#include "startup/resident_commands.h"
#include "ui/menu_system.h"

namespace quire {

void install_subsystems() {
  register_resident_commands();
  formula_register_startup_hooks();
  resource_register_startup_hooks();
  set_title_text_formatter(format_panel_text);
  register_format_commands();
  register_data_file_subsystem();
  register_worksheet_view();
  recalc_register();
  register_menu_engine();
  register_cell_entry();
  register_graph_commands();
}

}  // namespace quire
