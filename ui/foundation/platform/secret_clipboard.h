// A clipboard for secrets (an authenticator key): the desktop's clipboard
// with the hint password managers and clipboard histories read as "do not
// keep" (x-kde-passwordManagerHint: secret), and a change count so that a
// copy can later be cleared only when nothing replaced it. Its futures are
// finished when they are given, on the calling thread.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>

#include "core/error.h"
#include "app/state/state_container.h"

class QClipboard;

namespace pv {

class SecretClipboardException : public Error {
 public:
  SecretClipboardException() : Error("SecretClipboardException()") {}
};

class SecretClipboard {
 public:
  virtual ~SecretClipboard();
  // The change count after the copy; fails with SecretClipboardException
  // when no count can be given.
  virtual QFuture<int> copy(const QString& text) = 0;
  // Clears the clipboard only when its change count is still `changeCount`.
  virtual QFuture<void> clearIfUnchanged(int changeCount) = 0;
};

// Over QClipboard; counts every change of the clipboard it hears of, ours
// and everyone else's. UI thread.
class MacSecretClipboard final : public QObject, public SecretClipboard {
 public:
  // The application's clipboard when none is given.
  explicit MacSecretClipboard(QClipboard* clipboard = nullptr);
  QFuture<int> copy(const QString& text) override;
  QFuture<void> clearIfUnchanged(int changeCount) override;
  [[nodiscard]] int changeCount() const noexcept { return changes_; }

 private:
  QClipboard* clipboard_;
  int changes_ = 0;
};

inline constexpr const char* kPasswordManagerHintType = "x-kde-passwordManagerHint";

extern const ComputedProvider<std::shared_ptr<SecretClipboard>> secretClipboardProvider;

}  // namespace pv
