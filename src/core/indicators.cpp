// The status indicators (see indicators.h).
#include "core/indicators.h"

namespace quire {
namespace {
PanelIndicators g_indicators;  // what the status line shows
}

PanelIndicators& panel_indicators() { return g_indicators; }
void indicators_reset() { g_indicators = PanelIndicators{}; }

}  // namespace quire
