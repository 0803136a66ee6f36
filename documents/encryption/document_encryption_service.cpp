#include "documents/encryption/document_encryption_service.h"

#include <sodium.h>

#include <QFileInfo>

#include "core/crypto/recovery_code.h"
#include "database/engine/state_error.h"
#include "documents/crypto/pv_keys_container.h"
#include "documents/crypto/secret_bytes.h"
#include "documents/crypto/sodium_library.h"
#include "documents/encryption/background_work.h"
#include "documents/encryption/encrypted_export.h"
#include "documents/encryption/encryption_files.h"

namespace pv {
namespace {

constexpr std::size_t kDocumentKeyBytes = 32;

QString workingCopyPath(const QString& path) { return path + QStringLiteral(".tmp-encrypting"); }

}  // namespace

DocumentEncryptionService::DocumentEncryptionService()
    : DocumentEncryptionService(std::make_shared<const LocalEncryptionFiles>()) {}

DocumentEncryptionService::DocumentEncryptionService(std::shared_ptr<const EncryptionFiles> files)
    : files_(std::move(files)) {}

bool DocumentEncryptionService::hasPvKeys(const QString& path) { return QFileInfo::exists(pvKeysPath(path)); }

QString DocumentEncryptionService::pvKeysPath(const QString& path) { return path + QStringLiteral(".pvkeys"); }

void DocumentEncryptionService::removeQuietly(const QString& path) const noexcept {
  try {
    files_->remove(path);
  } catch (...) {
    // Clean-up after a failure: the failure itself is what the caller hears.
  }
}

// Through P.pvkeys.tmp, flushed, then one rename: a reader sees the old
// sidecar or the new one, never a part.
void DocumentEncryptionService::writeSidecar(const QString& path, QByteArrayView bytes) const {
  const QString target = pvKeysPath(path);
  const QString working = target + QStringLiteral(".tmp");
  try {
    files_->writeSynced(working, bytes);
    files_->rename(working, target);
  } catch (...) {
    removeQuietly(working);
    throw;
  }
}

void DocumentEncryptionService::verifySidecar(const Sodium& sodium, const QString& path, const SecretBytes& key,
                                              QByteArrayView passwordBytes, QByteArrayView recoveryCodeBytes,
                                              const char* which) const {
  if (!unlockWithPassword(sodium, path, passwordBytes).equals(key.view())) {
    throw StateError(std::string(which) + " .pvkeys failed self-verification (password slot)");
  }
  if (!unlockWithRecoveryCode(sodium, path, recoveryCodeBytes).equals(key.view())) {
    throw StateError(std::string(which) + " .pvkeys failed self-verification (recovery-code slot)");
  }
}

SecretBytes DocumentEncryptionService::convertToEncrypted(const QString& path, QByteArrayView documentId,
                                                          QByteArrayView passwordBytes,
                                                          QByteArrayView recoveryCodeBytes,
                                                          const Sodium& sodium) const {
  const QString sidecar = pvKeysPath(path);
  const QString working = workingCopyPath(path);
  // An existing sidecar is the only copy of an encrypted document's key:
  // the clean-up below must never be the one to delete it.
  if (files_->exists(sidecar)) throw StateError("This document is already encrypted.");
  SecretBytes key(kDocumentKeyBytes);
  sodium.randomBytes(key.span());
  if (files_->exists(working)) files_->remove(working);
  try {
    exportEncryptedCopy(path, working, key);
    sanityOpenEncrypted(working, key);
    const PvKeysContainer container =
        buildPvKeysContainer(sodium, documentId, key.view(), passwordBytes, recoveryCodeBytes);
    writeSidecar(path, container.serialize());
    verifySidecar(sodium, path, key, passwordBytes, recoveryCodeBytes, "freshly written");
    // P is untouched until here.
    files_->rename(working, path);
  } catch (...) {
    removeQuietly(sidecar);
    removeQuietly(working);
    throw;
  }
  return key;
}

SecretBytes DocumentEncryptionService::unlockWithPassword(const Sodium& sodium, const QString& path,
                                                          QByteArrayView passwordBytes) const {
  const PvKeysContainer container = PvKeysContainer::deserialize(files_->readAll(pvKeysPath(path)));
  return unwrapDocumentKey(sodium, container, passwordBytes, SlotType::password);
}

SecretBytes DocumentEncryptionService::unlockWithRecoveryCode(const Sodium& sodium, const QString& path,
                                                              QByteArrayView recoveryCodeBytes) const {
  const PvKeysContainer container = PvKeysContainer::deserialize(files_->readAll(pvKeysPath(path)));
  return unwrapDocumentKey(sodium, container, recoveryCodeBytes, SlotType::recoveryCode);
}

void DocumentEncryptionService::rewrapSlots(const QString& path, QByteArrayView documentId,
                                            QByteArrayView documentKey, QByteArrayView newPasswordBytes,
                                            QByteArrayView newRecoveryCodeBytes, const Sodium& sodium) const {
  const QString sidecar = pvKeysPath(path);
  const QString backup = sidecar + QStringLiteral(".bak");
  bool copied = false;
  try {
    if (files_->exists(sidecar)) {
      files_->copy(sidecar, backup);
      copied = true;
    }
    const PvKeysContainer container =
        buildPvKeysContainer(sodium, documentId, documentKey, newPasswordBytes, newRecoveryCodeBytes);
    writeSidecar(path, container.serialize());
    verifySidecar(sodium, path, SecretBytes::copyOf(documentKey), newPasswordBytes, newRecoveryCodeBytes,
                  "rewrapped");
    if (files_->exists(backup)) files_->remove(backup);
  } catch (...) {
    if (copied) {
      try {
        if (files_->exists(backup)) files_->rename(backup, sidecar);
      } catch (...) {
        // The re-wrap's failure is the one to report.
      }
    }
    throw;
  }
}

SecretBytes DocumentEncryptionService::generateRecoveryCode(const Sodium& sodium) {
  SecretBytes code(static_cast<std::size_t>(kRecoveryCodeBytes));
  sodium.randomBytes(code.span());
  return code;
}

std::optional<SecretBytes> DocumentEncryptionService::decodeRecoveryCode(const QString& text) {
  std::optional<QByteArray> bytes = pv::decodeRecoveryCode(text, kRecoveryCodeBytes);
  if (!bytes) return std::nullopt;
  SecretBytes code = SecretBytes::copyOf(*bytes);
  sodium_memzero(bytes->data(), static_cast<std::size_t>(bytes->size()));
  return code;
}

// ---- The same on the thread pool.

QFuture<SharedSecret> DocumentEncryptionService::convertToEncrypted(const QString& path, QByteArray documentId,
                                                                    SharedSecret passwordBytes,
                                                                    SharedSecret recoveryCodeBytes,
                                                                    std::shared_ptr<const Sodium> sodium) const {
  return runInBackground([service = *this, path, documentId, passwordBytes, recoveryCodeBytes, sodium] {
    return std::make_shared<const SecretBytes>(service.convertToEncrypted(
        path, documentId, passwordBytes->view(), recoveryCodeBytes->view(), *sodium));
  });
}

QFuture<SharedSecret> DocumentEncryptionService::unlockWithPassword(std::shared_ptr<const Sodium> sodium,
                                                                    const QString& path,
                                                                    SharedSecret passwordBytes) const {
  return runInBackground([service = *this, sodium, path, passwordBytes] {
    return std::make_shared<const SecretBytes>(service.unlockWithPassword(*sodium, path, passwordBytes->view()));
  });
}

QFuture<SharedSecret> DocumentEncryptionService::unlockWithRecoveryCode(std::shared_ptr<const Sodium> sodium,
                                                                        const QString& path,
                                                                        SharedSecret recoveryCodeBytes) const {
  return runInBackground([service = *this, sodium, path, recoveryCodeBytes] {
    return std::make_shared<const SecretBytes>(
        service.unlockWithRecoveryCode(*sodium, path, recoveryCodeBytes->view()));
  });
}

QFuture<void> DocumentEncryptionService::rewrapSlots(const QString& path, QByteArray documentId,
                                                     SharedSecret documentKey, SharedSecret newPasswordBytes,
                                                     SharedSecret newRecoveryCodeBytes,
                                                     std::shared_ptr<const Sodium> sodium) const {
  return runInBackground(
      [service = *this, path, documentId, documentKey, newPasswordBytes, newRecoveryCodeBytes, sodium] {
        service.rewrapSlots(path, documentId, documentKey->view(), newPasswordBytes->view(),
                            newRecoveryCodeBytes->view(), *sodium);
      });
}

}  // namespace pv
