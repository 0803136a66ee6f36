// The documents chosen for a pairing, one keychain item per user and
// target device: "pv_pairing.chosen_documents.<user uid>.<device id>"
// holding {"documents": [{"documentUid", "dekVersion"}]}. Clearing writes
// the empty text (the item stays). Without a keychain store the items live
// in memory, shared by the copies of the store. Futures finish on the
// application's thread.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

namespace pv {

class SecureKeyValueStore;

inline constexpr const char* kPairingChosenDocumentsItem = "pv_pairing.chosen_documents";

struct StoredApprovalDocument {
  QString documentUid;
  std::int64_t dekVersion = 0;
  friend bool operator==(const StoredApprovalDocument&, const StoredApprovalDocument&) = default;
};

[[nodiscard]] QString encodePairingDocuments(const QList<StoredApprovalDocument>& documents);

class PairingResumeStore {
 public:
  explicit PairingResumeStore(std::shared_ptr<const SecureKeyValueStore> store = {});

  [[nodiscard]] static QString itemName(const QString& userUid, const QString& targetDeviceId);

  [[nodiscard]] QFuture<void> write(const QString& userUid, const QString& targetDeviceId,
                                    const QList<StoredApprovalDocument>& documents) const;
  [[nodiscard]] QFuture<void> clear(const QString& userUid, const QString& targetDeviceId) const;

 private:
  [[nodiscard]] QFuture<void> put(const QString& name, const QString& value) const;

  std::shared_ptr<const SecureKeyValueStore> store_;
  std::shared_ptr<std::map<QString, QString>> memory_;
};

}  // namespace pv
