#include "cloud/keys/transports/account_escrow_transport.h"

#include <QCoreApplication>

#include <cmath>
#include <utility>
#include <vector>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/transport_selection.h"
#include "cloud/store/rest_ops.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

namespace df = document_fields;

QString label(const char* operation) {
  return QStringLiteral("RestAccountEscrowTransport.") + QString::fromLatin1(operation);
}

QString userRoot(const QString& userUid) { return QStringLiteral("sync_docs/") + userUid; }

const QString kPrivkeys = QStringLiteral("recovery_wrapped_privkey");
const QString kAnchors = QStringLiteral("recovery_wrapped_anchor");
const QString kCabinets = QStringLiteral("recovery_wrapped_cabinet");

QString blobPath(const QString& userUid, const QString& kind, std::int64_t version) {
  return userRoot(userUid) + u'/' + kind + u'/' + QString::number(version);
}

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

FirestoreWrite blobWrite(const QString& userUid, const QString& kind, const KeyEscrowBlob& blob,
                         std::int64_t createdAtMillis) {
  return FirestoreWrite::set(blobPath(userUid, kind, blob.keyVersion),
                             {{QStringLiteral("v"), blob.v},
                              {QStringLiteral("kdfParamsVersion"), blob.kdfParamsVersion},
                              {QStringLiteral("keyVersion"), blob.keyVersion},
                              {QStringLiteral("salt"), b64(blob.salt)},
                              {QStringLiteral("wrapped"), b64(blob.wrapped)},
                              {QStringLiteral("mac"), b64(blob.mac)},
                              {QStringLiteral("used"), false},
                              {QStringLiteral("createdAt"), createdAtMillis}});
}

// The field as an integer or decoded Base64, none when absent or of another
// type.
std::optional<std::int64_t> integerIf(const FirestoreFields& fields, const QString& name) {
  const FirestoreValue* value = fields.find(name);
  return value ? df::integralOf(*value) : std::nullopt;
}
std::optional<QByteArray> base64If(const FirestoreFields& fields, const QString& name) {
  const FirestoreValue* value = fields.find(name);
  const QString* text = value ? value->as<QString>() : nullptr;
  if (text == nullptr) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

template <class Wire>
QFuture<QList<Wire>> newestFirst(const FirestoreRestClient& client, const char* operation, const QString& kind,
                                 const QString& userUid) {
  RestQuery query;
  query.orderBy = {FirestoreOrderBy{QStringLiteral("keyVersion"), true}};
  query.limit = AccountEscrowTransport::kNewestFirstLimit;
  return thenOn(QCoreApplication::instance(), RestOps(client).query(label(operation), kind, userRoot(userUid), query),
                [](const std::vector<FirestoreQueryDocument>& documents) {
                  QList<Wire> wires;
                  for (const FirestoreQueryDocument& document : documents) {
                    std::optional<AccountPrivkeyRecoveryWire> read = account_escrow_wire::recoveryBlobFromMap(
                        document.fields, df::documentIdOf(document.name));
                    if (!read) continue;
                    if constexpr (std::is_same_v<Wire, AccountPrivkeyRecoveryWire>) {
                      wires.append(std::move(*read));
                    } else {
                      wires.append(Wire{std::move(read->blob)});
                    }
                  }
                  return wires;
                });
}

// One flip: its paths, the attempts made, the pending wait.
struct Flip {
  Flip(FirestoreRestClient restClient, std::shared_ptr<Clock> timing, QStringList documents)
      : client(std::move(restClient)), clock(std::move(timing)), paths(std::move(documents)) {}

  FirestoreRestClient client;
  std::shared_ptr<Clock> clock;
  QStringList paths;
  int attempt = 0;
  std::unique_ptr<Timer> wait;
  QPromise<bool> promise;

  void answer(bool value) {
    wait.reset();
    promise.addResult(value);
    promise.finish();
  }
  void fail(std::exception_ptr failure) {
    wait.reset();
    promise.setException(std::move(failure));
    promise.finish();
  }
};

void startAttempt(const std::shared_ptr<Flip>& flip);

// A state error ends the flip with false, any other failure passes on.
template <class T, class Next>
void onResult(const std::shared_ptr<Flip>& flip, QFuture<T> call, Next next) {
  whenFinished(std::move(call), [flip, next = std::move(next)](const QFuture<T>& ended) mutable {
    try {
      if (const std::exception_ptr failure = failureOf(ended)) std::rethrow_exception(failure);
      if (ended.isCanceled() || ended.resultCount() == 0) return flip->answer(false);
      next(ended.result());
    } catch (const StateError&) {
      flip->answer(false);
    } catch (...) {
      flip->fail(std::current_exception());
    }
  });
}

// Answers once the rollback is done, whatever its outcome.
void giveUp(const std::shared_ptr<Flip>& flip, const QString& transaction) {
  whenFinished(flip->client.rollback(transaction),
               [flip](const QFuture<FirestoreResult<FirestoreDone>>&) { flip->answer(false); });
}

void commitFlip(const std::shared_ptr<Flip>& flip, const QString& transaction) {
  std::vector<FirestoreWrite> writes;
  for (const QString& path : flip->paths) writes.push_back(FirestoreWrite::update(path, {{QStringLiteral("used"), true}}));
  onResult(flip, flip->client.commit(writes, transaction), [flip](const FirestoreResult<FirestoreDone>& result) {
    const FirestoreFailure* failure = result.failureIf();
    if (failure == nullptr) return flip->answer(true);
    if (failure->kind != FirestoreFailureKind::aborted) return flip->answer(false);
    const int attempt = flip->attempt;
    const auto jitter = static_cast<int>(std::floor(flip->clock->nextUniform() * 45.0 * attempt));
    flip->wait = flip->clock->startTimer(std::chrono::milliseconds(15 + jitter), [flip, attempt] {
      if (attempt >= RestAccountEscrowTransport::kFlipAttempts) return flip->answer(false);
      startAttempt(flip);
    });
  });
}

void startAttempt(const std::shared_ptr<Flip>& flip) {
  ++flip->attempt;
  onResult(flip, flip->client.beginTransaction(), [flip](const FirestoreResult<QString>& begun) {
    if (!begun.succeeded()) return flip->answer(false);
    const QString transaction = begun.value();
    onResult(flip, flip->client.batchGetInTransaction(transaction, flip->paths),
             [flip, transaction](const FirestoreResult<FirestoreDocumentMap>& read) {
               if (!read.succeeded()) return giveUp(flip, transaction);
               for (const QString& path : flip->paths) {
                 const auto found = read.value().find(path);
                 if (found == read.value().end() || !found->second) return giveUp(flip, transaction);
                 const FirestoreValue* used = found->second->fields.find(QStringLiteral("used"));
                 const bool* flag = used ? used->as<bool>() : nullptr;
                 if (flag == nullptr || *flag) return giveUp(flip, transaction);
               }
               commitFlip(flip, transaction);
             });
  });
}

}  // namespace

