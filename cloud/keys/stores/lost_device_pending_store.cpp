#include "cloud/keys/stores/lost_device_pending_store.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include "cloud/keys/codec/json_reader.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "core/future_watch.h"
#include "core/json_text.h"

namespace pv {
namespace {

QObject* app() { return QCoreApplication::instance(); }

}  // namespace

QStringList decodeLostDevicePendingList(const QString& text) {
  if (text.isEmpty()) return {};
  OrderedJson json;
  try {
    json = parseJsonWithin(text.toStdString());
  } catch (const JsonFormatError&) {
    return {};
  }
  if (!json.is_array()) return {};
  QStringList ids;
  for (const OrderedJson& item : json) {
    if (!item.is_string()) return {};
    ids.append(QString::fromStdString(item.get<std::string>()));
  }
  return ids;
}

QString encodeLostDevicePendingList(const QStringList& deviceIds) {
  if (deviceIds.isEmpty()) return {};
  OrderedJson list = OrderedJson::array();
  for (const QString& id : deviceIds) list.push_back(id.toStdString());
  return QString::fromStdString(dumpJson(list));
}

LostDevicePendingStore::LostDevicePendingStore(std::shared_ptr<const SecureKeyValueStore> store)
    : store_(std::move(store)) {}

QString LostDevicePendingStore::itemName(const QString& userUid) {
  return QString::fromLatin1(kLostDevicePendingItem) + QLatin1Char('.') + userUid;
}

QFuture<QStringList> LostDevicePendingStore::read(const QString& userUid) const {
  return thenOn(app(), store_->read(itemName(userUid)),
                [](const std::optional<QString>& text) { return decodeLostDevicePendingList(text.value_or(QString())); });
}

QFuture<void> LostDevicePendingStore::add(const QString& userUid, const QString& deviceId) const {
  const std::shared_ptr<const SecureKeyValueStore> store = store_;
  return thenOn(app(), read(userUid), [store, userUid, deviceId](QStringList ids) {
    if (!ids.contains(deviceId)) ids.append(deviceId);
    return store->write(itemName(userUid), encodeLostDevicePendingList(ids));
  });
}

QFuture<void> LostDevicePendingStore::remove(const QString& userUid, const QString& deviceId) const {
  const std::shared_ptr<const SecureKeyValueStore> store = store_;
  return thenOn(app(), read(userUid), [store, userUid, deviceId](QStringList ids) {
    ids.removeOne(deviceId);
    return store->write(itemName(userUid), encodeLostDevicePendingList(ids));
  });
}

}  // namespace pv
