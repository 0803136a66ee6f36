#include "cloud/blobs/capture_partition_key_store.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "cloud/blobs/storage_blob_transports.h"
#include "cloud/keys/codec/json_reader.h"
#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "core/future_watch.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcKeyStore, "CapturePartitionKeyStore")

using Store = std::shared_ptr<const SecureKeyValueStore>;
using Writes = std::vector<std::pair<QString, QString>>;

QObject* app() { return QCoreApplication::instance(); }

[[noreturn]] void malformed(const std::string& what) { throw CapturePartitionKeyStoreFormatError(what); }

bool present(const std::optional<QString>& value) { return value.has_value() && !value->isEmpty(); }

QString joined(const char* base, std::initializer_list<std::pair<const QString*, const char*>> parts) {
  QString name = QString::fromLatin1(base);
  for (const auto& [id, field] : parts) {
    checkStorageId(*id, field);
    name += QLatin1Char('.') + *id;
  }
  return name;
}

QString partitionBase(const QString& userUid, const QString& documentUid, const QString& partitionId) {
  return joined("pv_sync.spk",
                {{&userUid, "userUid"}, {&documentUid, "documentUid"}, {&partitionId, "partitionId"}});
}

QByteArray base64OrFail(const QString& text, const char* what) {
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) malformed(std::string("the stored ") + what + " is not Base64");
  return std::move(*decoded);
}

QString base64(QByteArrayView bytes) { return QString::fromLatin1(bytes.toByteArray().toBase64()); }

// The Base64 text of a secret; the plain copies go at once.
std::string secretBase64(const SecretBytes& secret) {
  QByteArray encoded = QByteArray::fromRawData(reinterpret_cast<const char*>(secret.data()),
                                               static_cast<qsizetype>(secret.size()))
                           .toBase64();
  std::string text = encoded.toStdString();
  encoded.fill('\0');
  return text;
}

std::int64_t headOrFail(const QString& text) {
  bool digits = !text.isEmpty() && text.size() <= 18;
  for (const QChar c : text) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  if (!digits) malformed("the stored head version is not a decimal integer");
  return text.toLongLong();
}

OrderedJson parsedOrFail(std::string_view text, const char* what) {
  try {
    return parseJsonWithin(text);
  } catch (const JsonFormatError& error) {
    malformed(std::string("the stored ") + what + " is not JSON: " + error.what());
  }
}

const QString kMac = QStringLiteral(".mac");
const QString kList = QStringLiteral(".list");

// `body`'s future; a refused id while naming the entries fails it before
// the keychain is touched.
template <class T, class Body>
QFuture<T> guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
}

QString knownListText(const QStringList& ids) {
  OrderedJson list = OrderedJson::array();
  for (const QString& id : ids) list.push_back(id.toStdString());
  return QString::fromStdString(dumpJson(list));
}

QFuture<void> writeInOrder(const Store& store, Writes writes, std::size_t from = 0) {
  if (from == writes.size()) return QtFuture::makeReadyFuture();
  const QFuture<void> written = store->write(writes[from].first, writes[from].second);
  return thenOn(app(), written, [store, writes = std::move(writes), from]() mutable {
    return writeInOrder(store, std::move(writes), from + 1);
  });
}

// The entry's text when it holds one, else none.
QFuture<std::optional<QString>> readPresent(const Store& store, const QString& name) {
  return thenOn(app(), store->read(name), [](const std::optional<QString>& value) -> std::optional<QString> {
    if (!present(value)) return std::nullopt;
    return value;
  });
}

// --- the marker's JSON ---