namespace account_escrow_wire {

std::optional<AccountPrivkeyRecoveryWire> recoveryBlobFromMap(const FirestoreFields& fields,
                                                              const QString& documentId) {
  const auto strictInteger = [&](const char* name) -> std::optional<std::int64_t> {
    const FirestoreValue* value = fields.find(QString::fromLatin1(name));
    const qint64* integer = value ? value->as<qint64>() : nullptr;
    return integer ? std::optional<std::int64_t>(*integer) : std::nullopt;
  };
  const std::optional<std::int64_t> v = strictInteger("v");
  const std::optional<std::int64_t> kdf = strictInteger("kdfParamsVersion");
  const std::optional<std::int64_t> keyVersion = strictInteger("keyVersion");
  std::optional<QByteArray> salt = base64If(fields, QStringLiteral("salt"));
  std::optional<QByteArray> wrapped = base64If(fields, QStringLiteral("wrapped"));
  std::optional<QByteArray> mac = base64If(fields, QStringLiteral("mac"));
  const FirestoreValue* usedValue = fields.find(QStringLiteral("used"));
  const bool* used = usedValue ? usedValue->as<bool>() : nullptr;
  if (!v || !kdf || !keyVersion || !salt || !wrapped || !mac || used == nullptr) return std::nullopt;
  if (documentId != QString::number(*keyVersion)) return std::nullopt;
  return AccountPrivkeyRecoveryWire{
      KeyEscrowBlob{*v, *kdf, *keyVersion, std::move(*salt), std::move(*wrapped), std::move(*mac)}, *used};
}

WrappedAccountPrivkeyWire wrappedPrivkeyFromMap(const FirestoreFields& fields) {
  WrappedAccountPrivkeyWire wire;
  wire.accountKeyVersion = df::integer(fields, QStringLiteral("accountKeyVersion"));
  wire.sealed = df::base64(fields, QStringLiteral("sealed"));
  wire.approverDeviceId = df::optionalText(fields, QStringLiteral("approverDeviceId"));
  wire.provenanceSig = df::optionalText(fields, QStringLiteral("provenanceSig"));
  return wire;
}

AccountEscrowPublicKeyWire escrowPublicKeyFromMap(const FirestoreFields& fields) {
  AccountEscrowPublicKeyWire wire;
  wire.escrowPublicKey = df::base64(fields, QStringLiteral("escrowPublicKey"));
  wire.accountKeyVersion = df::integer(fields, QStringLiteral("accountKeyVersion"));
  wire.signerDeviceId = df::optionalText(fields, QStringLiteral("signerDeviceId"));
  wire.provenanceSig = df::optionalText(fields, QStringLiteral("provenanceSig"));
  return wire;
}

AccountDekEscrowWire dekEscrowFromMap(const FirestoreFields& fields) {
  return AccountDekEscrowWire{integerIf(fields, QStringLiteral("dekVersion")),
                              base64If(fields, QStringLiteral("sealed")),
                              base64If(fields, QStringLiteral("anchorMac")),
                              integerIf(fields, QStringLiteral("anchorKeyVersion"))};
}

}  // namespace account_escrow_wire

