// The key documents of the cloud store as it gives them: the input, a JSON
// object of typed values, read as a document's fields by every reader of
// the escrow, anchor, lane, join, partition and owner-device transports.
// The strict readers fail only with CloudDocumentShapeError (an escrow's
// grantee also with SpkGranteeFormatError); the lenient ones never fail; a
// recovery blob is kept only under the id of its key version; what decodes
// reads the same again, and an anchor beacon or a partition key escrow
// writes a map that reads back equal. The whole input is the JSON text; the
// first byte also picks the document id (the byte's value in decimal, or,
// when it is even, the document's own integer keyVersion in decimal).
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/capture_partition_transport.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/keys/transports/join_invite_transport.h"
#include "cloud/keys/transports/owner_devices_transport.h"
#include "cloud/keys/transports/recovery_anchor_transport.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

// The reader's value, none when it refused the document as it may.
template <class Decode>
auto decoded(Decode&& decode) -> std::optional<decltype(decode())> {
  try {
    return decode();
  } catch (const pv::CloudDocumentShapeError&) {
    return std::nullopt;
  }
}

template <class Decode>
void readsTheSameAgain(Decode&& decode, const char* what, const QString& shown) {
  if (const auto first = decoded(decode)) check(decode() == *first, what, shown);
}

void checkEscrowDocuments(const pv::FirestoreFields& fields, const QString& id, const QString& shown) {
  namespace wire = pv::account_escrow_wire;
  if (const auto blob = wire::recoveryBlobFromMap(fields, id)) {
    check(QString::number(blob->blob.keyVersion) == id, "a recovery blob kept under another id", shown);
    check(wire::recoveryBlobFromMap(fields, id) == blob, "a recovery blob that reads differently again", shown);
  }
  readsTheSameAgain([&] { return wire::wrappedPrivkeyFromMap(fields); }, "a wrapped key that reads differently",
                    shown);
  readsTheSameAgain([&] { return wire::escrowPublicKeyFromMap(fields); },
                    "an escrow public key that reads differently", shown);
  const pv::AccountDekEscrowWire dek = wire::dekEscrowFromMap(fields);
  check(wire::dekEscrowFromMap(fields) == dek, "a DEK escrow that reads differently again", shown);
}

void checkAnchor(const pv::FirestoreFields& fields, const QString& shown) {
  const auto beacon = decoded([&] { return pv::recoveryAnchorFromMap(fields); });
  if (!beacon) return;
  check(pv::recoveryAnchorFromMap(pv::anchorBeaconToMap(*beacon)) == *beacon, "a beacon that does not read back",
        shown);
}

void checkPartition(const pv::FirestoreFields& fields, const QString& shown) {
  readsTheSameAgain([&] { return pv::capturePartitionRecordFromMap(fields); },
                    "a partition record that reads differently", shown);
  std::optional<pv::SpkEscrowWire> escrow;
  try {
    escrow = decoded([&] { return pv::spkEscrowFromMap(fields); });
  } catch (const pv::SpkGranteeFormatError&) {
    return;
  }
  if (!escrow) return;
  check(pv::spkEscrowFromMap(pv::spkEscrowToMap(*escrow)) == *escrow, "an escrow that does not read back", shown);
}

void checkCaptureDocuments(const pv::FirestoreFields& fields, const QString& id, const QString& shown) {
  readsTheSameAgain([&] { return pv::documentDekLaneFromMap(fields); }, "a lane that reads differently", shown);
  if (const auto request = decoded([&] { return pv::joinRequestFromMap(fields, id); })) {
    check(request->requestId == id, "a join request under another id", shown);
    check(request->deviceName != QString() && request->email != QString(), "an empty name or e-mail kept", shown);
  }
  readsTheSameAgain([&] { return pv::ownerDeviceMarkerFromMap(fields); }, "a marker that reads differently", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] {
    const pv::OrderedJson json = pv::parseOrderedJson(std::string_view(bytes.constData(), size));
    if (json.is_discarded()) return;
    const pv::FirestoreFields fields = pv::decodeFields(json);
    const pv::FirestoreValue* version = fields.find(QStringLiteral("keyVersion"));
    const bool useOwn = size > 0 && data[0] % 2 == 0 && version != nullptr && version->as<qint64>() != nullptr;
    const QString id = useOwn ? QString::number(*version->as<qint64>()) : QString::number(size > 0 ? data[0] : 0);
    checkEscrowDocuments(fields, id, shown);
    checkAnchor(fields, shown);
    checkPartition(fields, shown);
    checkCaptureDocuments(fields, id, shown);
  });
  return 0;
}
