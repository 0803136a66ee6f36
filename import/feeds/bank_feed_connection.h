// The direct bank feed's connection to the open document: the SimpleFIN
// access URL, kept in the keychain under kBankFeedSecretPrefix + the
// document's uid and never in the document. Built not connected, it loads
// the document's URL at once: from the keychain, else from the plain
// setting of earlier versions, which is moved into the keychain and then
// cleared so that no copy stays in the file. Opening another document builds
// it again, so that one document's credential never meets another's account
// map; what a load or call for the document before still brings is dropped.
// UI thread only; its futures finish there.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"

namespace pv {

class AppDatabase;
class BankFeedProvider;
class SecretStore;

inline const QString kBankFeedSecretPrefix = QStringLiteral("bankfeed.simplefin.");

struct BankFeedConnection {
  // A credential: never logged or shown.
  std::optional<QString> accessUrl;

  [[nodiscard]] bool connected() const noexcept { return accessUrl.has_value(); }
  friend bool operator==(const BankFeedConnection&, const BankFeedConnection&) = default;
};

class BankFeedConnectionController final : public Controller<BankFeedConnection> {
 public:
  BankFeedConnectionController();
  ~BankFeedConnectionController() override;

  BankFeedConnection build(Ref& ref) override;

  // Claims the token, stores the access URL in the document's keychain item
  // and then connects. A failure of the claim or the store fails the future
  // and changes nothing.
  QFuture<void> connect(const QString& setupToken);
  // Deletes the keychain item, clears the document's plain copy and its
  // account map, then disconnects. Nothing is sent to the bridge.
  QFuture<void> disconnect();

  // The load of this build has ended (tests wait on it).
  [[nodiscard]] bool loaded() const noexcept { return loaded_; }

 private:
  void load(std::uint64_t generation, AppDatabase* db);
  [[nodiscard]] bool current(std::uint64_t generation) const { return generation == generation_; }

  std::unique_ptr<QObject> anchor_;
  AppDatabase* db_ = nullptr;
  std::shared_ptr<SecretStore> store_;
  std::shared_ptr<const BankFeedProvider> provider_;
  std::uint64_t generation_ = 0;
  bool loaded_ = false;
};

extern const ControllerProvider<BankFeedConnectionController> bankFeedConnectionProvider;
// The feed's provider: SimpleFIN over HTTPS.
extern const ComputedProvider<std::shared_ptr<const BankFeedProvider>> bankFeedProviderProvider;

// Deletes the setting with SQLite's secure delete on, then checkpoints the
// write-ahead log into the file and truncates it, so that the old value
// stays neither in a free page nor in the log.
[[nodiscard]] QFuture<void> clearSettingSecurely(AppDatabase& db, const QString& key);

}  // namespace pv