const OrderedJson* memberOf(const OrderedJson& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::optional<std::int64_t> integerMember(const OrderedJson& object, const char* key) {
  const OrderedJson* value = memberOf(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      malformed(std::string("the pending marker's \"") + key + "\" is out of range");
    return static_cast<std::int64_t>(value->get<std::uint64_t>());
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double truncated = std::trunc(value->get<double>());
    if (!(truncated >= -9.2e18 && truncated <= 9.2e18))
      malformed(std::string("the pending marker's \"") + key + "\" is out of range");
    return static_cast<std::int64_t>(truncated);
  }
  malformed(std::string("the pending marker's \"") + key + "\" is not a number");
}

std::optional<QString> textMember(const OrderedJson& object, const char* key) {
  const OrderedJson* value = memberOf(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) malformed(std::string("the pending marker's \"") + key + "\" is not a text");
  return QString::fromStdString(value->get<std::string>());
}

std::optional<QByteArray> bytesMember(const OrderedJson& object, const char* key) {
  const std::optional<QString> text = textMember(object, key);
  if (!text) return std::nullopt;
  return base64OrFail(*text, "pending marker field");
}

QStringList textsOf(const OrderedJson& array, const char* what) {
  QStringList texts;
  for (const OrderedJson& item : array) {
    if (!item.is_string()) malformed(std::string("the stored ") + what + " holds an entry that is not a text");
    texts.append(QString::fromStdString(item.get<std::string>()));
  }
  return texts;
}

std::optional<PendingCaptureRotationReason> reasonNamed(const std::string& name) {
  for (const auto reason : {PendingCaptureRotationReason::ownerPrune, PendingCaptureRotationReason::capturerRevoke,
                            PendingCaptureRotationReason::capturerApprove}) {
    if (pendingCaptureRotationReasonName(reason).toStdString() == name) return reason;
  }
  return std::nullopt;
}

std::optional<PendingCaptureRotationPhase> phaseNamed(const std::string& name) {
  for (const auto phase : {PendingCaptureRotationPhase::keyed, PendingCaptureRotationPhase::escrowWritten,
                           PendingCaptureRotationPhase::grantsReissued}) {
    if (pendingCaptureRotationPhaseName(phase).toStdString() == name) return phase;
  }
  return std::nullopt;
}

PendingCaptureRotation markerOfObject(const OrderedJson& json) {
  PendingCaptureRotation marker;
  if (const OrderedJson* reason = memberOf(json, "reason")) {
    const std::string name = reason->is_string() ? reason->get<std::string>() : dumpJson(*reason);
    const std::optional<PendingCaptureRotationReason> known = reasonNamed(name);
    if (!known) malformed("unknown pending capture rotation reason: " + name);
    marker.reason = *known;
  }
  if (const OrderedJson* pruned = memberOf(json, "prunedDeviceIds")) {
    if (!pruned->is_array()) malformed("the pending marker's \"prunedDeviceIds\" is not a list");
    marker.prunedDeviceIds = textsOf(*pruned, "pending marker's pruned device ids");
  }
  if (const OrderedJson* phase = memberOf(json, "phase"); phase != nullptr && phase->is_string()) {
    marker.phase = phaseNamed(phase->get<std::string>());
  }
  marker.spkVersion = integerMember(json, "spkVersion");
  if (const std::optional<QString> spk = textMember(json, "spk")) {
    QByteArray plain = base64OrFail(*spk, "pending marker's key");
    marker.spk = std::make_shared<const SecretBytes>(SecretBytes::copyOf(plain));
    plain.fill('\0');
  }
  marker.sealed = bytesMember(json, "sealed");
  marker.provenanceSig = bytesMember(json, "provenanceSig");
  marker.signerDeviceId = textMember(json, "signerDeviceId");
  marker.createdAtMillis = integerMember(json, "createdAtMillis");
  marker.anchorMac = bytesMember(json, "anchorMac");
  marker.anchorKeyVersion = integerMember(json, "anchorKeyVersion");
  if (const OrderedJson* request = memberOf(json, "reissueRequest")) {
    if (!request->is_object()) malformed("the pending marker's \"reissueRequest\" is not an object");
    marker.reissueRequest = std::make_shared<const OrderedJson>(*request);
  }
  if (const OrderedJson* grantees = memberOf(json, "grantees")) {
    marker.grantees = captureGranteeListOf(*grantees);
    if (!marker.grantees) malformed("the pending marker's \"grantees\" is not a grantee list");
  }
  marker.macVersion = integerMember(json, "macVersion");
  return marker;
}

constexpr const char* kDiscardedRevoke =
    "discarded a pending device revoke written before [Q-745] — it lists no served "
    "documents and is not resumed (D-047)";
constexpr const char* kDiscardedMap =
    "discarded a pending rotation whose reissuedGrants is a map, not a list — an even "
    "older marker shape, never resumed (D-047)";
constexpr const char* kDiscardedV2 =
    "discarded a pending rotation saved under list MAC v2 — it would re-send a list no "
    "v3 reader accepts, and is not resumed (D-047, D-191 item 1)";

// The log line of a marker shape that is not resumed (after the category's
// name), or none.
const char* discardedShape(const PendingCaptureRotation& marker) {
  if (marker.isOldShapeDeviceRevoke()) return kDiscardedRevoke;
  if (marker.macVersion == kPendingCaptureRotationMacVersion || (!marker.anchorMac && !marker.grantees)) {
    return marker.isOldShapeReissuedGrantsMap() ? kDiscardedMap : nullptr;
  }
  return kDiscardedV2;
}

// Empties the entry only when it still holds `seen`.
QFuture<void> discardIfUnchanged(const Store& store, const QString& name, const QString& seen) {
  return thenOn(app(), store->read(name), [store, name, seen](const std::optional<QString>& now) -> QFuture<void> {
    if (now != seen) return QtFuture::makeReadyFuture();
    return store->write(name, QString());
  });
}

}  // namespace

