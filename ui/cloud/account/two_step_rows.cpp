#include "ui/cloud/account/two_step_rows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "cloud/auth/two_step_card_store.h"
#include "core/future_watch.h"
#include "ui/cloud/account/change_sign_in_password_dialog.h"
#include "ui/cloud/account/sign_in_dialog.h"
#include "ui/cloud/account/two_step_page.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/app_icon.h"
#include "ui/foundation/design/app_icons.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using Factors = std::optional<QList<SecondFactorHint>>;

const SettableProvider<int> twoStepFactorsRoundProvider(u"twoStepFactorsRoundProvider"_s, 0);

std::optional<AuthSession> currentSession(StateContainer& container) {
  const AsyncValue<AuthSession> value = container.read(authSessionProvider);
  if (const AuthSession* session = value.dataOrNull()) return *session;
  return std::nullopt;
}

QLabel* iconLabel(const QIcon& icon, const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setPixmap(icon.pixmap(20, 20));
  return label;
}

QVBoxLayout* bareColumn(QWidget* widget) {
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  return column;
}

TwoStepPageOpener defaultOpener() {
  return [](QWidget* over, StateContainer& container) { return showTwoStepPage(over, container); };
}

}  // namespace

const FutureProvider<Factors> twoStepFactorsProvider(
    u"twoStepFactorsProvider"_s,
    [](Ref& ref) -> std::optional<QFuture<Factors>> {
      (void)ref.watch(twoStepFactorsRoundProvider);
      const std::shared_ptr<SecondFactorActions> actions = ref.watch(secondFactorActionsProvider);
      const std::optional<QString> uid = ref.watch(currentUserUidProvider);
      if (!actions || !uid) return QtFuture::makeReadyFuture(Factors{});
      // Any failure, or a cancelled listing, counts as none.
      return continueOn(actions->listFactors(), [](const QFuture<QList<SecondFactorHint>>& listed) {
        return holdsValue(listed) ? Factors(listed.result()) : Factors{};
      });
    },
    Lifetime::whileWatched);

void invalidateTwoStepFactors(StateContainer& container) {
  container.set(twoStepFactorsRoundProvider, container.read(twoStepFactorsRoundProvider) + 1);
}

// TwoStepRow ----------------------------------------------------------------

TwoStepRow::TwoStepRow(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), opener_(defaultOpener()) {
  setObjectName(u"two-step-row"_s);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(u"Two-step sign-in"_s);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(12);
  row->addWidget(iconLabel(style()->standardIcon(QStyle::SP_VistaShield), "two-step-row-icon", this));
  row->addWidget(bodyLine(u"Two-step sign-in"_s, "two-step-row-title", this), 1);
  status_ = mutedLine(QString(), "two-step-status", this);
  row->addWidget(status_);
  row->addWidget(iconLabel(appIcon(AppIcon::chevronRight), "two-step-row-chevron", this));
  container_.observe(this, authSessionProvider, [this](const AsyncValue<AuthSession>&) { refresh(); });
  container_.observe(this, secondFactorActionsProvider, [this](const auto&) { refresh(); });
}

void TwoStepRow::refresh() {
  const std::optional<AuthSession> session = currentSession(container_);
  const bool applies = container_.read(twoStepOfferedProvider) && session && session->uid &&
                       container_.read(secondFactorActionsProvider);
  setVisible(applies);
  if (!applies) {
    factorsWatch_.cancel();
    watching_ = false;
    status_->clear();
    return;
  }
  if (!watching_) {
    watching_ = true;
    factorsWatch_ = container_.listen(
        this, twoStepFactorsProvider,
        [this](const AsyncValue<Factors>*, const AsyncValue<Factors>& next) {
          const Factors* factors = next.dataOrNull();
          status_->setText(factors == nullptr || !factors->has_value() ? QString()
                           : (*factors)->isEmpty()                     ? u"Off"_s
                                                                       : u"On"_s);
        },
        true);
  }
}

void TwoStepRow::open() {
  if (!isVisible() || !opener_) return;
  whenFinished(this, opener_(this, container_), [this](const QFuture<void>&) { invalidateTwoStepFactors(container_); });
}

void TwoStepRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
  QWidget::mouseReleaseEvent(event);
}

void TwoStepRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    open();
    return;
  }
  QWidget::keyPressEvent(event);
}

// TwoStepBankCard -----------------------------------------------------------

