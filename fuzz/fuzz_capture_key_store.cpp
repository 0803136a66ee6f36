// The capture partition items that are read back from the keychain, which
// any program of the user can write: the pending rotation marker (strict:
// CapturePartitionKeyStoreFormatError, or a marker that writes to a text
// reading back the same, "macVersion" 3), a version's grantee list
// (tolerant: none, or a list that writes back to itself) and the known
// partition ids (strict, and writing back to itself). Byte 0 picks the
// reader by its value modulo 3; the rest is the stored text. fuzz_support.h's
// header is not used.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

#include "cloud/blobs/capture_partition_key_store.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pv::fuzz::guarded([&] {
    if (size == 0) return;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
      case 0: {
        pv::PendingCaptureRotation marker;
        try {
          marker = pv::decodePendingCaptureRotation(text);
        } catch (const pv::CapturePartitionKeyStoreFormatError&) {
          return;  // refused as the reader says
        }
        const pv::PendingCaptureRotation again =
            pv::decodePendingCaptureRotation(pv::encodePendingCaptureRotation(marker));
        pv::fuzz::check(again.macVersion == pv::kPendingCaptureRotationMacVersion, "written with macVersion 3");
        marker.macVersion = pv::kPendingCaptureRotationMacVersion;
        pv::fuzz::check(again.sameAs(marker), "a marker writes back to itself");
        (void)marker.isOldShapeDeviceRevoke();
        (void)marker.isOldShapeReissuedGrantsMap();
        return;
      }
      case 1: {
        const std::optional<QList<pv::SpkEscrowGrantee>> list = pv::decodeCaptureGranteeList(text);
        if (!list) return;
        const std::string written = pv::dumpJson(pv::captureGranteeListJson(*list));
        pv::fuzz::check(pv::decodeCaptureGranteeList(written) == list, "a grantee list writes back to itself");
        return;
      }
      default: {
        QStringList ids;
        try {
          ids = pv::decodeKnownPartitionIds(text);
        } catch (const pv::CapturePartitionKeyStoreFormatError&) {
          return;
        }
        pv::OrderedJson list = pv::OrderedJson::array();
        for (const QString& id : ids) list.push_back(id.toStdString());
        pv::fuzz::check(pv::decodeKnownPartitionIds(pv::dumpJson(list)) == ids, "known ids write back to themselves");
      }
    }
  });
  return 0;
}
