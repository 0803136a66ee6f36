#include "ui/investments/investment_form_sources.h"

#include <QNetworkAccessManager>

#include <utility>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "investments/legacy_quote_sources.h"
#include "market/api_keys.h"
#include "market/market_data_client.h"
#include "market/quote.h"
#include "market/quote_client_state.h"
#include "market/quote_providers.h"
#include "network/network_thread.h"

namespace pv {
namespace {

class BrackelQuoteSources final : public LegacyQuoteSources {
 public:
  [[nodiscard]] QString providerIdFor(const QString& storedSource) const override {
    return quoteProviderForBrackelSource(storedSource);
  }
};

// A client for one search: its network manager goes once the answer is in.
QFuture<std::vector<SymbolMatch>> searchWithOwnClient(const std::shared_ptr<Clock>& clock, const QString& text,
                                                      const ApiKeys& keys) {
  auto* network = newNetworkThreadManager();
  auto client = std::make_shared<MarketDataClient>(*network, *clock);
  QFuture<std::vector<SymbolMatch>> answer = searchAcrossSources(text, keys, *client);
  whenFinished(answer, [network, client, clock](const QFuture<std::vector<SymbolMatch>>&) {
    network->deleteLater();
  });
  return answer;
}

}  // namespace

const ComputedProvider<SymbolSearchSource> symbolSearchSourceProvider(
    QStringLiteral("symbolSearchSourceProvider"), [](Ref& ref) -> SymbolSearchSource {
      const std::shared_ptr<MarketDataClient> shared = ref.watch(quoteHttpClientProvider);
      if (shared != nullptr) {
        return [shared](const QString& text, const ApiKeys& keys) { return searchAcrossSources(text, keys, *shared); };
      }
      auto clock = std::make_shared<SystemClock>();
      return [clock](const QString& text, const ApiKeys& keys) { return searchWithOwnClient(clock, text, keys); };
    });

const ComputedProvider<std::shared_ptr<Clock>> portfolioClockProvider(
    QStringLiteral("portfolioClockProvider"),
    [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const ComputedProvider<std::shared_ptr<const LegacyQuoteSources>> legacyQuoteSourcesProvider(
    QStringLiteral("legacyQuoteSourcesProvider"),
    [](Ref&) -> std::shared_ptr<const LegacyQuoteSources> { return std::make_shared<BrackelQuoteSources>(); });

QString startingQuoteProvider(const std::optional<QString>& storedSource, const LegacyQuoteSources& legacy) {
  if (!storedSource) return QStringLiteral("yahoo");
  if (storedSource->isEmpty()) return QString();
  const QString mapped = legacy.providerIdFor(*storedSource);
  return quoteProviderById(mapped) != nullptr ? mapped : QString();
}

}  // namespace pv