QString pendingCaptureRotationReasonName(PendingCaptureRotationReason reason) {
  switch (reason) {
    case PendingCaptureRotationReason::ownerPrune: return QStringLiteral("ownerPrune");
    case PendingCaptureRotationReason::capturerRevoke: return QStringLiteral("capturerRevoke");
    case PendingCaptureRotationReason::capturerApprove: return QStringLiteral("capturerApprove");
  }
  return {};
}

QString pendingCaptureRotationPhaseName(PendingCaptureRotationPhase phase) {
  switch (phase) {
    case PendingCaptureRotationPhase::keyed: return QStringLiteral("keyed");
    case PendingCaptureRotationPhase::escrowWritten: return QStringLiteral("escrowWritten");
    case PendingCaptureRotationPhase::grantsReissued: return QStringLiteral("grantsReissued");
  }
  return {};
}

PendingCaptureRotation PendingCaptureRotation::copyWith(std::optional<PendingCaptureRotationPhase> newPhase,
                                                        std::optional<QStringList> newPrunedDeviceIds) const {
  PendingCaptureRotation copy = *this;
  if (newPhase) copy.phase = newPhase;
  if (newPrunedDeviceIds) copy.prunedDeviceIds = std::move(*newPrunedDeviceIds);
  return copy;
}

bool PendingCaptureRotation::isOldShapeDeviceRevoke() const {
  if (reason != PendingCaptureRotationReason::capturerRevoke || !reissueRequest) return false;
  const auto device = reissueRequest->find("revokeDeviceId");
  if (device == reissueRequest->end() || device->is_null()) return false;
  const auto served = reissueRequest->find("revokeServedDocs");
  return served == reissueRequest->end() || !served->is_array();
}

bool PendingCaptureRotation::isOldShapeReissuedGrantsMap() const {
  if (!reissueRequest) return false;
  const auto grants = reissueRequest->find("reissuedGrants");
  return grants != reissueRequest->end() && grants->is_object();
}

