#include "cloud/keys/services/account_escrow_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThreadPool>

#include <limits>
#include <utility>

#include "cloud/keys/codec/blob_codec.h"
#include "cloud/keys/escrow/key_escrow.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "core/clock.h"
#include "core/crypto/recovery_code.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/pool_task.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

constexpr qsizetype kRecoveryCodeBytes = 32;

using SharedCode = std::shared_ptr<const SecretBytes>;
using SharedRestore = std::shared_ptr<KeyEscrowRestoreResult>;

QString pendingItem(const QString& userUid) {
  return QString::fromLatin1(kPendingRecoveryCodeItem) + QLatin1Char('.') + userUid;
}

// The code's bytes, or none for a text that is not a valid code. The
// decoded copy is wiped.
SharedCode decodeCode(const QString& text) {
  std::optional<QByteArray> bytes = decodeRecoveryCode(text, kRecoveryCodeBytes);
  if (!bytes) return nullptr;
  auto code = std::make_shared<const SecretBytes>(SecretBytes::copyOf(*bytes));
  bytes->fill('\0');
  return code;
}

QString codeText(const SecretBytes& code) { return encodeRecoveryCode(code.view()); }

std::uint32_t escrowKeyVersion(std::int64_t version, const char* field) {
  if (version < 1 || version > std::numeric_limits<std::uint32_t>::max()) {
    throw ArgumentValueError(field, "must be between 1 and 4294967295", std::to_string(version));
  }
  return static_cast<std::uint32_t>(version);
}

QFuture<SharedRestore> restoreOnPool(std::shared_ptr<const Sodium> sodium, KeyEscrowBlob blob,
                                     KeyEscrowPurpose purpose, SharedCode code) {
  return runOnPool<SharedRestore>(
      [sodium = std::move(sodium), blob = std::move(blob), purpose, code = std::move(code)] {
        return std::make_shared<KeyEscrowRestoreResult>(restoreKeyFromEscrow(*sodium, blob, purpose, *code));
      },
      &escrowDerivationPool());
}

bool restartsSearch(const QString& reason) {
  return reason.startsWith(QLatin1String("MAC verification failed")) ||
         reason.startsWith(QLatin1String("unknown escrow blob version"));
}

// The first blob in `blobs` from `index` on that restores under the code;
// quarantined blobs and failed tries are passed over.
using SharedRestored = std::shared_ptr<KeyEscrowRestored>;

QFuture<SharedRestored> firstRestoring(std::shared_ptr<const Sodium> sodium,
                                                         std::shared_ptr<const QList<KeyEscrowBlob>> blobs,
                                                         qsizetype index, KeyEscrowPurpose purpose, SharedCode code) {
  if (index >= blobs->size()) return QtFuture::makeReadyFuture(SharedRestored());
  return continueOn(app(), restoreOnPool(sodium, blobs->at(index), purpose, code),
                    [sodium, blobs, index, purpose, code](
                        const QFuture<SharedRestore>& ended) -> QFuture<SharedRestored> {
                      if (holdsValue(ended)) {
                        if (auto* restored = std::get_if<KeyEscrowRestored>(ended.result().get())) {
                          return QtFuture::makeReadyFuture(std::make_shared<KeyEscrowRestored>(std::move(*restored)));
                        }
                      }
                      return firstRestoring(sodium, blobs, index + 1, purpose, code);
                    });
}

// Step 3 of the restore: the first record the code restores, or the reason.
struct PrivkeyFound {
  RestoredKey key;
  std::int64_t keyVersion = 0;
  bool used = false;
};
using PrivkeySearch = std::variant<PrivkeyFound, QString>;

