#include "startup/subsystems.h"

#include "files/resource.h"
#include "formula/evaluator.h"
#include "startup/resident_commands.h"

namespace quire {

void install_subsystems() {
  register_resident_commands();
  formula_register_startup_hooks();
  resource_register_startup_hooks();
}

}  // namespace quire