bool PendingCaptureRotation::sameAs(const PendingCaptureRotation& other) const {
  const bool sameKey = (!spk && !other.spk) || (spk && other.spk && spk->equals(other.spk->view()));
  const bool sameRequest = (!reissueRequest && !other.reissueRequest) ||
                           (reissueRequest && other.reissueRequest && *reissueRequest == *other.reissueRequest);
  return reason == other.reason && prunedDeviceIds == other.prunedDeviceIds && phase == other.phase &&
         spkVersion == other.spkVersion && sameKey && sealed == other.sealed &&
         provenanceSig == other.provenanceSig && signerDeviceId == other.signerDeviceId &&
         createdAtMillis == other.createdAtMillis && anchorMac == other.anchorMac &&
         anchorKeyVersion == other.anchorKeyVersion && sameRequest && grantees == other.grantees &&
         macVersion == other.macVersion;
}

std::string encodePendingCaptureRotation(const PendingCaptureRotation& marker) {
  OrderedJson json = OrderedJson::object();
  json["reason"] = pendingCaptureRotationReasonName(marker.reason).toStdString();
  OrderedJson pruned = OrderedJson::array();
  for (const QString& id : marker.prunedDeviceIds) pruned.push_back(id.toStdString());
  json["prunedDeviceIds"] = std::move(pruned);
  if (marker.phase) json["phase"] = pendingCaptureRotationPhaseName(*marker.phase).toStdString();
  if (marker.spkVersion) json["spkVersion"] = *marker.spkVersion;
  if (marker.spk) json["spk"] = secretBase64(*marker.spk);
  if (marker.sealed) json["sealed"] = marker.sealed->toBase64().toStdString();
  if (marker.provenanceSig) json["provenanceSig"] = marker.provenanceSig->toBase64().toStdString();
  if (marker.signerDeviceId) json["signerDeviceId"] = marker.signerDeviceId->toStdString();
  if (marker.createdAtMillis) json["createdAtMillis"] = *marker.createdAtMillis;
  if (marker.anchorMac) json["anchorMac"] = marker.anchorMac->toBase64().toStdString();
  if (marker.anchorKeyVersion) json["anchorKeyVersion"] = *marker.anchorKeyVersion;
  if (marker.reissueRequest) json["reissueRequest"] = *marker.reissueRequest;
  if (marker.grantees) json["grantees"] = captureGranteeListJson(*marker.grantees);
  json["macVersion"] = kPendingCaptureRotationMacVersion;
  std::string text = dumpJson(json);
  if (marker.spk) {
    // The key's text in the value goes before the value does.
    std::string& key = json["spk"].get_ref<std::string&>();
    std::fill(key.begin(), key.end(), '\0');
  }
  return text;
}

PendingCaptureRotation decodePendingCaptureRotation(std::string_view text) {
  const OrderedJson json = parsedOrFail(text, "pending marker");
  if (json.is_array()) {
    PendingCaptureRotation marker;
    marker.prunedDeviceIds = textsOf(json, "pending marker's pruned device ids");
    marker.macVersion = std::nullopt;
    return marker;
  }
  if (!json.is_object()) malformed("the stored pending marker is neither an object nor a list");
  return markerOfObject(json);
}

OrderedJson captureGranteeListJson(const QList<SpkEscrowGrantee>& grantees) {
  OrderedJson list = OrderedJson::array();
  for (const SpkEscrowGrantee& grantee : grantees) {
    OrderedJson entry = OrderedJson::object();
    entry["granteeUid"] = grantee.granteeUid.toStdString();
    entry["granteeDevicePubKey"] = grantee.granteeDevicePubKey.toBase64().toStdString();
    entry["label"] = grantee.label.toStdString();
    list.push_back(std::move(entry));
  }
  return list;
}