TwoStepBankCard::TwoStepBankCard(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), opener_(defaultOpener()) {
  setObjectName(u"two-step-bank-card-slot"_s);
  QVBoxLayout* outer = bareColumn(this);
  card_ = new QWidget(this);
  card_->setObjectName(u"two-step-bank-card"_s);
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setStyleSheet(u"#two-step-bank-card { border: 1px solid palette(mid); border-radius: 12px; }"_s);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(16, 12, 16, 12);
  column->addWidget(bodyLine(u"<b>Protect your bank-linked account.</b>"_s +
                                 u" Turn on two-step sign-in so a stolen password isn't enough."_s.toHtmlEscaped(),
                             "two-step-bank-card-text", card_, true));
  auto* buttons = new QHBoxLayout();
  auto* turnOn = dialogActionButton(u"Turn on"_s, "two-step-bank-card-turn-on", card_, true);
  auto* notNow = dialogTextButton(u"Not now"_s, "two-step-bank-card-not-now", card_);
  notNow->setForegroundRole(QPalette::PlaceholderText);
  buttons->addWidget(turnOn);
  buttons->addWidget(notNow);
  buttons->addStretch(1);
  column->addLayout(buttons);
  outer->addWidget(card_);
  connect(turnOn, &QPushButton::clicked, this, [this] {
    if (!opener_) return;
    whenFinished(this, opener_(this, container_), [this](const QFuture<void>&) {
      if (isVisible()) decide(container_.read(currentUserUidProvider));
    });
  });
  connect(notNow, &QPushButton::clicked, this, [this] {
    shown_ = false;
    ++decision_;
    refresh();
    if (const std::optional<QString> uid = container_.read(currentUserUidProvider)) {
      if (const std::shared_ptr<TwoStepCardStore> store = container_.read(twoStepCardStoreProvider)) {
        store->markDismissed(*uid);
      }
    }
  });
  container_.observe(this, currentUserUidProvider, [this](const std::optional<QString>& uid) {
    if (uid == uid_ && decision_ > 0) return;
    uid_ = uid;
    decide(uid);
  });
  container_.observe(this, authSessionProvider, [this](const AsyncValue<AuthSession>&) { refresh(); });
  refresh();
}

void TwoStepBankCard::decide(const std::optional<QString>& uid) {
  const int decision = ++decision_;
  const std::shared_ptr<SecondFactorActions> actions = container_.read(secondFactorActionsProvider);
  if (!container_.read(twoStepOfferedProvider) || !uid || !actions) return;
  const std::shared_ptr<TwoStepCardStore> store = container_.read(twoStepCardStoreProvider);
  if (store && store->wasDismissed(*uid)) return;
  whenFinished(this, actions->listFactors(), [this, decision](const QFuture<QList<SecondFactorHint>>& listed) {
    if (decision_ != decision || !holdsValue(listed)) return;
    shown_ = listed.result().isEmpty();
    refresh();
  });
}

void TwoStepBankCard::refresh() { setVisible(shown_ && container_.read(twoStepOfferedProvider)); }

// ChangeSignInPasswordButton ------------------------------------------------

ChangeSignInPasswordButton::ChangeSignInPasswordButton(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(u"change-sign-in-password-slot"_s);
  QVBoxLayout* column = bareColumn(this);
  button_ = dialogActionButton(u"Change sign-in password…"_s, "change-sign-in-password-button", this);
  column->addWidget(button_, 0, Qt::AlignLeft);
  connect(button_, &QPushButton::clicked, this,
          [this] { (void)showChangeSignInPasswordDialog(this, container_); });
  container_.observe(this, authSessionProvider, [this](const AsyncValue<AuthSession>&) { refresh(); });
  container_.observe(this, accountBasicsProvider, [this](const auto&) { refresh(); });
}

void ChangeSignInPasswordButton::refresh() {
  const std::optional<AuthSession> session = currentSession(container_);
  setVisible(session && session->uid && session->providerIds.contains(QString::fromLatin1(kPasswordProviderId)) &&
             container_.read(accountBasicsProvider));
}

// SignInAgainRow ------------------------------------------------------------

SignInAgainRow::SignInAgainRow(StateContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(u"sign-in-again-slot"_s);
  QVBoxLayout* column = bareColumn(this);
  row_ = new QWidget(this);
  row_->setObjectName(u"sign-in-again-row"_s);
  auto* line = new QHBoxLayout(row_);
  line->setContentsMargins(0, 4, 0, 4);
  line->setSpacing(12);
  line->addWidget(iconLabel(style()->standardIcon(QStyle::SP_MessageBoxInformation), "sign-in-again-icon", row_),
                  0, Qt::AlignTop);
  line->addWidget(bodyLine(u"<b>Sign in again.</b>"_s +
                               u" You were signed out on this device, for example because your password was changed "
                               u"or reset, two-step sign-in was turned on, or someone chose Sign out everywhere."_s
                                   .toHtmlEscaped(),
                           "sign-in-again-text", row_, true),
                  1);
  auto* signIn = dialogActionButton(u"Sign in"_s, "sign-in-again-button", row_);
  line->addWidget(signIn, 0, Qt::AlignVCenter);
  column->addWidget(row_);
  connect(signIn, &QPushButton::clicked, this, [this] { (void)showSignInDialog(this, container_); });
  container_.observe(this, authSessionProvider, [this](const AsyncValue<AuthSession>&) { refresh(); });
}

void SignInAgainRow::refresh() {
  const std::optional<AuthSession> session = currentSession(container_);
  setVisible(session && session->endedReason.has_value());
}

}  // namespace pv
