#include "core/amount_ambiguity.h"

namespace pv {

QString AmountAmbiguity::message() const {
  return typed + QStringLiteral(" can be read two ways. Type ") + decimalReading + QStringLiteral(" or ") +
         wholeReading + u'.';
}

QMap<QString, QString> AmountAmbiguity::args() const {
  return {{QStringLiteral("typed"), typed},
          {QStringLiteral("decimalReading"), decimalReading},
          {QStringLiteral("wholeReading"), wholeReading}};
}

}  // namespace pv
