#include "cloud/keys/identity/sync_identity_binding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QSaveFile>

#include <array>
#include <span>

#include "app/platform/host_channels.h"
#include "app/state/sign_in_services.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "core/future_watch.h"
#include "core/uid.h"

#ifndef PV_RELEASE_BUNDLE_ID
#define PV_RELEASE_BUNDLE_ID ""
#endif

namespace pv {

namespace {

Q_LOGGING_CATEGORY(lcBinding, "sync_identity_binding")

constexpr qsizetype kSaltBytes = 32;

QObject* app() { return QCoreApplication::instance(); }

QFuture<SyncIdentityBindingResult> given(SyncIdentityBindingOutcome outcome) {
  return QtFuture::makeReadyFuture(SyncIdentityBindingResult{outcome});
}

std::optional<QByteArray> mintAndPersistSalt(const QString& folder, const SecureRandom& random) {
  QByteArray salt(kSaltBytes, '\0');
  random.fill(std::span(reinterpret_cast<unsigned char*>(salt.data()), static_cast<std::size_t>(salt.size())));
  if (!QDir().mkpath(folder)) return std::nullopt;
  QSaveFile file(QDir(folder).filePath(QString::fromLatin1(kDeviceSaltFile)));
  if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
  const QByteArray text = salt.toBase64();
  if (file.write(text) != text.size() || !file.commit()) return std::nullopt;
  return salt;
}

// Steps 2 to 6 of the check, once the digest is known.
QFuture<SyncIdentityBindingResult> bindTo(const KeychainKeyValueStore& store, const QString& digest,
                                          const std::optional<QString>& finishedReason) {
  using Outcome = SyncIdentityBindingOutcome;
  const QString entry = QString::fromLatin1(kMachineIdentityBindingEntry);
  if (finishedReason == QLatin1String(kWipeReasonMismatch)) {
    return thenOn(app(), store.write(entry, digest), [] { return SyncIdentityBindingResult{Outcome::mismatchWiped}; });
  }
  return thenOn(app(), store.read(entry), [store, entry, digest](const std::optional<QString>& stored) {
    if (!stored || stored->isEmpty()) {
      return thenOn(app(), store.write(entry, digest),
                    [] { return SyncIdentityBindingResult{Outcome::establishedFirstRun}; });
    }
    if (*stored == digest) return given(Outcome::matched);
    qCWarning(lcBinding).noquote() << "sync identity binding mismatch: wiping pv_sync.* — this machine did not "
                                      "establish the recorded binding (restored or migrated)";
    return thenOn(app(), wipeSyncIdentity(store, QString::fromLatin1(kWipeReasonMismatch)), [store, entry, digest] {
      return thenOn(app(), store.write(entry, digest), [] { return SyncIdentityBindingResult{Outcome::mismatchWiped}; });
    });
  });
}

}  // namespace

PlatformDeviceIdentifierReader::~PlatformDeviceIdentifierReader() = default;

MachineIdReader::MachineIdReader(QStringList paths) : paths_(std::move(paths)) {}

QStringList MachineIdReader::defaultPaths() {
  return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

QFuture<std::optional<QString>> MachineIdReader::read() const {
  for (const QString& path : paths_) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    if (std::optional<QString> id = machineIdFromText(file.read(4096))) return QtFuture::makeReadyFuture(id);
  }
  return QtFuture::makeReadyFuture(std::optional<QString>());
}

std::optional<QString> machineIdFromText(const QByteArray& text) {
  const QString id = QString::fromUtf8(text).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

SaltText parseSaltText(const QByteArray& text) {
  const QByteArray trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  auto decoded =
      QByteArray::fromBase64Encoding(trimmed, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || (*decoded).size() != kSaltBytes) return {SaltText::Kind::malformed, {}};
  return {SaltText::Kind::salt, std::move(*decoded)};
}

std::optional<QByteArray> loadOrCreateDeviceSalt(const QString& folder, const SecureRandom& random) {
  try {
    const QString path = QDir(folder).filePath(QString::fromLatin1(kDeviceSaltFile));
    const QFileInfo info(path);
    if (!info.exists()) return mintAndPersistSalt(folder, random);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const SaltText parsed = parseSaltText(file.read(4096));
    switch (parsed.kind) {
      case SaltText::Kind::blank:
        return mintAndPersistSalt(folder, random);
      case SaltText::Kind::salt:
        return parsed.salt;
      case SaltText::Kind::malformed:
        break;
    }
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<QString> syncIdentityBindingDigest(const QByteArray& salt, const QString& platformId) {
  const QString id = platformId.trimmed().toLower();
  if (id.isEmpty()) return std::nullopt;
  const QByteArray message = QByteArrayLiteral("pennyvane/sync-identity-binding/v1|") + id.toUtf8();
  const QByteArray mac = QMessageAuthenticationCode::hash(message, salt, QCryptographicHash::Sha256);
  return QString::fromLatin1(mac.toBase64(QByteArray::Base64UrlEncoding));
}

QFuture<std::optional<QString>> computeSyncIdentityBindingDigest(
    const QString& folder, std::shared_ptr<const PlatformDeviceIdentifierReader> reader,
    std::shared_ptr<const SecureRandom> random) {
  return continueOn(app(), reader->read(), [folder, random](const QFuture<std::optional<QString>>& ended) {
    if (!holdsValue(ended) || !ended.result()) return std::optional<QString>();
    const QString id = ended.result()->trimmed().toLower();
    if (id.isEmpty()) return std::optional<QString>();
    const std::optional<QByteArray> salt = loadOrCreateDeviceSalt(folder, *random);
    if (!salt) return std::optional<QString>();
    return syncIdentityBindingDigest(*salt, id);
  });
}

QString releaseBundleIdentifier() { return QStringLiteral(PV_RELEASE_BUNDLE_ID); }

QFuture<SyncIdentityBindingResult> checkSyncIdentityBinding(const QString& folder,
                                                            const std::optional<QString>& bundleId,
                                                            const SyncIdentityBindingSetup& setup) {
  using Outcome = SyncIdentityBindingOutcome;
  if (setup.releaseBundleId.isEmpty() || (bundleId && *bundleId != setup.releaseBundleId)) {
    qCInfo(lcBinding).noquote() << "sync identity binding check skipped: bundle id \"" + bundleId.value_or(QString()) +
                                       "\" is not the release build's (\"" + setup.releaseBundleId +
                                       "\"), so it could only mismatch-wipe the shared keychain identity";
    return given(Outcome::skippedNonReleaseBuild);
  }
  const std::shared_ptr<const KeychainKeyValueStore> store = setup.store;
  // A wipe that could not be finished gives no reason; the check goes on.
  const QFuture<std::optional<QString>> finished = continueOn(
      app(), finishInterruptedSyncIdentityWipe(*store), [](const QFuture<std::optional<QString>>& ended) {
        return holdsValue(ended) ? ended.result() : std::optional<QString>();
      });
  const QFuture<SyncIdentityBindingResult> bound =
      thenOn(app(), finished, [store, folder, setup](const std::optional<QString>& reason) {
        return thenOn(app(), computeSyncIdentityBindingDigest(folder, setup.reader, setup.random),
                      [store, reason](const std::optional<QString>& digest) {
                        if (!digest) {
                          qCInfo(lcBinding) << "sync identity binding check skipped: platform id unavailable this "
                                               "launch";
                          return given(Outcome::skippedIdentifierUnavailable);
                        }
                        return bindTo(*store, *digest, reason);
                      });
      });
  return continueOn(app(), bound, [](const QFuture<SyncIdentityBindingResult>& ended) {
    if (holdsValue(ended)) return ended.result();
    const std::exception_ptr failure = failureOf(ended);
    qCWarning(lcBinding).noquote() << "sync identity binding check failed unexpectedly — skipping, never wiping: " +
                                          (failure ? describeSyncIdentityWipeError(failure)
                                                   : QStringLiteral("the check was dropped"));
    return SyncIdentityBindingResult{Outcome::skippedIdentifierUnavailable};
  });
}

SyncIdentityBindingCheck launchSyncIdentityBindingCheck(std::shared_ptr<SecretStore> keychain,
                                                        const HostChannels& channels) {
  return [keychain = std::move(keychain), channels](const QString& folder, const std::optional<QString>& bundleId) {
    SyncIdentityBindingSetup setup;
    setup.store = std::make_shared<const KeychainKeyValueStore>(keychain, channels);
    setup.reader = std::make_shared<const MachineIdReader>();
    setup.random = std::make_shared<const SodiumSecureRandom>();
    setup.releaseBundleId = releaseBundleIdentifier();
    return checkSyncIdentityBinding(folder, bundleId, setup);
  };
}

}  // namespace pv