RestAccountEscrowTransport::RestAccountEscrowTransport(FirestoreRestClient client, std::shared_ptr<Clock> clock)
    : client_(std::move(client)), clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

QFuture<void> RestAccountEscrowTransport::createRecoveryWrappedPrivkey(const KeyEscrowBlob& blob,
                                                                       std::int64_t createdAtMillis,
                                                                       const QString& userUid) const {
  return RestOps(client_).commit(label("createRecoveryWrappedPrivkey"),
                                 {blobWrite(userUid, kPrivkeys, blob, createdAtMillis)});
}

QFuture<void> RestAccountEscrowTransport::createRecoveryWrappedAnchor(const KeyEscrowBlob& blob,
                                                                      std::int64_t createdAtMillis,
                                                                      const QString& userUid) const {
  return RestOps(client_).commit(label("createRecoveryWrappedAnchor"),
                                 {blobWrite(userUid, kAnchors, blob, createdAtMillis)});
}

QFuture<void> RestAccountEscrowTransport::createRecoveryWrappedCabinet(const KeyEscrowBlob& blob,
                                                                       std::int64_t createdAtMillis,
                                                                       const QString& userUid) const {
  return RestOps(client_).commit(label("createRecoveryWrappedCabinet"),
                                 {blobWrite(userUid, kCabinets, blob, createdAtMillis)});
}

QFuture<void> RestAccountEscrowTransport::createRecoveryWrappedBlobs(const KeyEscrowBlob& privkey,
                                                                     const KeyEscrowBlob& anchor,
                                                                     const KeyEscrowBlob& cabinet,
                                                                     std::int64_t createdAtMillis,
                                                                     const QString& userUid) const {
  return RestOps(client_).commit(label("createRecoveryWrappedBlobs"),
                                 {blobWrite(userUid, kPrivkeys, privkey, createdAtMillis),
                                  blobWrite(userUid, kAnchors, anchor, createdAtMillis),
                                  blobWrite(userUid, kCabinets, cabinet, createdAtMillis)});
}

QFuture<QList<AccountPrivkeyRecoveryWire>> RestAccountEscrowTransport::fetchRecoveryWrappedPrivkeysNewestFirst(
    const QString& userUid) const {
  return newestFirst<AccountPrivkeyRecoveryWire>(client_, "fetchRecoveryWrappedPrivkeysNewestFirst", kPrivkeys,
                                                 userUid);
}

QFuture<QList<AccountAnchorRecoveryWire>> RestAccountEscrowTransport::fetchRecoveryWrappedAnchorsNewestFirst(
    const QString& userUid) const {
  return newestFirst<AccountAnchorRecoveryWire>(client_, "fetchRecoveryWrappedAnchorsNewestFirst", kAnchors, userUid);
}

QFuture<QList<AccountCabinetRecoveryWire>> RestAccountEscrowTransport::fetchRecoveryWrappedCabinetsNewestFirst(
    const QString& userUid) const {
  return newestFirst<AccountCabinetRecoveryWire>(client_, "fetchRecoveryWrappedCabinetsNewestFirst", kCabinets,
                                                 userUid);
}

QFuture<bool> RestAccountEscrowTransport::markRecoveryWrappedPrivkeyUsedIfNotAlready(std::int64_t privkeyVersion,
                                                                                   const QString& userUid) const {
  return flipUsed({blobPath(userUid, kPrivkeys, privkeyVersion)});
}

QFuture<bool> RestAccountEscrowTransport::markRecoveryWrappedPrivkeyAndAnchorUsedIfNotAlready(
    std::int64_t anchorVersion, std::int64_t privkeyVersion, const QString& userUid) const {
  return flipUsed({blobPath(userUid, kPrivkeys, privkeyVersion), blobPath(userUid, kAnchors, anchorVersion)});
}

