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

  // A new nonce, written to the file and then to the keychain.
  [[nodiscard]] QFuture<void> mint(std::shared_ptr<const Sodium> sodium, AppDatabase& database, const QString& userUid,
                                   const QString& documentUid) const;
  // Both halves present and equal.
  [[nodiscard]] QFuture<bool> matches(AppDatabase& database, const QString& userUid,
                                      const QString& documentUid) const;
  [[nodiscard]] QFuture<void> clearFileSide(AppDatabase& database, const QString& documentUid) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
};

}  // namespace pv
