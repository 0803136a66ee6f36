// "pennyvane/secret_clipboard" over the desktop's clipboard. "copy" ({"text"})
// puts the text there with the hint clipboard managers read as "do not keep"
// (x-kde-passwordManagerHint: secret) and replies the change count the
// handler keeps; "clearIfUnchanged" ({"changeCount"}) clears only while that
// count is current and the program still owns the clipboard, and replies
// whether it cleared. A "copy" with bad arguments is the error "bad-args",
// one the desktop's clipboard refused the error "clipboard-refused"; a
// "clearIfUnchanged" with bad arguments replies false. UI thread.
#pragma once

#include <QMimeData>
#include <QObject>
#include <QPointer>

class QClipboard;

namespace pv {

class MethodChannel;

inline constexpr const char* kClipboardRefusedCode = "clipboard-refused";

class ConcealedClipboardHandler final : public QObject {
 public:
  // Installs itself on `channel`, which must outlive it. The application's
  // clipboard when none is given.
  explicit ConcealedClipboardHandler(MethodChannel& channel, QClipboard* clipboard = nullptr);
  ~ConcealedClipboardHandler() override;
  // Our copies and every change heard of that replaced what we copied.
  [[nodiscard]] int changeCount() const noexcept { return changes_; }

 private:
  MethodChannel& channel_;
  QClipboard* clipboard_;
  QPointer<QMimeData> ours_;  // the clipboard's own; gone once it is replaced
  int changes_ = 0;
  bool writing_ = false;
};

}  // namespace pv
