// The offer of the account's one-time recovery code, shown right after
// enabling sync enrolled it: the code to copy or save to a text file, and
// skipping it as a second, confirmed step. Escape and the window's close
// button do nothing; only its own buttons close it. The code is kept in no
// log and no error, only in the file the user picks (mode 0600). UI thread
// only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

class AtomicFileWriter;
class CrashReporter;
class TextFileSavePanel;

// The file's text: the code, a blank line and the advice where to keep it.
[[nodiscard]] QString recoveryCodeFileText(const QString& code);

class RecoveryCodeOfferDialog final : public QDialog {
 public:
  struct State {
    bool confirmingSkip = false;
    bool saving = false;
    std::optional<QString> savedLine;
    std::optional<QString> saveErrorLine;
  };
  struct Parts {
    std::shared_ptr<TextFileSavePanel> panel;  // default: the platform's over this dialog
    std::shared_ptr<AtomicFileWriter> writer;  // default: one of its own
    std::shared_ptr<CrashReporter> reporter;
  };

  RecoveryCodeOfferDialog(QString code, Parts parts, QWidget* parent = nullptr);
  ~RecoveryCodeOfferDialog() override;

  [[nodiscard]] const State& state() const noexcept { return state_; }
  void saveToFile();
  // Refused: the platform's close gestures leave the dialog open.
  void reject() override;

 private:
  void change(const std::function<void(State&)>& edit);
  // Builds both pages once; apply() shows the one the state asks for and
  // brings its lines and save button up to date.
  void build();
  [[nodiscard]] QWidget* page(const QString& name);
  void apply();

  QString code_;
  Parts parts_;
  State state_;
  QVBoxLayout* column_;
  QWidget* offer_ = nullptr;
  QWidget* skipConfirm_ = nullptr;
  QLabel* saved_ = nullptr;
  QLabel* saveError_ = nullptr;
  QPushButton* save_ = nullptr;
};

// Opens the offer over `over`'s window (modal); finishes when it closes.
[[nodiscard]] QFuture<void> showRecoveryCodeOffer(QWidget* over, const QString& code,
                                                  RecoveryCodeOfferDialog::Parts parts);

}  // namespace pv