std::optional<QList<SpkEscrowGrantee>> captureGranteeListOf(const OrderedJson& value) {
  if (!value.is_array()) return std::nullopt;
  QList<SpkEscrowGrantee> grantees;
  grantees.reserve(static_cast<qsizetype>(value.size()));
  for (const OrderedJson& item : value) {
    if (!item.is_object()) return std::nullopt;
    try {
      const auto label = item.find("label");
      if (label != item.end() && label->is_null()) {
        OrderedJson unlabelled = item;
        unlabelled.erase("label");
        grantees.append(spkEscrowGranteeFromWireJson(unlabelled));
      } else {
        grantees.append(spkEscrowGranteeFromWireJson(item));
      }
    } catch (const SpkGranteeFormatError&) {
      return std::nullopt;
    }
  }
  return grantees;
}

std::optional<QList<SpkEscrowGrantee>> decodeCaptureGranteeList(std::string_view text) {
  if (text.empty()) return std::nullopt;
  try {
    return captureGranteeListOf(parseJsonWithin(text));
  } catch (const JsonFormatError&) {
    return std::nullopt;
  }
}

QStringList decodeKnownPartitionIds(std::string_view text) {
  const OrderedJson json = parsedOrFail(text, "known partition ids");
  if (!json.is_array()) malformed("the stored known partition ids are not a list");
  return textsOf(json, "known partition ids");
}

KeychainCapturePartitionKeyStore::KeychainCapturePartitionKeyStore(std::shared_ptr<const SecureKeyValueStore> store)
    : store_(std::move(store)) {}

QString KeychainCapturePartitionKeyStore::versionItem(const QString& userUid, const QString& documentUid,
                                                      const QString& partitionId, std::int64_t version) {
  if (version < 1) throw ArgumentError("version", "must be at least 1");
  return partitionBase(userUid, documentUid, partitionId) + QStringLiteral(".v") + QString::number(version);
}

QString KeychainCapturePartitionKeyStore::headItem(const QString& userUid, const QString& documentUid,
                                                   const QString& partitionId) {
  return partitionBase(userUid, documentUid, partitionId) + QStringLiteral(".head");
}

QString KeychainCapturePartitionKeyStore::knownPartitionsItem(const QString& userUid, const QString& documentUid) {
  return joined("pv_sync.spk_partitions", {{&userUid, "userUid"}, {&documentUid, "documentUid"}});
}

QString KeychainCapturePartitionKeyStore::attemptingPartitionItem(const QString& userUid,
                                                                  const QString& documentUid) {
  return joined("pv_sync.spk_attempting_partition_id", {{&userUid, "userUid"}, {&documentUid, "documentUid"}});
}

QString KeychainCapturePartitionKeyStore::mintProvenanceItem(const QString& userUid, const QString& documentUid,
                                                             const QString& partitionId) {
  return joined("pv_sync.spk_mint_provenance",
                {{&userUid, "userUid"}, {&documentUid, "documentUid"}, {&partitionId, "partitionId"}});
}

QString KeychainCapturePartitionKeyStore::pendingRotationItem(const QString& userUid, const QString& documentUid,
                                                              const QString& partitionId) {
  return joined("pv_sync.spk_pending_revoke_rotation",
                {{&userUid, "userUid"}, {&documentUid, "documentUid"}, {&partitionId, "partitionId"}});
}

QFuture<SharedCapturePartitionKeyRecord> KeychainCapturePartitionKeyStore::read(const QString& userUid,
                                                                                const QString& documentUid,
                                                                                const QString& partitionId) const {
  const KeychainCapturePartitionKeyStore self = *this;
  return thenOn(app(), readHeadVersion(userUid, documentUid, partitionId),
                [self, userUid, documentUid, partitionId](const std::optional<std::int64_t>& head)
                    -> QFuture<SharedCapturePartitionKeyRecord> {
                  if (!head || *head < 1) return QtFuture::makeReadyFuture(SharedCapturePartitionKeyRecord());
                  return thenOn(app(), self.readVersion(userUid, documentUid, partitionId, *head),
                                [version = *head](const std::shared_ptr<const SecretBytes>& key) {
                                  if (!key) return SharedCapturePartitionKeyRecord();
                                  return std::make_shared<const CapturePartitionKeyRecord>(
                                      CapturePartitionKeyRecord{SecretBytes::copyOf(key->view()), version});
                                });
                });
}

