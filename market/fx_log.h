// The logging category of the exchange-rate download and its updater,
// "pv.market.fx": failures of downloads and updates, currencies put on
// back-off. No line holds a key or a request's address.
#pragma once

#include <QLoggingCategory>

namespace pv {
Q_DECLARE_LOGGING_CATEGORY(lcFx)
}
