// The tie of a ledger file to a cloud document on this device: a random
// nonce kept both in the file (the setting "sync.bindingNonce.<document
// uid>") and in the keychain ("pv_sync.binding_nonce.<user uid>.<document
// uid>"). A copied or replaced file, another user, or a file bound before
// another one was bound to the same document does not match. The database
// must outlive the futures; they finish on the application's thread.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>

#include "core/error.h"

namespace pv {

class AppDatabase;
class SecureKeyValueStore;
class Sodium;
class TransactionContext;

inline constexpr const char* kBindingNonceItem = "pv_sync.binding_nonce";

class DocumentBindingMismatch : public Error {
 public:
  explicit DocumentBindingMismatch(const QString& documentUid);
  [[nodiscard]] const QString& documentUid() const noexcept { return documentUid_; }

 private:
  QString documentUid_;
};

class DocumentBinding {
 public:
  explicit DocumentBinding(std::shared_ptr<const SecureKeyValueStore> store);

  // A new nonce, written to the keychain and then to the file. A failure
  // between the two leaves a device side that no file matches: harmless,
  // the next mint replaces it.
  [[nodiscard]] QFuture<void> mint(std::shared_ptr<const Sodium> sodium, AppDatabase& database, const QString& userUid,
                                   const QString& documentUid) const;
  // The keychain half of a mint: a new nonce written to the device side,
  // given back for writeFileSide in the caller's transaction.
  [[nodiscard]] QFuture<QString> mintDeviceSide(const Sodium& sodium, const QString& userUid,
                                                const QString& documentUid) const;
  // Worker thread only, inside `tx`.
  static void writeFileSide(const AppDatabase& database, TransactionContext& tx, const QString& documentUid,
                            const QString& nonce);
  // Both halves present and equal.
  [[nodiscard]] QFuture<bool> matches(AppDatabase& database, const QString& userUid,
                                      const QString& documentUid) const;
  [[nodiscard]] QFuture<void> clearFileSide(AppDatabase& database, const QString& documentUid) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
};

}  // namespace pv
