// What a market-data service answers: a quote of one symbol, and a match of
// a symbol search. Immutable values.
#pragma once

#include <QString>

#include "core/decimal.h"

namespace pv {

// The price exactly as the service quotes it: no currency, no scaling.
struct Quote {
  explicit Quote(Decimal givenPrice, Decimal givenChange = {}, Decimal givenOpen = {})
      : price(std::move(givenPrice)), change(std::move(givenChange)), open(std::move(givenOpen)) {}
  Decimal price;
  Decimal change;  // since the previous close; zero when not given
  Decimal open;    // the day's opening price; zero when not given
  friend bool operator==(const Quote&, const Quote&) = default;
};

struct SymbolMatch {
  QString symbol;
  QString name;
  QString exchange;
  QString type;
  QString source;  // the id of the provider that found it; empty from a service's own search

  [[nodiscard]] SymbolMatch withSource(const QString& id) const {
    SymbolMatch copy = *this;
    copy.source = id;
    return copy;
  }
  friend bool operator==(const SymbolMatch&, const SymbolMatch&) = default;
};

}  // namespace pv
