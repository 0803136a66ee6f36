#include "cloud/keys/services/pairing_resume_store.h"

#include <nlohmann/json.hpp>

#include "cloud/keys/stores/secure_key_value_store.h"
#include "core/json_text.h"

namespace pv {

QString encodePairingDocuments(const QList<StoredApprovalDocument>& documents) {
  OrderedJson list = OrderedJson::array();
  for (const StoredApprovalDocument& document : documents) {
    list.push_back({{"documentUid", document.documentUid.toStdString()}, {"dekVersion", document.dekVersion}});
  }
  OrderedJson object;
  object["documents"] = std::move(list);
  return QString::fromStdString(dumpJson(object));
}

PairingResumeStore::PairingResumeStore(std::shared_ptr<const SecureKeyValueStore> store)
    : store_(std::move(store)), memory_(std::make_shared<std::map<QString, QString>>()) {}

QString PairingResumeStore::itemName(const QString& userUid, const QString& targetDeviceId) {
  return QString::fromLatin1(kPairingChosenDocumentsItem) + QLatin1Char('.') + userUid + QLatin1Char('.') +
         targetDeviceId;
}

QFuture<void> PairingResumeStore::put(const QString& name, const QString& value) const {
  if (store_) return store_->write(name, value);
  (*memory_)[name] = value;
  return QtFuture::makeReadyFuture();
}

QFuture<void> PairingResumeStore::write(const QString& userUid, const QString& targetDeviceId,
                                        const QList<StoredApprovalDocument>& documents) const {
  return put(itemName(userUid, targetDeviceId), encodePairingDocuments(documents));
}

QFuture<void> PairingResumeStore::clear(const QString& userUid, const QString& targetDeviceId) const {
  return put(itemName(userUid, targetDeviceId), QString());
}

}  // namespace pv
