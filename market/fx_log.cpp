#include "market/fx_log.h"

namespace pv {
Q_LOGGING_CATEGORY(lcFx, "pv.market.fx")
}