QFuture<PrivkeySearch> searchPrivkeys(std::shared_ptr<const Sodium> sodium,
                                      std::shared_ptr<const QList<AccountPrivkeyRecoveryWire>> records,
                                      qsizetype index, SharedCode code, std::optional<QString> remembered,
                                      std::shared_ptr<RestoredKeyBuffers> buffers) {
  if (index >= records->size()) {
    return QtFuture::makeReadyFuture(PrivkeySearch(remembered.value_or(QString::fromUtf8(recovery_reason::kNoEscrow))));
  }
  return continueOn(
      app(), restoreOnPool(sodium, records->at(index).blob, KeyEscrowPurpose::accountPrivkey, code),
      [sodium, records, index, code, remembered, buffers](const QFuture<SharedRestore>& ended) -> QFuture<PrivkeySearch> {
        if (!holdsValue(ended)) {
          return searchPrivkeys(sodium, records, index + 1, code,
                                remembered.value_or(QString::fromUtf8(recovery_reason::kRejectedBeforeKdf)), buffers);
        }
        KeyEscrowRestoreResult& result = *ended.result();
        if (auto* restored = std::get_if<KeyEscrowRestored>(&result)) {
          auto key = std::make_shared<SecretBytes>(std::move(restored->key));
          buffers->add(key);
          return QtFuture::makeReadyFuture(
              PrivkeySearch(PrivkeyFound{key, restored->keyVersion, records->at(index).used}));
        }
        const QString reason = std::get<KeyEscrowQuarantined>(result).reason;
        if (!restartsSearch(reason)) return QtFuture::makeReadyFuture(PrivkeySearch(reason));
        return searchPrivkeys(sodium, records, index + 1, code, remembered.value_or(reason), buffers);
      });
}

template <class Wire>
std::shared_ptr<const QList<KeyEscrowBlob>> blobsOf(const QList<Wire>& records) {
  auto blobs = std::make_shared<QList<KeyEscrowBlob>>();
  for (const Wire& record : records) blobs->push_back(record.blob);
  return blobs;
}

AccountPrivkeyRecoveryResult quarantined(const QString& reason) {
  return AccountPrivkeyRecoveryQuarantined{reason};
}
QFuture<AccountPrivkeyRecoveryResult> quarantinedNow(const QString& reason) {
  return QtFuture::makeReadyFuture(quarantined(reason));
}

}  // namespace

namespace recovery_reason {
QString noPublishedKey(std::int64_t version) {
  return QStringLiteral("no escrowPublicKey published at version ") + QString::number(version) +
         QStringLiteral(" for this account — cannot verify the served public key corresponds to the recovered "
                        "private key");
}
}  // namespace recovery_reason

void RestoredKeyBuffers::add(const RestoredKey& key) {
  if (!key) return;
  keys_.push_back(key);
  if (observer_) observer_(key);
}

void RestoredKeyBuffers::wipe() noexcept {
  for (const RestoredKey& key : keys_) key->wipe();
}

QThreadPool& escrowDerivationPool() {
  static QThreadPool pool;
  static const bool configured = [] {
    pool.setMaxThreadCount(1);
    return true;
  }();
  (void)configured;
  return pool;
}

AccountEscrowService::AccountEscrowService(Parts parts)
    : sodium_(std::move(parts.sodium)),
      escrow_(std::move(parts.escrow)),
      keychain_(std::move(parts.keychain)),
      clock_(parts.clock ? std::move(parts.clock) : std::make_shared<SystemClock>()) {}

