// The two records of device removal that are read back from the keychain,
// which any program of the user can write: an owner-device removal's
// progress (strict: RemovalRecordFormatError or a state that writes back to
// the same text) and the pending lost-device list (tolerant: never throws,
// and a list read back writes back to a text that reads the same). Byte 0
// picks the reader (even: progress, odd: list); the rest is the stored
// text. fuzz_support.h's header is not used.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

#include "cloud/keys/stores/lost_device_pending_store.h"
#include "cloud/keys/stores/owner_device_removal_key_store.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pv::fuzz::guarded([&] {
    if (size == 0) return;
    const QString text =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
    if (data[0] % 2 == 0) {
      try {
        const pv::OwnerDeviceRemovalState state = pv::decodeOwnerDeviceRemovalState(text);
        const QString written = QString::fromStdString(pv::dumpJson(state.toJson()));
        pv::fuzz::check(pv::decodeOwnerDeviceRemovalState(written) == state, "progress writes back to itself");
      } catch (const pv::RemovalRecordFormatError&) {
        // refused as the reader says
      }
      return;
    }
    const QStringList ids = pv::decodeLostDevicePendingList(text);
    pv::fuzz::check(pv::decodeLostDevicePendingList(pv::encodeLostDevicePendingList(ids)) == ids,
                    "pending list writes back to itself");
  });
  return 0;
}
