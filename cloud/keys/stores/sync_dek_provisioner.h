// The DEK versions of one document of one signed-in user, each kept in the
// keychain sealed to this device's own box key: it stores, finds and opens
// them and never mints one. Items are "<prefix>.<user uid>.<document uid>",
// with ".<version>" after the two per-version items of every version but 1;
// an index lists the versions held, in the order first stored, and is
// rebuilt from version 1's items when missing. Index changes run in the
// user's queue. Holds no key between calls; the device's secret key is
// wiped on every path. A DEK is handed out shared and wiped when its last
// holder lets go. Futures finish on the application's thread.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "core/crypto/secret_bytes.h"
#include "core/error.h"

namespace pv {

class DeviceKeyStore;
class SecureKeyValueStore;
class Sodium;

inline constexpr const char* kWrappedDekFormatItem = "pv_sync.wrapped_dek.v";
inline constexpr const char* kWrappedDekSealedItem = "pv_sync.wrapped_dek.sealed";
inline constexpr const char* kDekVersionsItem = "pv_sync.dek_versions";
inline constexpr const char* kDekRefusedItem = "pv_sync.dek_refused";

// Null for absent.
using SharedDek = std::shared_ptr<const SecretBytes>;

class NoDocumentKeyHeldError : public Error {
 public:
  explicit NoDocumentKeyHeldError(const QString& documentUid);
};

// The index item's text: decimal versions joined by ",". Throws Error for
// any other text; an empty text is the empty set.
[[nodiscard]] std::set<std::int64_t> parseDekVersionIndex(const QString& text);

class SyncDekProvisioner {
 public:
  // The device key store defaults to one over `store`.
  SyncDekProvisioner(QString userUid, QString documentUid, std::shared_ptr<const Sodium> sodium,
                     std::shared_ptr<const SecureKeyValueStore> store,
                     std::shared_ptr<const DeviceKeyStore> deviceKeyStore = {});

  [[nodiscard]] QFuture<std::set<std::int64_t>> heldDekVersions() const;
  // The highest held version; 1 when none is held.
  [[nodiscard]] QFuture<std::int64_t> currentDekVersion() const;
  // Null when no wrap is held for the version; fails with StateError when
  // the held wrap does not open.
  [[nodiscard]] QFuture<SharedDek> dekForVersion(std::int64_t version) const;
  [[nodiscard]] QFuture<SharedDek> peekDek() const;
  // Fails with NoDocumentKeyHeldError, or StateError when recovery refused
  // the document, when no wrap is held.
  [[nodiscard]] QFuture<SharedDek> ensureDek() const;
  // The caller keeps and wipes its DEK.
  [[nodiscard]] QFuture<void> adoptDek(const SecretBytes& dek, std::int64_t version) const;
  [[nodiscard]] QFuture<bool> isRefused() const;
  [[nodiscard]] QFuture<void> markRefused() const;

 private:
  [[nodiscard]] QString item(const char* prefix) const;
  [[nodiscard]] QString versionItem(const char* prefix, std::int64_t version) const;
  [[nodiscard]] QFuture<SharedDek> open(std::int64_t version, bool failWhenAbsent) const;

  QString userUid_;
  QString documentUid_;
  std::shared_ptr<const Sodium> sodium_;
  std::shared_ptr<const SecureKeyValueStore> store_;
  std::shared_ptr<const DeviceKeyStore> devices_;
};

}  // namespace pv
