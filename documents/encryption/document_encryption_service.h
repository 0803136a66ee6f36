// Encryption at rest of a document file P: the conversion of a plain file
// into an SQLCipher file under a fresh 32-byte key with its key-slot sidecar
// P + ".pvkeys", the unlock of a slot with the password or the recovery
// code, and the re-wrap of the slots under new secrets. A document counts as
// encrypted exactly when its sidecar exists.
//
// Each operation comes in two forms: one that blocks on the calling thread
// (every key derivation takes hundreds of MiB and seconds), and one that
// runs it on the thread pool and returns a future that fails with the
// operation's own exception and finishes on the application's thread, from
// its event loop. Keys and secrets are held in wiped memory and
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
class FileStepHook;
class SecretBytes;
class Sodium;

using SharedSecret = std::shared_ptr<const SecretBytes>;

class DocumentEncryptionService {
 public:
  static constexpr qsizetype kDocumentIdBytes = 16;
  static constexpr qsizetype kRecoveryCodeBytes = 15;

  // Over the files of this computer.
  DocumentEncryptionService();
  // `steps` hears each file step once it is on disk; none in the program.
  explicit DocumentEncryptionService(std::shared_ptr<const EncryptionFiles> files,
                                     std::shared_ptr<const FileStepHook> steps = nullptr);

  // Whether P + ".pvkeys" exists.
  [[nodiscard]] static bool hasPvKeys(const QString& path);
  [[nodiscard]] static QString pvKeysPath(const QString& path);

  // Converts the plain document at `path`, to which no connection may be
  // open, and gives its new key. The sidecar is written and verified as
  // P.pvkeys.tmp; then the encrypted copy is renamed over P and the sidecar
  // into place (settleInterruptedSteps finishes a conversion stopped between
  // the two). On a failure before the first rename P is the plain document,
  // no sidecar and no working copy remain and the first error passes on; a
  // failure of the last rename leaves P encrypted with its verified slots
  // waiting for the next open. Throws StateError when the document has a
  // sidecar already, before anything is touched.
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
  // recovery-code slot under the new secrets, written and verified as
  // P.pvkeys.tmp before one rename puts it in place: the sidecar is always
  // the old one or the verified new one, and no copy of the old slots is
  // made. On any failure the old sidecar stays, no working file remains and
  // the first error passes on.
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
  // Writes the sidecar's bytes to P.pvkeys.tmp, flushed.
  void writeIncomingSidecar(const QString& path, QByteArrayView bytes) const;
  void verifySidecar(const Sodium& sodium, const QString& sidecarFile, const SecretBytes& key,
                     QByteArrayView passwordBytes, QByteArrayView recoveryCodeBytes, const char* which) const;
  [[nodiscard]] SecretBytes unlockFile(const Sodium& sodium, const QString& sidecarFile, QByteArrayView secret,
                                       bool recoveryCode) const;
  void removeQuietly(const QString& path) const noexcept;
  void reached(const char* step) const;

  std::shared_ptr<const EncryptionFiles> files_;
  std::shared_ptr<const FileStepHook> steps_;
};

}  // namespace pv