QFuture<std::optional<QString>> AccountEscrowService::ensureRecoveryCodeEnrolled(
    std::int64_t accountKeyVersion, const SecretBytes& accountPrivateKey, const SecretBytes& cabinetKey,
    std::int64_t cabinetKeyVersion, const SecretBytes& anchorKey, std::int64_t anchorKeyVersion,
    const QString& userUid) const {
  const std::uint32_t privkeyVersion = escrowKeyVersion(accountKeyVersion, "accountKeyVersion");
  const std::uint32_t cabinetVersion = escrowKeyVersion(cabinetKeyVersion, "cabinetKeyVersion");
  const std::uint32_t anchorVersion = escrowKeyVersion(anchorKeyVersion, "anchorKeyVersion");
  struct Keys {
    SecretBytes privkey;
    SecretBytes anchor;
    SecretBytes cabinet;
  };
  auto keys = std::make_shared<const Keys>(Keys{SecretBytes::copyOf(accountPrivateKey.view()),
                                                SecretBytes::copyOf(anchorKey.view()),
                                                SecretBytes::copyOf(cabinetKey.view())});
  const auto sodium = sodium_;
  const auto escrow = escrow_;
  const auto keychain = keychain_;
  const auto clock = clock_;
  const QString item = pendingItem(userUid);
  using Answer = std::optional<QString>;
  return thenOn(app(), keychain->read(item), [=](const std::optional<QString>& pendingText) {
    const SharedCode pending = pendingText ? decodeCode(*pendingText) : nullptr;
    return thenOn(app(), escrow->fetchRecoveryWrappedPrivkeysNewestFirst(userUid),
                  [=](const QList<AccountPrivkeyRecoveryWire>& existing) -> QFuture<Answer> {
                    if (!existing.isEmpty()) {
                      // Escrows exist: only a code still waiting to be shown
                      // that opens one of them is handed out again.
                      if (!pending) return QtFuture::makeReadyFuture(Answer());
                      return thenOn(app(),
                                    firstRestoring(sodium, blobsOf(existing), 0, KeyEscrowPurpose::accountPrivkey,
                                                   pending),
                                    [=](const SharedRestored& opened) -> QFuture<Answer> {
                                      if (opened) return QtFuture::makeReadyFuture(Answer(codeText(*pending)));
                                      return thenOn(app(), keychain->remove(item), [] { return Answer(); });
                                    });
                    }
                    SharedCode code = pending;
                    QFuture<void> kept = QtFuture::makeReadyFuture();
                    if (!code) {
                      code = std::make_shared<const SecretBytes>(mintBlobContentKey(*sodium));
                      kept = keychain->write(item, codeText(*code));
                    }
                    return thenOn(app(), kept, [=]() {
                      struct Blobs {
                        KeyEscrowBlob privkey, anchor, cabinet;
                      };
                      QFuture<Blobs> minted = runOnPool<Blobs>(
                          [sodium, keys, code, privkeyVersion, anchorVersion, cabinetVersion] {
                            return Blobs{
                                mintKeyEscrowBlob(*sodium, keys->privkey, privkeyVersion,
                                                  KeyEscrowPurpose::accountPrivkey, *code),
                                mintKeyEscrowBlob(*sodium, keys->anchor, anchorVersion, KeyEscrowPurpose::anchor,
                                                  *code),
                                mintKeyEscrowBlob(*sodium, keys->cabinet, cabinetVersion, KeyEscrowPurpose::cabinet,
                                                  *code)};
                          },
                          &escrowDerivationPool());
                      return thenOn(app(), minted, [=](const Blobs& blobs) {
                        const std::int64_t now = clock->now().toMSecsSinceEpoch();
                        return thenOn(app(),
                                      escrow->createRecoveryWrappedBlobs(blobs.privkey, blobs.anchor, blobs.cabinet,
                                                                         now, userUid),
                                      [code] { return Answer(codeText(*code)); });
                      });
                    });
                  });
  });
}

QFuture<void> AccountEscrowService::confirmRecoveryCodeShown(const QString& userUid) const {
  return keychain_->remove(pendingItem(userUid));
}

