// A typed amount that reads two ways (1.234 where "," is the decimal mark:
// 1,234 or 1234). A plain value; safe to share.
#pragma once

#include <QMap>
#include <QString>

namespace pv {

struct AmountAmbiguity {
  QString typed;           // the trimmed text as typed
  QString decimalReading;  // its first suspect mark written as the decimal mark
  QString wholeReading;    // that mark removed

  // "1.234 can be read two ways. Type 1,234 or 1234."
  [[nodiscard]] QString message() const;
  // "typed", "decimalReading" and "wholeReading", for callers that word the
  // message themselves.
  [[nodiscard]] QMap<QString, QString> args() const;

  friend bool operator==(const AmountAmbiguity&, const AmountAmbiguity&) = default;
};

}  // namespace pv
