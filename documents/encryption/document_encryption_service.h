// Encryption at rest of a document file P: the conversion of a plain file
// into an SQLCipher file under a fresh 32-byte key with its key-slot sidecar
// P + ".pvkeys", the unlock of a slot with the password or the recovery
// code, and the re-wrap of the slots under new secrets. A document counts as
// encrypted exactly when its sidecar exists.
//
// Each operation comes in two forms: one that blocks on the calling thread
// (every key derivation takes hundreds of MiB and seconds), and one that
// runs it on the thread pool and returns a future that fails with the
// operation's own exception. Keys and secrets are held in wiped memory and
// never reach an exception text. Holds no state but its file layer; safe to
// share between threads.
#pragma once

#include <QByteArrayView>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace pv {

class EncryptionFiles;
class SecretBytes;
class Sodium;

using SharedSecret = std::shared_ptr<const SecretBytes>;

class DocumentEncryptionService {
 public:
  static constexpr qsizetype kDocumentIdBytes = 16;
  static constexpr qsizetype kRecoveryCodeBytes = 15;

  // Over the files of this computer.
  DocumentEncryptionService();
  explicit DocumentEncryptionService(std::shared_ptr<const EncryptionFiles> files);

  // Whether P + ".pvkeys" exists.
  [[nodiscard]] static bool hasPvKeys(const QString& path);
  [[nodiscard]] static QString pvKeysPath(const QString& path);

  // Converts the plain document at `path`, to which no connection may be
  // open, and gives its new key. The document stays as it was until the
  // encrypted copy, verified and with its sidecar written, is renamed over
  // it; on any failure no sidecar and no working copy remain and the first
  // error passes on. Throws StateError when the document has a sidecar
  // already, before anything is touched.
  [[nodiscard]] SecretBytes convertToEncrypted(const QString& path, QByteArrayView documentId,
                                               QByteArrayView passwordBytes, QByteArrayView recoveryCodeBytes,
                                               const Sodium& sodium) const;
  [[nodiscard]] QFuture<SharedSecret> convertToEncrypted(const QString& path, QByteArray documentId,
                                                         SharedSecret passwordBytes, SharedSecret recoveryCodeBytes,
                                                         std::shared_ptr<const Sodium> sodium) const;

  // The document key from the sidecar, read afresh. Throws PvKeysException
  // (PvKeysVersionException for another container version) for a sidecar
  // that cannot be read or lacks the slot, DecryptionFailedException for a
  // wrong secret, FileSystemException when the file cannot be read.
  [[nodiscard]] SecretBytes unlockWithPassword(const Sodium& sodium, const QString& path,
                                               QByteArrayView passwordBytes) const;
  [[nodiscard]] QFuture<SharedSecret> unlockWithPassword(std::shared_ptr<const Sodium> sodium, const QString& path,
                                                         SharedSecret passwordBytes) const;
  [[nodiscard]] SecretBytes unlockWithRecoveryCode(const Sodium& sodium, const QString& path,
                                                   QByteArrayView recoveryCodeBytes) const;
  [[nodiscard]] QFuture<SharedSecret> unlockWithRecoveryCode(std::shared_ptr<const Sodium> sodium,
                                                             const QString& path,
                                                             SharedSecret recoveryCodeBytes) const;

  // Replaces the sidecar by one with exactly a password slot and a
  // recovery-code slot under the new secrets, verified before it counts. On
  // any failure the previous sidecar is back in place, no ".bak" copy
  // remains and the first error passes on.
  void rewrapSlots(const QString& path, QByteArrayView documentId, QByteArrayView documentKey,
                   QByteArrayView newPasswordBytes, QByteArrayView newRecoveryCodeBytes, const Sodium& sodium) const;
  [[nodiscard]] QFuture<void> rewrapSlots(const QString& path, QByteArray documentId, SharedSecret documentKey,
                                          SharedSecret newPasswordBytes, SharedSecret newRecoveryCodeBytes,
                                          std::shared_ptr<const Sodium> sodium) const;

  // Fifteen random bytes.
  [[nodiscard]] static SecretBytes generateRecoveryCode(const Sodium& sodium);
  // The 15 bytes of a recovery code's text (case and separators ignored),
  // or none when it is not a valid 15-byte code.
  [[nodiscard]] static std::optional<SecretBytes> decodeRecoveryCode(const QString& text);

 private:
  void writeSidecar(const QString& path, QByteArrayView bytes) const;
  void verifySidecar(const Sodium& sodium, const QString& path, const SecretBytes& key, QByteArrayView passwordBytes,
                     QByteArrayView recoveryCodeBytes, const char* which) const;
  void removeQuietly(const QString& path) const noexcept;

  std::shared_ptr<const EncryptionFiles> files_;
};

}  // namespace pv
