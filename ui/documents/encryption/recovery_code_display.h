// Shows a recovery code once and asks for its last group back, so that the
// user proves it was saved. "Copy" goes through the secret clipboard, and
// the copy is cleared when the display goes unless something replaced it.
// UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pv {

class SecretClipboard;

class RecoveryCodeDisplay final : public QWidget {
 public:
  // `codeText`: five groups of five joined by "-". `onConfirmed` hears, on
  // every edit, whether the trimmed, upper-cased input is the last group.
  RecoveryCodeDisplay(QString codeText, std::function<void(bool)> onConfirmed,
                      std::shared_ptr<SecretClipboard> clipboard, QWidget* parent = nullptr);
  ~RecoveryCodeDisplay() override;

  // The confirmation field ("recovery-code-confirm").
  [[nodiscard]] QLineEdit* confirmation() const noexcept { return confirmation_; }
  [[nodiscard]] bool copied() const noexcept { return copied_; }

 private:
  void copy();

  QString codeText_;
  QString lastGroup_;
  std::function<void(bool)> onConfirmed_;
  std::shared_ptr<SecretClipboard> clipboard_;
  QPushButton* copyButton_;
  QLineEdit* confirmation_;
  bool copied_ = false;
  std::optional<int> copyChangeCount_;
};

}  // namespace pv