QFuture<std::optional<std::int64_t>> KeychainCapturePartitionKeyStore::readHeadVersion(
    const QString& userUid, const QString& documentUid, const QString& partitionId) const {
  return guarded<std::optional<std::int64_t>>([&] {
    return thenOn(app(), readPresent(store_, headItem(userUid, documentUid, partitionId)),
                  [](const std::optional<QString>& text) -> std::optional<std::int64_t> {
                    if (!text) return std::nullopt;
                    return headOrFail(*text);
                  });
  });
}

QFuture<void> KeychainCapturePartitionKeyStore::recordHead(const QString& userUid, const QString& documentUid,
                                                           const QString& partitionId, std::int64_t version) const {
  return guarded<void>([&] {
    const QString name = headItem(userUid, documentUid, partitionId);
    const Store store = store_;
    return thenOn(app(), readHeadVersion(userUid, documentUid, partitionId),
                  [store, name, version](const std::optional<std::int64_t>& head) -> QFuture<void> {
                    if (head && *head >= version) return QtFuture::makeReadyFuture();
                    return store->write(name, QString::number(version));
                  });
  });
}

QFuture<std::shared_ptr<const SecretBytes>> KeychainCapturePartitionKeyStore::readVersion(
    const QString& userUid, const QString& documentUid, const QString& partitionId, std::int64_t version) const {
  return guarded<std::shared_ptr<const SecretBytes>>([&] {
    return thenOn(app(), store_->read(versionItem(userUid, documentUid, partitionId, version)),
                  [](const std::optional<QString>& text) -> std::shared_ptr<const SecretBytes> {
                    if (!present(text)) return nullptr;
                    QByteArray plain = base64OrFail(*text, "partition key");
                    auto key = std::make_shared<const SecretBytes>(SecretBytes::copyOf(plain));
                    plain.fill('\0');
                    return key;
                  });
  });
}

QFuture<void> KeychainCapturePartitionKeyStore::writeVersion(const QString& userUid, const QString& documentUid,
                                                             const QString& partitionId, const SecretBytes& key,
                                                             std::int64_t version, std::optional<QByteArray> anchorMac,
                                                             std::optional<QList<SpkEscrowGrantee>> grantees) const {
  return guarded<void>([&] {
    const QString name = versionItem(userUid, documentUid, partitionId, version);
    std::string keyText = secretBase64(key);
    Writes writes{{name, QString::fromStdString(keyText)}};
    std::fill(keyText.begin(), keyText.end(), '\0');
    if (anchorMac) writes.emplace_back(name + QStringLiteral(".mac"), base64(*anchorMac));
    if (grantees) {
      writes.emplace_back(name + QStringLiteral(".list"),
                          QString::fromStdString(dumpJson(captureGranteeListJson(*grantees))));
    }
    auto kept = std::make_shared<QString>(writes.front().second);
    QFuture<void> written = writeInOrder(store_, std::move(writes));
    whenFinished(app(), written, [kept](const QFuture<void>&) { kept->fill(QChar(0)); });
    return written;
  });
}

QFuture<std::optional<QByteArray>> KeychainCapturePartitionKeyStore::readVersionAnchorMac(
    const QString& userUid, const QString& documentUid, const QString& partitionId, std::int64_t version) const {
  return guarded<std::optional<QByteArray>>([&] {
    return thenOn(app(), readPresent(store_, versionItem(userUid, documentUid, partitionId, version) + kMac),
                  [](const std::optional<QString>& text) -> std::optional<QByteArray> {
                    if (!text) return std::nullopt;
                    return base64OrFail(*text, "anchor MAC");
                  });
  });
}

