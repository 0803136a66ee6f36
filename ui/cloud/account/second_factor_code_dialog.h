// The code prompt of a second-factor challenge: a modal dialog over the
// application's window that asks for the 6-digit code of an authenticator
// app and hands each code to the challenge, one at a time. It answers
// nothing itself: the challenge knows from its own answers whether the user
// got in. While a code is checked it cannot be closed. UI thread only.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include "app/state/sign_in_services.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pv {

// "Open your authenticator app (“name”) and enter the 6-digit sign-in code
// for Pennyvane."
[[nodiscard]] QString codeDialogBodyNamed(const QString& name);

class SecondFactorCodeDialog final : public QDialog {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kCodeLength = 6;

  // `hints` is not empty.
  SecondFactorCodeDialog(QList<SecondFactorHint> hints, SecondFactorSubmit submit, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] bool ended() const noexcept { return ended_; }
  [[nodiscard]] int chosen() const noexcept { return chosen_; }

  // Ignored while a code is checked (Escape and the window's close too).
  void reject() override;

 private:
  void send();
  void answered(const SecondFactorResult& result);
  void end(const QString& text);
  void choose(int index);
  void refresh();

  QList<SecondFactorHint> hints_;
  SecondFactorSubmit submit_;
  int chosen_ = 0;
  bool busy_ = false;
  int wrongCodes_ = 0;
  bool startOverShown_ = false;
  bool choicesShown_ = false;
  bool lostShown_ = false;
  std::optional<QString> error_;
  bool ended_ = false;
  bool closed_ = false;

  QLabel* body_;
  QLineEdit* code_;
  QLabel* errorLine_;
  QLabel* clockHint_;
  QPushButton* different_ = nullptr;
  QWidget* choices_ = nullptr;
  std::vector<QRadioButton*> choiceButtons_;
  QLabel* lostText_;
  QPushButton* startOver_;
  QPushButton* close_;
  QPushButton* cancel_;
  QPushButton* submitButton_;
};

// The code prompt of the sign-in operations: shows the dialog over
// `window` and finishes once it has closed. Without a shown window (the
// application's screen is not built yet), or without hints, it shows
// nothing and finishes at once.
[[nodiscard]] SecondFactorPrompt loftdeskSecondFactorPrompt(QPointer<QWidget> window);

}  // namespace pv
