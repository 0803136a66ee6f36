// What the capture device list shows for a document's capture partition:
// the verified grantee list joined with the cloud's grant entries, and the
// texts that name capture devices. A device is its grantee uid with the
// capture device id derived from its public key, never the id an entry
// stores. Names from other devices are wrapped in directional isolates
// before they enter a sentence. Pure; any thread.
#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

#include "cloud/blobs/capture_partition_genesis.h"
#include "cloud/keys/transports/spk_grant_transport.h"

namespace pv {

class Sodium;

struct ListedCapturer {
  SpkEscrowGrantee grantee;
  QString captureDeviceId;
  QString keyWords;
  std::optional<SpkGrantEntry> liveGrant;
  // It has grant entries and every one is revoked.
  bool revoked = false;
  friend bool operator==(const ListedCapturer&, const ListedCapturer&) = default;
};

// A live capture grant whose device is not on the verified list.
struct UnlistedCapturer {
  SpkGrantEntry entry;
  QString captureDeviceId;
  friend bool operator==(const UnlistedCapturer&, const UnlistedCapturer&) = default;
};

struct CapturerCardListed {
  QList<ListedCapturer> listed;      // in the verified list's order
  QList<UnlistedCapturer> unlisted;  // in the grant entries' order
};
struct CapturerCardDiagnosed {
  CapturePartitionDiagnosis diagnosis;
};
struct CapturerCardUnavailable {
  CapturePartitionStartResult result;
};
struct CapturerCardUncheckable {};
using CapturerCard =
    std::variant<CapturerCardListed, CapturerCardDiagnosed, CapturerCardUnavailable, CapturerCardUncheckable>;

[[nodiscard]] CapturerCard buildCapturerCard(const CapturerListRead& read, const QList<SpkGrantEntry>& grants,
                                             const Sodium& sodium);

// The first four words of the key's capturer fingerprint, or all when fewer.
[[nodiscard]] QString capturerKeyWords(const Sodium& sodium, QByteArrayView devicePubKey);

// U+2068, the name, U+2069.
[[nodiscard]] QString isolateName(const QString& name);
[[nodiscard]] QString nameStepWordsLine(const QString& words);
[[nodiscard]] QString nameStepBodyWithSuggestion(const QString& suggested);
[[nodiscard]] QString nameStepTakenRefusal(const QString& chosen);
[[nodiscard]] QString capturerRowAccountLine(const QString& account);
[[nodiscard]] QString capturerRowWordsLine(const QString& words);

}  // namespace pv
