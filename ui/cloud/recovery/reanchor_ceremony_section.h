// The Recovery tab's re-anchor card: on a device whose account key came
// from the recovery code and has not been re-anchored, it offers to make
// this device the account's sole trusted device, asks the user to affirm
// the warning, then runs the account re-anchor ceremony. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "app/state/state_fwd.h"
#include "cloud/flows/sync/reanchor_flow.h"
#include "cloud/keys/services/account_reanchor_ceremony.h"

class QLabel;
class QPushButton;

namespace pv {

// The error text of a prepare result; none for ReAnchorReady.
[[nodiscard]] std::optional<QString> reAnchorPrepareErrorText(const ReAnchorPrepared& prepared);
// The error text of an affirm result; none once completed.
[[nodiscard]] std::optional<QString> reAnchorAffirmErrorText(const AccountReAnchorAffirmResult& affirmed);
[[nodiscard]] QString reAnchorCompletedText();

// Gives true when the user affirms, false when they cancel or dismiss it.
class ReAnchorAffirmationDialog final : public QDialog {
 public:
  explicit ReAnchorAffirmationDialog(QWidget* parent = nullptr);
};
// Opens the dialog over `context`'s window; a dismissal, or the dialog going
// with its window, gives false.
[[nodiscard]] QFuture<bool> showReAnchorAffirmationDialog(QWidget* context);

class ReAnchorCeremonySection final : public QWidget {
 public:
  ReAnchorCeremonySection(StateContainer& container, QString userUid, QWidget* parent = nullptr);

  // Hides the card and reads the new user's flags.
  void setUserUid(const QString& userUid);
  void start();

  [[nodiscard]] bool checking() const noexcept { return checking_; }
  [[nodiscard]] bool shown() const noexcept { return visible_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const QString& errorText() const noexcept { return errorText_; }
  [[nodiscard]] const QString& successText() const noexcept { return successText_; }

 private:
  void check();
  void refresh();
  void fail(const std::exception_ptr& error);

  StateContainer& container_;
  QString userUid_;
  bool checking_ = true;
  bool visible_ = false;
  bool busy_ = false;
  QString errorText_;
  QString successText_;
  // Raised by each check, so that an older user's answer is dropped.
  int checkRound_ = 0;
  QPushButton* button_;
  QLabel* success_;
  QLabel* error_;
};

}  // namespace pv
