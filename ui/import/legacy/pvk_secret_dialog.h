// The modal dialog that asks for a legacy data file's password or the name
// of the computer it was saved on. Each press of "Open" hands the typed
// text to the attempt, which answers none when it opened the file or a
// sentence to show under the field. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

#include "core/crypto/secret_bytes.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace pv {

enum class PvkSecretKind { password, host };

// None when the text opened the file, else the sentence to show.
using PvkSecretAttempt = std::function<std::optional<QString>(QStringView typed)>;

class PvkSecretDialog final : public QDialog {
 public:
  PvkSecretDialog(PvkSecretKind kind, PvkSecretAttempt attempt, const std::optional<QString>& error,
                  QWidget* parent = nullptr);
  ~PvkSecretDialog() override;

  // The accepted text as UTF-16 code units, once accepted; empty otherwise.
  [[nodiscard]] SecretBytes takeAccepted() { return std::move(accepted_); }
  [[nodiscard]] bool busy() const noexcept { return busy_; }

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void open() override;
  void setBusy(bool busy);
  void showError(const std::optional<QString>& error);
  void forgetTyped();

  PvkSecretAttempt attempt_;
  QLineEdit* field_;
  QLabel* error_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QPushButton* open_;
  SecretBytes accepted_;
  bool busy_ = false;
};

// The UTF-16 code units of `text` in wiped memory; textOf views them.
[[nodiscard]] SecretBytes secretTextOf(QStringView text);

}  // namespace pv
