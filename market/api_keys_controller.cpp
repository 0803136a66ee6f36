#include "market/api_keys_controller.h"

#include <utility>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "keychain/secret_store.h"
#include "keychain/secret_store_provider.h"

namespace pv {

// One load of the keys for one document, read field by field.
struct ApiKeysController::Load {
  std::uint64_t generation = 0;
  AppDatabase* db = nullptr;
  ApiKeys keys;
  // Keys found only in the document: copied into the keychain once loaded.
  std::vector<std::pair<ApiKeyField, QString>> toMove;
  // Fields whose document copy equals the keychain's: a clear-text copy
  // left behind, cleared once loaded.
  std::vector<ApiKeyField> staleCopies;
};

ApiKeysController::ApiKeysController() : anchor_(std::make_unique<QObject>()) {}

ApiKeysController::~ApiKeysController() = default;

ApiKeys ApiKeysController::build(Ref& ref) {
  db_ = ref.watch(databaseProvider);
  store_ = ref.watch(secretStoreProvider);
  ++generation_;  // drops the loads and stores of the document before
  chosen_.clear();
  if (db_ != nullptr && store_ != nullptr) {
    auto load = std::make_shared<Load>();
    load->generation = generation_;
    load->db = db_;
    readField(std::move(load), 0);
  }
  return {};
}

void ApiKeysController::readField(std::shared_ptr<Load> load, std::size_t index) {
  if (!current(load->generation)) return;
  if (index == kApiKeyFields.size()) {
    finish(load);
    return;
  }
  const ApiKeyField field = kApiKeyFields[index];
  const QString name = apiKeyItemName(field);
  whenFinished(anchor_.get(), store_->read(name), [this, load, index, field, name](const auto& read) {
    if (!current(load->generation)) return;
    // A keychain that cannot be read (locked, no Secret Service) ends the
    // load: the keys stay empty until the next build.
    if (!holdsValue(read)) return;
    const std::optional<QString> kept = read.result();
    if (kept.has_value() && !kept->isEmpty()) {
      load->keys = load->keys.copyWith(field, *kept);
      whenFinished(anchor_.get(), load->db->getSetting(name),
                   [this, load, index, field, secret = *kept](const auto& setting) {
                     if (!current(load->generation)) return;
                     if (holdsValue(setting) && setting.result() == secret) load->staleCopies.push_back(field);
                     readField(load, index + 1);
                   });
      return;
    }
    whenFinished(anchor_.get(), load->db->getSetting(name), [this, load, index, field](const auto& setting) {
      if (!current(load->generation) || !holdsValue(setting)) return;
      const std::optional<QString> stored = setting.result();
      if (stored.has_value() && !stored->isEmpty()) {
        load->keys = load->keys.copyWith(field, *stored);
        load->toMove.emplace_back(field, *stored);
      }
      readField(load, index + 1);
    });
  });
}

void ApiKeysController::finish(const std::shared_ptr<Load>& load) {
  // What the user set while the load ran is newer than what it read.
  ApiKeys next = load->keys;
  for (const ApiKeyField field : chosen_) next = next.copyWith(field, state().get(field));
  setState(std::move(next));
  for (const ApiKeyField field : load->staleCopies) {
    if (!chosen_.contains(field)) (void)load->db->clearSetting(apiKeyItemName(field));
  }
  for (const auto& [field, text] : load->toMove) {
    if (!chosen_.contains(field)) moveIntoKeychain(load->db, load->generation, field, text);
  }
}

void ApiKeysController::moveIntoKeychain(AppDatabase* db, std::uint64_t generation, ApiKeyField field,
                                         const QString& text) {
  const QString name = apiKeyItemName(field);
  // The document keeps its copy until the keychain holds the key.
  whenFinished(anchor_.get(), store_->write(name, text), [this, db, generation, field, name](const QFuture<void>& done) {
    if (!current(generation) || chosen_.contains(field) || !holdsValue(done)) return;
    (void)db->clearSetting(name);
  });
}

QFuture<void> ApiKeysController::set(ApiKeyField field, const QString& text) {
  chosen_.insert(field);
  setState(state().copyWith(field, text));
  const QString name = apiKeyItemName(field);
  QFuture<void> stored = text.isEmpty() ? store_->remove(name) : store_->write(name, text);
  return continueOn(anchor_.get(), std::move(stored),
                    [this, generation = generation_, db = db_, name](const QFuture<void>& done) -> QFuture<void> {
                      if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
                      // Another document's copy is its own load's business.
                      if (db == nullptr || !current(generation)) return QtFuture::makeReadyFuture();
                      return db->clearSetting(name);
                    });
}

const ControllerProvider<ApiKeysController> apiKeysProvider(QStringLiteral("apiKeysProvider"),
                                                            [] { return std::make_unique<ApiKeysController>(); });

}  // namespace pv