QFuture<AccountPrivkeyRecoveryResult> AccountEscrowService::restoreAccountPrivkeyViaRecoveryCode(
    const QString& typedCode, std::shared_ptr<const AccountKeyStore> accountKeyStore, const QString& userUid,
    std::shared_ptr<RestoredKeyBuffers> buffers) const {
  if (!buffers) buffers = std::make_shared<RestoredKeyBuffers>();
  const SharedCode code = decodeCode(typedCode);
  if (!code) return quarantinedNow(QString::fromUtf8(recovery_reason::kMalformedCode));
  const auto sodium = sodium_;
  const auto escrow = escrow_;

  QFuture<AccountPrivkeyRecoveryResult> steps = thenOn(
      app(), escrow->fetchRecoveryWrappedPrivkeysNewestFirst(userUid),
      [=](const QList<AccountPrivkeyRecoveryWire>& records) -> QFuture<AccountPrivkeyRecoveryResult> {
        if (records.isEmpty()) return quarantinedNow(QString::fromUtf8(recovery_reason::kNoEscrow));
        const auto list = std::make_shared<const QList<AccountPrivkeyRecoveryWire>>(records);
        return thenOn(app(), searchPrivkeys(sodium, list, 0, code, std::nullopt, buffers),
                      [=](const PrivkeySearch& search) -> QFuture<AccountPrivkeyRecoveryResult> {
                        if (const auto* reason = std::get_if<QString>(&search)) return quarantinedNow(*reason);
                        const PrivkeyFound found = std::get<PrivkeyFound>(search);
                        if (found.used) return quarantinedNow(QString::fromUtf8(recovery_reason::kAlreadyUsed));
                        const std::int64_t version = found.keyVersion;
                        return thenOn(
                            app(), escrow->fetchEscrowPublicKeyAtVersion(version, userUid),
                            [=](const std::optional<AccountEscrowPublicKeyWire>& served)
                                -> QFuture<AccountPrivkeyRecoveryResult> {
                              if (!served || served->accountKeyVersion != version) {
                                return quarantinedNow(recovery_reason::noPublishedKey(version));
                              }
                              const QByteArray derived = deriveAccountPublicKey(*sodium, *found.key);
                              if (derived.size() != served->escrowPublicKey.size() ||
                                  derived != served->escrowPublicKey) {
                                return quarantinedNow(QString::fromUtf8(recovery_reason::kServedKeyMismatch));
                              }
                              return thenOn(
                                  app(), accountKeyStore->wouldAccept(version, userUid, derived),
                                  [=](bool accepts) -> QFuture<AccountPrivkeyRecoveryResult> {
                                    if (!accepts) {
                                      return quarantinedNow(QString::fromUtf8(recovery_reason::kHoldsOtherKey));
                                    }
                                    auto recovered = std::make_shared<AccountPrivkeyRecovered>(
                                        AccountPrivkeyRecovered{found.key, version, {}, {}, {}, {}});
                                    return thenOn(
                                        app(), escrow->fetchRecoveryWrappedAnchorsNewestFirst(userUid),
                                        [=](const QList<AccountAnchorRecoveryWire>& anchors) {
                                          return thenOn(
                                              app(),
                                              firstRestoring(sodium, blobsOf(anchors), 0, KeyEscrowPurpose::anchor,
                                                             code),
                                              [=](const SharedRestored& anchor) {
                                                if (anchor) {
                                                  recovered->anchorKey =
                                                      std::make_shared<SecretBytes>(std::move(anchor->key));
                                                  recovered->anchorKeyVersion = anchor->keyVersion;
                                                  buffers->add(recovered->anchorKey);
                                                }
                                                QFuture<SharedRestored> cabinet =
                                                    QtFuture::makeReadyFuture(SharedRestored());
                                                if (anchor) {
                                                  cabinet = thenOn(
                                                      app(), escrow->fetchRecoveryWrappedCabinetsNewestFirst(userUid),
                                                      [=](const QList<AccountCabinetRecoveryWire>& cabinets) {
                                                        return firstRestoring(sodium, blobsOf(cabinets), 0,
                                                                              KeyEscrowPurpose::cabinet, code);
                                                      });
                                                }
                                                return thenOn(
                                                    app(), cabinet,
                                                    [=](const SharedRestored& cabinetKey) {
                                                      if (cabinetKey) {
                                                        recovered->cabinetKey =
                                                            std::make_shared<SecretBytes>(std::move(cabinetKey->key));
                                                        recovered->cabinetKeyVersion = cabinetKey->keyVersion;
                                                        buffers->add(recovered->cabinetKey);
                                                      }
                                                      QFuture<bool> marked;
                                                      if (!recovered->anchorKeyVersion) {
                                                        marked = escrow->markRecoveryWrappedPrivkeyUsedIfNotAlready(
                                                            version, userUid);
                                                      } else if (!recovered->cabinetKeyVersion) {
                                                        marked =
                                                            escrow->markRecoveryWrappedPrivkeyAndAnchorUsedIfNotAlready(
                                                                *recovered->anchorKeyVersion, version, userUid);
                                                      } else {
                                                        marked = escrow
                                                                     ->markRecoveryWrappedPrivkeyAnchorAndCabinetUsedIfNotAlready(
                                                                         *recovered->anchorKeyVersion,
                                                                         *recovered->cabinetKeyVersion, version,
                                                                         userUid);
                                                      }
                                                      return thenOn(app(), marked, [recovered](bool won) {
                                                        if (!won) {
                                                          return quarantined(
                                                              QString::fromUtf8(recovery_reason::kAlreadyUsed));
                                                        }
                                                        return AccountPrivkeyRecoveryResult(*recovered);
                                                      });
                                                    });
                                              });
                                        });
                                  });
                            });
                      });
      });
  return continueOn(app(), steps,
                    [buffers](const QFuture<AccountPrivkeyRecoveryResult>& ended) -> QFuture<AccountPrivkeyRecoveryResult> {
                      if (!holdsValue(ended) || !std::holds_alternative<AccountPrivkeyRecovered>(ended.result())) {
                        buffers->wipe();
                      }
                      return ended;
                    });
}