QFuture<void> KeychainCapturePartitionKeyStore::recordVersionAnchorMac(const QString& userUid,
                                                                       const QString& documentUid,
                                                                       const QString& partitionId,
                                                                       std::int64_t version,
                                                                       const QByteArray& mac) const {
  return guarded<void>([&] {
    const QString name = versionItem(userUid, documentUid, partitionId, version) + kMac;
    const Store store = store_;
    return thenOn(app(), readPresent(store, name), [store, name, mac](const std::optional<QString>& held) {
      if (held) return QtFuture::makeReadyFuture();
      return store->write(name, base64(mac));
    });
  });
}

QFuture<std::optional<QList<SpkEscrowGrantee>>> KeychainCapturePartitionKeyStore::readVersionGrantees(
    const QString& userUid, const QString& documentUid, const QString& partitionId, std::int64_t version) const {
  return guarded<std::optional<QList<SpkEscrowGrantee>>>([&] {
    return thenOn(app(), readPresent(store_, versionItem(userUid, documentUid, partitionId, version) + kList),
                  [](const std::optional<QString>& text) -> std::optional<QList<SpkEscrowGrantee>> {
                    if (!text) return std::nullopt;
                    return decodeCaptureGranteeList(text->toStdString());
                  });
  });
}

QFuture<void> KeychainCapturePartitionKeyStore::recordVersionGrantees(const QString& userUid,
                                                                      const QString& documentUid,
                                                                      const QString& partitionId,
                                                                      std::int64_t version,
                                                                      const QList<SpkEscrowGrantee>& grantees) const {
  return guarded<void>([&] {
    return store_->write(versionItem(userUid, documentUid, partitionId, version) + kList,
                         QString::fromStdString(dumpJson(captureGranteeListJson(grantees))));
  });
}

QFuture<QStringList> KeychainCapturePartitionKeyStore::knownPartitionIds(const QString& userUid,
                                                                         const QString& documentUid) const {
  return guarded<QStringList>([&] {
    return thenOn(app(), readPresent(store_, knownPartitionsItem(userUid, documentUid)),
                  [](const std::optional<QString>& text) {
                    return text ? decodeKnownPartitionIds(text->toStdString()) : QStringList();
                  });
  });
}

QFuture<void> KeychainCapturePartitionKeyStore::recordKnownPartitionId(const QString& userUid,
                                                                       const QString& documentUid,
                                                                       const QString& partitionId) const {
  return guarded<void>([&] {
    checkStorageId(partitionId, "partitionId");
    const QString name = knownPartitionsItem(userUid, documentUid);
    const Store store = store_;
    return thenOn(app(), knownPartitionIds(userUid, documentUid),
                  [store, name, partitionId](QStringList known) -> QFuture<void> {
                    if (known.contains(partitionId)) return QtFuture::makeReadyFuture();
                    known.append(partitionId);
                    return store->write(name, knownListText(known));
                  });
  });
}

QFuture<std::optional<QString>> KeychainCapturePartitionKeyStore::readAttemptingPartitionId(
    const QString& userUid, const QString& documentUid) const {
  return guarded<std::optional<QString>>(
      [&] { return readPresent(store_, attemptingPartitionItem(userUid, documentUid)); });
}

QFuture<void> KeychainCapturePartitionKeyStore::setAttemptingPartitionId(const QString& userUid,
                                                                         const QString& documentUid,
                                                                         const QString& partitionId) const {
  return guarded<void>([&] {
    checkStorageId(partitionId, "partitionId");
    return store_->write(attemptingPartitionItem(userUid, documentUid), partitionId);
  });
}

QFuture<void> KeychainCapturePartitionKeyStore::clearAttemptingPartitionId(const QString& userUid,
                                                                           const QString& documentUid) const {
  return guarded<void>([&] { return store_->write(attemptingPartitionItem(userUid, documentUid), QString()); });
}

QFuture<void> KeychainCapturePartitionKeyStore::markMintedByThisDevice(const QString& userUid,
                                                                       const QString& documentUid,
                                                                       const QString& partitionId) const {
  return guarded<void>([&] {
    return store_->write(mintProvenanceItem(userUid, documentUid, partitionId), QStringLiteral("true"));
  });
}

