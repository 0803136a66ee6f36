// A one-line field that hides what is typed behind bullets, with an eye
// button that shows or hides it. Starts hidden each time it is made; every
// other part is the plain line edit's. UI thread only.
#pragma once

#include <QLineEdit>
#include <QString>

class QAction;

namespace pv {

class PasswordField final : public QLineEdit {
 public:
  // In every use "Show password" and "Hide password".
  PasswordField(QString showTooltip, QString hideTooltip, QWidget* parent = nullptr);

  [[nodiscard]] bool obscured() const noexcept { return obscured_; }
  // The eye button, named "password-toggle".
  [[nodiscard]] QAction* toggle() const noexcept { return toggle_; }
  void setObscured(bool obscured);

 private:
  QString showTooltip_;
  QString hideTooltip_;
  QAction* toggle_;
  bool obscured_ = true;
};

}  // namespace pv
