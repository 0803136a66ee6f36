#include "documents/encryption/document_encryption_service.h"

#include <sodium.h>

#include <QFileInfo>

#include "core/crypto/recovery_code.h"
#include "database/engine/state_error.h"
#include "documents/crypto/pv_keys_container.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "documents/encryption/background_work.h"
#include "documents/encryption/encrypted_export.h"
#include "documents/encryption/encryption_files.h"
#include "documents/file_step_hook.h"

namespace pv {
namespace {

constexpr std::size_t kDocumentKeyBytes = 32;

QString workingCopyPath(const QString& path) { return path + QStringLiteral(".tmp-encrypting"); }
QString incomingSidecarPath(const QString& path) {
  return DocumentEncryptionService::pvKeysPath(path) + QStringLiteral(".tmp");
}

}  // namespace

DocumentEncryptionService::DocumentEncryptionService()
    : DocumentEncryptionService(std::make_shared<const LocalEncryptionFiles>()) {}

DocumentEncryptionService::DocumentEncryptionService(std::shared_ptr<const EncryptionFiles> files,
                                                     std::shared_ptr<const FileStepHook> steps)
    : files_(std::move(files)), steps_(std::move(steps)) {}

bool DocumentEncryptionService::hasPvKeys(const QString& path) { return QFileInfo::exists(pvKeysPath(path)); }

QString DocumentEncryptionService::pvKeysPath(const QString& path) { return path + QStringLiteral(".pvkeys"); }

void DocumentEncryptionService::removeQuietly(const QString& path) const noexcept {
  try {
    files_->remove(path);
  } catch (...) {
    // Clean-up after a failure: the failure itself is what the caller hears.
  }
}

void DocumentEncryptionService::reached(const char* step) const { reachedStep(steps_, step); }

// Flushed before anything relies on it: the slots are verified from this
// file, and only then does a rename make them count.
void DocumentEncryptionService::writeIncomingSidecar(const QString& path, QByteArrayView bytes) const {
  const QString incoming = incomingSidecarPath(path);
  try {
    files_->writeSynced(incoming, bytes);
  } catch (...) {
    removeQuietly(incoming);
    throw;
  }
}

SecretBytes DocumentEncryptionService::unlockFile(const Sodium& sodium, const QString& sidecarFile,
                                                  QByteArrayView secret, bool recoveryCode) const {
  const PvKeysContainer container = PvKeysContainer::deserialize(files_->readAll(sidecarFile));
  return unwrapDocumentKey(sodium, container, secret, recoveryCode ? SlotType::recoveryCode : SlotType::password);
}

void DocumentEncryptionService::verifySidecar(const Sodium& sodium, const QString& sidecarFile, const SecretBytes& key,
                                              QByteArrayView passwordBytes, QByteArrayView recoveryCodeBytes,
                                              const char* which) const {
  if (!unlockFile(sodium, sidecarFile, passwordBytes, false).equals(key.view())) {
    throw StateError(std::string(which) + " .pvkeys failed self-verification (password slot)");
  }
  if (!unlockFile(sodium, sidecarFile, recoveryCodeBytes, true).equals(key.view())) {
    throw StateError(std::string(which) + " .pvkeys failed self-verification (recovery-code slot)");
  }
}

SecretBytes DocumentEncryptionService::convertToEncrypted(const QString& path, QByteArrayView documentId,
                                                          QByteArrayView passwordBytes,
                                                          QByteArrayView recoveryCodeBytes,
                                                          const Sodium& sodium) const {
  const QString sidecar = pvKeysPath(path);
  const QString incoming = incomingSidecarPath(path);
  const QString working = workingCopyPath(path);
  // An existing sidecar is the only copy of an encrypted document's key:
  // the clean-up below must never be the one to delete it.
  if (files_->exists(sidecar)) throw StateError("This document is already encrypted.");
  SecretBytes key(kDocumentKeyBytes);
  sodium.randomBytes(key.span());
  if (files_->exists(working)) files_->remove(working);
  bool replaced = false;
  try {
    exportEncryptedCopy(path, working, key);
    sanityOpenEncrypted(working, key);
    reached("encrypted copy written");
    const PvKeysContainer container =
        buildPvKeysContainer(sodium, documentId, key.view(), passwordBytes, recoveryCodeBytes);
    writeIncomingSidecar(path, container.serialize());
    reached("key slots written aside");
    verifySidecar(sodium, incoming, key, passwordBytes, recoveryCodeBytes, "freshly written");
    reached("key slots verified");
    // P is untouched until here; from the rename on it opens only with the
    // slots just verified, which the next rename puts beside it.
    files_->rename(working, path);
    replaced = true;
    reached("encrypted copy in place");
    files_->rename(incoming, sidecar);
    reached("key slots in place");
  } catch (...) {
    // Once P is encrypted its slots stay where they are: the next open puts
    // them in place.
    if (!replaced) {
      removeQuietly(incoming);
      removeQuietly(working);
    }
    throw;
  }
  return key;
}

SecretBytes DocumentEncryptionService::unlockWithPassword(const Sodium& sodium, const QString& path,
                                                          QByteArrayView passwordBytes) const {
  return unlockFile(sodium, pvKeysPath(path), passwordBytes, false);
}

SecretBytes DocumentEncryptionService::unlockWithRecoveryCode(const Sodium& sodium, const QString& path,
                                                              QByteArrayView recoveryCodeBytes) const {
  return unlockFile(sodium, pvKeysPath(path), recoveryCodeBytes, true);
}

void DocumentEncryptionService::rewrapSlots(const QString& path, QByteArrayView documentId,
                                            QByteArrayView documentKey, QByteArrayView newPasswordBytes,
                                            QByteArrayView newRecoveryCodeBytes, const Sodium& sodium) const {
  const QString incoming = incomingSidecarPath(path);
  try {
    const PvKeysContainer container =
        buildPvKeysContainer(sodium, documentId, documentKey, newPasswordBytes, newRecoveryCodeBytes);
    writeIncomingSidecar(path, container.serialize());
    reached("new key slots written aside");
    verifySidecar(sodium, incoming, SecretBytes::copyOf(documentKey), newPasswordBytes, newRecoveryCodeBytes,
                  "rewrapped");
    reached("new key slots verified");
    // One rename: the old slots are gone with it, and no copy of them stays.
    files_->rename(incoming, pvKeysPath(path));
    reached("new key slots in place");
  } catch (...) {
    removeQuietly(incoming);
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
