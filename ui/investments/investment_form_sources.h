// What the investment form reads besides the document: the symbol search it
// asks while the user types, the clock its typing pause runs on, and the
// mapping of the legacy edition's quote-source names to provider ids. Each
// is a state value, replaced in tests. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

class Clock;
struct ApiKeys;
struct SymbolMatch;

// Matches for a typed text across the market-data services; an empty list
// for every failure. The future finishes on the UI thread.
using SymbolSearchSource = std::function<QFuture<std::vector<SymbolMatch>>(const QString& text, const ApiKeys& keys)>;
// searchAcrossSources over the shared quote client, or over a client of its
// own for each search when there is none.
extern const ComputedProvider<SymbolSearchSource> symbolSearchSourceProvider;

// The clock of the portfolio's screens: the form's typing pause and the
// quote runs' pauses (the system clock, replaced in tests).
extern const ComputedProvider<std::shared_ptr<Clock>> portfolioClockProvider;

// A stored quote-source text as a provider id: the legacy edition's service
// names become ids; any other text is given back unchanged.
class LegacyQuoteSources {
 public:
  virtual ~LegacyQuoteSources() = default;
  [[nodiscard]] virtual QString providerIdFor(const QString& storedSource) const = 0;
};
extern const ComputedProvider<std::shared_ptr<const LegacyQuoteSources>> legacyQuoteSourcesProvider;

// The provider a form starts with: "yahoo" for a new investment (none
// stored); none (the empty text) for an empty stored text; else the mapped
// stored text when it names one of the ten providers, none otherwise.
[[nodiscard]] QString startingQuoteProvider(const std::optional<QString>& storedSource,
                                            const LegacyQuoteSources& legacy);

}  // namespace pv
