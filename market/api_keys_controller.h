// The market-data keys of the state graph. Built with every field empty, it
// loads the keys for the open document at once and without waiting: each
// field from the keychain, else from the older document setting of the same
// key. A key found only in the document is copied into the keychain, and the
// document's copy cleared once that write has succeeded. Opening another
// document builds it again; a load or store of the document before is then
// dropped. UI thread only; the keychain works on its own thread.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <set>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"
#include "market/api_keys.h"

namespace pv {

class AppDatabase;
class SecretStore;

class ApiKeysController final : public Controller<ApiKeys> {
 public:
  ApiKeysController();
  ~ApiKeysController() override;

  ApiKeys build(Ref& ref) override;

  // The state takes the text at once. Then a non-empty text is written to
  // the field's keychain item and an empty one deletes it; once that has
  // succeeded the document's copy of the key is cleared. The future fails
  // with SecretStoreError (or the settings write's error) when the keychain
  // refused, leaving the document's copy and the new text in the state. It
  // finishes on the UI thread.
  QFuture<void> set(ApiKeyField field, const QString& text);
  QFuture<void> setFinnhub(const QString& text) { return set(ApiKeyField::finnhub, text); }
  QFuture<void> setAlphaVantage(const QString& text) { return set(ApiKeyField::alphaVantage, text); }
  QFuture<void> setTwelveData(const QString& text) { return set(ApiKeyField::twelveData, text); }
  QFuture<void> setFmp(const QString& text) { return set(ApiKeyField::fmp, text); }
  QFuture<void> setAlpacaKeyId(const QString& text) { return set(ApiKeyField::alpacaKeyId, text); }
  QFuture<void> setAlpacaSecret(const QString& text) { return set(ApiKeyField::alpacaSecret, text); }
  QFuture<void> setPolygon(const QString& text) { return set(ApiKeyField::polygon, text); }
  QFuture<void> setEodhd(const QString& text) { return set(ApiKeyField::eodhd, text); }
  QFuture<void> setTiingo(const QString& text) { return set(ApiKeyField::tiingo, text); }
  QFuture<void> setMarketstack(const QString& text) { return set(ApiKeyField::marketstack, text); }

 private:
  struct Load;
  void readField(std::shared_ptr<Load> load, std::size_t index);
  void finish(const std::shared_ptr<Load>& load);
  void moveIntoKeychain(AppDatabase* db, std::uint64_t generation, ApiKeyField field, const QString& text);
  [[nodiscard]] bool current(std::uint64_t generation) const { return generation == generation_; }

  std::unique_ptr<QObject> anchor_;
  std::shared_ptr<SecretStore> store_;
  AppDatabase* db_ = nullptr;
  std::uint64_t generation_ = 0;
  // Fields the user set since the build: a load leaves them alone.
  std::set<ApiKeyField> chosen_;
};

extern const ControllerProvider<ApiKeysController> apiKeysProvider;

}  // namespace pv