QFuture<std::optional<PendingCaptureRotation>> KeychainCapturePartitionKeyStore::readPendingRevokeRotation(
    const QString& userUid, const QString& documentUid, const QString& partitionId) const {
  using Read = std::optional<PendingCaptureRotation>;
  return guarded<Read>([&] {
    const QString name = pendingRotationItem(userUid, documentUid, partitionId);
    const Store store = store_;
    return thenOn(app(), readPresent(store, name), [store, name](const std::optional<QString>& text) -> QFuture<Read> {
      if (!text) return QtFuture::makeReadyFuture(Read());
      PendingCaptureRotation marker = decodePendingCaptureRotation(text->toStdString());
      const char* discarded = discardedShape(marker);
      if (discarded == nullptr) return QtFuture::makeReadyFuture(Read(std::move(marker)));
      qCDebug(lcKeyStore).noquote() << QString::fromUtf8(discarded);
      return thenOn(app(), discardIfUnchanged(store, name, *text), [] { return Read(); });
    });
  });
}

QFuture<void> KeychainCapturePartitionKeyStore::writePendingRevokeRotation(
    const QString& userUid, const QString& documentUid, const QString& partitionId,
    const PendingCaptureRotation& marker) const {
  return guarded<void>([&] {
    const QString name = pendingRotationItem(userUid, documentUid, partitionId);
    std::string text = encodePendingCaptureRotation(marker);
    auto kept = std::make_shared<QString>(QString::fromStdString(text));
    std::fill(text.begin(), text.end(), '\0');
    QFuture<void> written = store_->write(name, *kept);
    whenFinished(app(), written, [kept](const QFuture<void>&) { kept->fill(QChar(0)); });
    return written;
  });
}

QFuture<void> KeychainCapturePartitionKeyStore::clearPendingRevokeRotation(const QString& userUid,
                                                                           const QString& documentUid,
                                                                           const QString& partitionId) const {
  return guarded<void>(
      [&] { return store_->write(pendingRotationItem(userUid, documentUid, partitionId), QString()); });
}

QFuture<void> KeychainCapturePartitionKeyStore::clear(const QString& userUid, const QString& documentUid,
                                                      const QString& partitionId) const {
  return guarded<void>([&] {
    const QString known = knownPartitionsItem(userUid, documentUid);
    const Writes last{{headItem(userUid, documentUid, partitionId), QString()},
                      {mintProvenanceItem(userUid, documentUid, partitionId), QString()},
                      {pendingRotationItem(userUid, documentUid, partitionId), QString()}};
    const Store store = store_;
    const KeychainCapturePartitionKeyStore self = *this;
    const QFuture<void> forgotten =
        thenOn(app(), readHeadVersion(userUid, documentUid, partitionId),
               [store, userUid, documentUid, partitionId, last](const std::optional<std::int64_t>& head) {
                 Writes writes;
                 for (std::int64_t v = 1; head && v <= *head; ++v) {
                   const QString name = versionItem(userUid, documentUid, partitionId, v);
                   writes.emplace_back(name, QString());
                   writes.emplace_back(name + kMac, QString());
                   writes.emplace_back(name + kList, QString());
                 }
                 writes.insert(writes.end(), last.begin(), last.end());
                 return writeInOrder(store, std::move(writes));
               });
    return thenOn(app(), forgotten, [self, store, known, userUid, documentUid, partitionId] {
      return thenOn(app(), self.knownPartitionIds(userUid, documentUid),
                    [store, known, partitionId](QStringList ids) -> QFuture<void> {
                      if (!ids.contains(partitionId)) return QtFuture::makeReadyFuture();
                      ids.removeAll(partitionId);
                      return store->write(known, knownListText(ids));
                    });
    });
  });
}

}  // namespace pv