QFuture<SharedAccountDekRestore> AccountEscrowService::restoreDekFromAccount(
    const QByteArray& accountPublicKey, const SecretBytes& accountPrivateKey, std::int64_t dekVersion,
    const QString& documentUid, const SecretBytes& anchorKey, std::int64_t anchorKeyVersion,
    const QString& userUid) const {
  struct Held {
    KeyPair account;
    SecretBytes anchor;
  };
  auto held = std::make_shared<const Held>(
      Held{KeyPair{accountPublicKey, SecretBytes::copyOf(accountPrivateKey.view())}, SecretBytes::copyOf(anchorKey.view())});
  const auto sodium = sodium_;
  return thenOn(app(), escrow_->fetchDekEscrowAtVersion(dekVersion, documentUid, userUid),
                [=](const std::optional<AccountDekEscrowWire>& wire) -> SharedAccountDekRestore {
                  if (!wire) return nullptr;
                  if (!wire->anchorMac || !wire->dekVersion || !wire->sealed || !wire->anchorKeyVersion) {
                    return std::make_shared<AccountDekRestoreResult>(AccountDekUnanchored{});
                  }
                  if (*wire->dekVersion != dekVersion || *wire->anchorKeyVersion != anchorKeyVersion ||
                      !verifyDekEscrowAnchorMac(*sodium, anchorKeyVersion, dekVersion, documentUid, held->anchor,
                                                *wire->anchorMac, *wire->sealed, userUid)) {
                    return std::make_shared<AccountDekRestoreResult>(AccountDekAnchorForged{});
                  }
                  AccountDekUnwrapResult opened = unwrapDekFromAccount(
                      *sodium, held->account, AccountDekEscrow{userUid, *wire->sealed}, dekVersion, documentUid, userUid);
                  if (auto* dek = std::get_if<AccountDekUnwrapped>(&opened)) {
                    return std::make_shared<AccountDekRestoreResult>(std::move(*dek));
                  }
                  return std::make_shared<AccountDekRestoreResult>(std::get<AccountDekQuarantined>(std::move(opened)));
                });
}

}  // namespace pv
