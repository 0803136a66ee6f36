// A clipboard for secrets (an authenticator key): the host's
// "pennyvane/secret_clipboard" channel puts them on the desktop's clipboard
// with the hint password managers and clipboard histories read as "do not
// keep" (x-kde-passwordManagerHint: secret), and gives a change count so
// that a copy can later be cleared only when nothing replaced it. Its
// futures finish on the UI thread.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>

#include "core/error.h"
#include "app/state/state_fwd.h"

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
  // Clears the clipboard only when its change count is still `changeCount`;
  // never fails.
  virtual QFuture<void> clearIfUnchanged(int changeCount) = 0;
};

class MethodChannel;

// The client of the host's channel, which must outlive it; with none, a
// copy fails and a clear does nothing. UI thread.
class MacSecretClipboard final : public SecretClipboard {
 public:
  explicit MacSecretClipboard(MethodChannel* channel);
  QFuture<int> copy(const QString& text) override;
  QFuture<void> clearIfUnchanged(int changeCount) override;

 private:
  MethodChannel* channel_;
};

inline constexpr const char* kPasswordManagerHintType = "x-kde-passwordManagerHint";

extern const ComputedProvider<std::shared_ptr<SecretClipboard>> secretClipboardProvider;

}  // namespace pv
