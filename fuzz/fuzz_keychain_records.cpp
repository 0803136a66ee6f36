// The JSON and text records that the cloud key stores read back from the
// keychain, which any program of the user can write: the trusted-device
// registry's four maps, the DEK version index, the minted account key and
// the document locations. The strict readers throw nothing but Error; the
// tolerant ones (box keys, origins) and the minted-key reader never throw.
// What reads back is well formed: DEK versions above 0, a minted key of 32
// bytes at a version above 0, a location that writes back to itself. Byte 0
// picks the reader (mod 7); the rest is the stored text. fuzz_support.h's
// header is not used.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/document_location_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "core/error.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

template <class Read>
void strictly(Read read) {
  try {
    read();
  } catch (const pv::Error&) {
    // refused as the reader says
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pv::fuzz::guarded([&] {
    if (size == 0) return;
    const QString text =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
    switch (data[0] % 7) {
      case 0:
        strictly([&] { (void)pv::decodeTrustedKeys(text); });
        break;
      case 1:
        strictly([&] {
          for (const pv::RevokedDevice& each : pv::decodeTombstones(text)) {
            check(!each.signKeyFingerprint.isNull(), "tombstone fingerprint");
          }
        });
        break;
      case 2:
        (void)pv::decodeTrustedBoxKeys(text);
        break;
      case 3:
        for (const auto& [device, origin] : pv::decodeTrustOrigins(text)) {
          check(pv::trustOriginNamed(pv::trustOriginName(origin.origin)) == origin.origin, "origin names itself");
        }
        break;
      case 4:
        strictly([&] {
          for (const std::int64_t version : pv::parseDekVersionIndex(text)) check(version > 0, "DEK version above 0");
        });
        break;
      case 5: {
        const std::optional<pv::MintedAccountKey> minted = pv::parseMintedAccountKey(text);
        if (minted) check(minted->keyVersion > 0 && minted->publicKey.size() == 32, "minted key form");
        break;
      }
      default:
        strictly([&] {
          for (const auto& [uid, location] : pv::decodeDocumentLocations(text)) {
            check(pv::DocumentLocation::fromJson(location.toJson()) == location, "location writes back to itself");
          }
        });
        break;
    }
  });
  return 0;
}
