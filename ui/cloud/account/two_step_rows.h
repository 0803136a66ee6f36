// The account's security where it matters: the settings row that says
// whether two-step sign-in is on and opens its page, the card under the
// connected banks that urges a bank-linked user without an authenticator
// to turn it on (with a "Not now" remembered per user), the button that
// opens the password change, and the notice after the application signed
// the user out unasked. All follow the session. UI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/state/future_value.h"
#include "app/state/sign_in_services.h"

class QLabel;
class QPushButton;

namespace pv {

class StateContainer;

// The signed-in user's factors; none without second-factor actions or a
// user, or when the listing fails. Dropped while nothing watches it.
extern const FutureProvider<std::optional<QList<SecondFactorHint>>> twoStepFactorsProvider;
// Makes twoStepFactorsProvider list the factors again.
void invalidateTwoStepFactors(StateContainer& container);

// Opens the two-step page over `over`; finishes when it has closed.
using TwoStepPageOpener = std::function<QFuture<void>(QWidget* over, StateContainer& container)>;

class TwoStepRow final : public QWidget {
 public:
  // `container` must outlive the row.
  explicit TwoStepRow(StateContainer& container, QWidget* parent = nullptr);
  // The page the row opens (the two-step page unless set).
  void setPageOpener(TwoStepPageOpener opener) { opener_ = std::move(opener); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void refresh();
  void open();

  StateContainer& container_;
  TwoStepPageOpener opener_;
  StateSubscription factorsWatch_;
  bool watching_ = false;
  QLabel* status_;
};

class TwoStepBankCard final : public QWidget {
 public:
  // `container` must outlive the card.
  explicit TwoStepBankCard(StateContainer& container, QWidget* parent = nullptr);
  void setPageOpener(TwoStepPageOpener opener) { opener_ = std::move(opener); }
  [[nodiscard]] bool cardShown() const noexcept { return shown_; }

 private:
  void decide(const std::optional<QString>& uid);
  void refresh();

  StateContainer& container_;
  TwoStepPageOpener opener_;
  bool shown_ = false;
  // Decisions for an earlier uid or an earlier run change nothing.
  int decision_ = 0;
  std::optional<QString> uid_;
  QWidget* card_;
};

class ChangeSignInPasswordButton final : public QWidget {
 public:
  explicit ChangeSignInPasswordButton(StateContainer& container, QWidget* parent = nullptr);

 private:
  void refresh();
  StateContainer& container_;
  QPushButton* button_;
};

class SignInAgainRow final : public QWidget {
 public:
  explicit SignInAgainRow(StateContainer& container, QWidget* parent = nullptr);

 private:
  void refresh();
  StateContainer& container_;
  QWidget* row_;
};

}  // namespace pv