QFuture<bool> RestAccountEscrowTransport::markRecoveryWrappedPrivkeyAnchorAndCabinetUsedIfNotAlready(
    std::int64_t anchorVersion, std::int64_t cabinetVersion, std::int64_t privkeyVersion,
    const QString& userUid) const {
  return flipUsed({blobPath(userUid, kPrivkeys, privkeyVersion), blobPath(userUid, kAnchors, anchorVersion),
                   blobPath(userUid, kCabinets, cabinetVersion)});
}

QFuture<bool> RestAccountEscrowTransport::flipUsed(QStringList paths) const {
  auto flip = std::make_shared<Flip>(client_, clock_, std::move(paths));
  flip->promise.start();
  QFuture<bool> answer = flip->promise.future();
  startAttempt(flip);
  return answer;
}

QFuture<std::optional<WrappedAccountPrivkeyWire>> RestAccountEscrowTransport::fetchWrappedAccountPrivkeyAtVersion(
    std::int64_t accountKeyVersion, const QString& deviceId, const QString& userUid) const {
  const QString path = userRoot(userUid) + QStringLiteral("/wrapped_privkeys/") + deviceId +
                       QStringLiteral("/versions/") + QString::number(accountKeyVersion);
  return thenOn(QCoreApplication::instance(), RestOps(client_).get(label("fetchWrappedAccountPrivkeyAtVersion"), path),
                [](const std::optional<FirestoreFields>& fields) -> std::optional<WrappedAccountPrivkeyWire> {
                  if (!fields) return std::nullopt;
                  return account_escrow_wire::wrappedPrivkeyFromMap(*fields);
                });
}

QFuture<std::optional<AccountDekEscrowWire>> RestAccountEscrowTransport::fetchDekEscrowAtVersion(
    std::int64_t dekVersion, const QString& documentUid, const QString& userUid) const {
  const QString path = userRoot(userUid) + QStringLiteral("/documents/") + documentUid +
                       QStringLiteral("/dek_escrow/") + QString::number(dekVersion);
  return thenOn(QCoreApplication::instance(), RestOps(client_).get(label("fetchDekEscrowAtVersion"), path),
                [](const std::optional<FirestoreFields>& fields) -> std::optional<AccountDekEscrowWire> {
                  if (!fields) return std::nullopt;
                  return account_escrow_wire::dekEscrowFromMap(*fields);
                });
}

QFuture<std::optional<AccountEscrowPublicKeyWire>> RestAccountEscrowTransport::probeNewestEscrowPublicKey(
    const QString& userUid) const {
  RestQuery query;
  query.orderBy = {FirestoreOrderBy{QStringLiteral("accountKeyVersion"), true}};
  query.limit = 1;
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).query(label("probeNewestEscrowPublicKey"), QStringLiteral("escrowPublicKey"),
                                       userRoot(userUid), query),
                [](const std::vector<FirestoreQueryDocument>& documents) -> std::optional<AccountEscrowPublicKeyWire> {
                  if (documents.empty()) return std::nullopt;
                  AccountEscrowPublicKeyWire wire = account_escrow_wire::escrowPublicKeyFromMap(documents.front().fields);
                  bool isNumber = false;
                  const qint64 id = df::documentIdOf(documents.front().name).toLongLong(&isNumber);
                  if (isNumber) wire.idVersion = id;
                  return wire;
                });
}

QFuture<std::optional<AccountEscrowPublicKeyWire>> RestAccountEscrowTransport::fetchEscrowPublicKeyAtVersion(
    std::int64_t accountKeyVersion, const QString& userUid) const {
  const QString path = userRoot(userUid) + QStringLiteral("/escrowPublicKey/") + QString::number(accountKeyVersion);
  return thenOn(QCoreApplication::instance(), RestOps(client_).get(label("fetchEscrowPublicKeyAtVersion"), path),
                [](const std::optional<FirestoreFields>& fields) -> std::optional<AccountEscrowPublicKeyWire> {
                  if (!fields) return std::nullopt;
                  return account_escrow_wire::escrowPublicKeyFromMap(*fields);
                });
}

std::shared_ptr<AccountEscrowTransport> accountEscrowTransportFor(const FirestoreAccess& access, IdTokenGetter token,
                                                                  std::shared_ptr<Clock> clock) {
  return restTransportFor<AccountEscrowTransport>(access, std::move(token),
                                                  [clock = std::move(clock)](FirestoreRestClient client) mutable {
                                                    return std::make_shared<RestAccountEscrowTransport>(
                                                        std::move(client), std::move(clock));
                                                  });
}

}  // namespace pv
