// "pennyvane/secret_clipboard" over the desktop's clipboard. "copy" ({"text"})
// puts the text there with the hint clipboard managers read as "do not keep"
// (x-kde-passwordManagerHint: secret) and replies the change count the
// handler keeps; "clearIfUnchanged" ({"changeCount"}) clears only while that
// count is current and the program still owns the clipboard, and replies
// whether it cleared. A "copy" with bad arguments is the error "bad-args"; a
// "clearIfUnchanged" with bad ones replies false. UI thread.
#pragma once

#include <QObject>

class QClipboard;

namespace pv {

class MethodChannel;

class ConcealedClipboardHandler final : public QObject {
 public:
  // Installs itself on `channel`, which must outlive it. The application's
  // clipboard when none is given.
  explicit ConcealedClipboardHandler(MethodChannel& channel, QClipboard* clipboard = nullptr);
  ~ConcealedClipboardHandler() override;
  // Every change of the clipboard heard of, ours and everyone else's.
  [[nodiscard]] int changeCount() const noexcept { return changes_; }

 private:
  MethodChannel& channel_;
  QClipboard* clipboard_;
  int changes_ = 0;
  bool writing_ = false;
};

}  // namespace pv
