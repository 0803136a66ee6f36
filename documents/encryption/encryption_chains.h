// The document manager's encryption operations: enabling encryption on the
// session's document, changing its password, unlocking a document before it
// is opened and finishing a recovery (DocumentManager's members of the same
// purpose say what each does). Its futures finish on the application's
// thread.
#pragma once

#include <QFuture>

#include <memory>
#include <vector>

class QString;

namespace pv {

class ManagerPort;
class SecretBytes;

[[nodiscard]] QFuture<std::vector<QString>> encryptSessionDocument(ManagerPort& port,
                                                                   std::shared_ptr<const SecretBytes> passwordBytes,
                                                                   std::shared_ptr<const SecretBytes> recoveryCodeBytes);
[[nodiscard]] QFuture<void> changeSessionPassword(ManagerPort& port,
                                                  std::shared_ptr<const SecretBytes> currentPasswordBytes,
                                                  std::shared_ptr<const SecretBytes> newPasswordBytes,
                                                  std::shared_ptr<const SecretBytes> newRecoveryCodeBytes);
[[nodiscard]] QFuture<std::shared_ptr<const SecretBytes>> unlockDocument(
    ManagerPort& port, const QString& path, std::shared_ptr<const SecretBytes> passwordBytes);
[[nodiscard]] QFuture<void> openAfterRecovery(ManagerPort& port, const QString& path, bool forceIfLivenessUnknown,
                                              std::shared_ptr<const SecretBytes> newPasswordBytes,
                                              std::shared_ptr<const SecretBytes> newRecoveryCodeBytes,
                                              std::shared_ptr<const SecretBytes> recoveryCodeBytes);

}  // namespace pv
