#include "split/model/transfer.h"

namespace pv {

QString Transfer::toString() const { return from + QChar(0x2192) + to + QLatin1Char(':') + amount.toString(); }

}  // namespace pv
