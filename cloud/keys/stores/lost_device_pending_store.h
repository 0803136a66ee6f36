// The lost devices whose removal a user started and that did not finish,
// to be resumed after the next sign-in: one keychain item per user,
// "pv_sync.lost_device_removal_pending.<user uid>", holding a JSON array of
// device ids; an empty list is stored as the empty text. What other
// programs may have written there never fails a read: anything but an
// array of texts reads as empty. Keychain failures pass on. The list is
// read, changed and written back without a lock. Futures finish on the
// application's thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <memory>

namespace pv {

class SecureKeyValueStore;

inline constexpr const char* kLostDevicePendingItem = "pv_sync.lost_device_removal_pending";

// The stored text read back: the ids in order, or empty for anything but a
// JSON array of texts. Never throws.
[[nodiscard]] QStringList decodeLostDevicePendingList(const QString& text);
// The empty text for an empty list.
[[nodiscard]] QString encodeLostDevicePendingList(const QStringList& deviceIds);

class LostDevicePendingStore {
 public:
  explicit LostDevicePendingStore(std::shared_ptr<const SecureKeyValueStore> store);

  [[nodiscard]] static QString itemName(const QString& userUid);

  [[nodiscard]] QFuture<QStringList> read(const QString& userUid) const;
  // Appends the id unless it is already listed.
  [[nodiscard]] QFuture<void> add(const QString& userUid, const QString& deviceId) const;
  // Removes the first equal id.
  [[nodiscard]] QFuture<void> remove(const QString& userUid, const QString& deviceId) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
};

}  // namespace pv
