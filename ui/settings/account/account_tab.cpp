#include "ui/settings/account/account_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/state/event_stream.h"
#include "app/state/session_state.h"
#include "ui/cloud/account/delete_account_button.h"
#include "ui/cloud/account/dev_sign_in_dialog.h"
#include "ui/cloud/account/email_confirmation_notice.h"
#include "ui/cloud/account/two_step_reset_banner.h"
#include "ui/cloud/account/two_step_rows.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/settings/account/reminder_notifications_section.h"
#include "ui/settings/section_title.h"
#include "ui/settings/settings_icons.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

enum Page { loading, signedIn, signedOut };

// A page of the row: its content on one line, left-aligned.
QHBoxLayout* linePage(QStackedWidget& pages) {
  auto* page = new QWidget(&pages);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(12);
  pages.addWidget(page);
  return row;
}

void addPart(QVBoxLayout& column, StateContainer& container, const SettingsSectionFactory& part, QWidget* parent) {
  if (!part) return;
  if (QWidget* made = part(container, parent)) column.addWidget(made);
}

}  // namespace

const ComputedProvider<AccountTabParts> accountTabPartsProvider(u"accountTabPartsProvider"_s, [](Ref& ref) {
  AccountTabParts parts;
  parts.twoStepResetNoticeBanner = [](StateContainer& container, QWidget* parent) -> QWidget* {
    return new TwoStepResetNoticeBanner(container, parent);
  };
  parts.signInAgainRow = [](StateContainer& container, QWidget* parent) -> QWidget* {
    return new SignInAgainRow(container, parent);
  };
  parts.emailConfirmationRow = [](StateContainer& container, QWidget* parent) -> QWidget* {
    return new SettingsEmailConfirmationRow(container, parent);
  };
  parts.changeSignInPasswordButton = [](StateContainer& container, QWidget* parent) -> QWidget* {
    return new ChangeSignInPasswordButton(container, parent);
  };
  parts.twoStepRow = [](StateContainer& container, QWidget* parent) -> QWidget* {
    return new TwoStepRow(container, parent);
  };
  // Only where an account can be deleted; the tab shows it while signed in.
  parts.deleteAccountButton = [](StateContainer& container, QWidget* parent) -> QWidget* {
    if (!container.read(accountDeletionActionsProvider)) return nullptr;
    return new DeleteAccountButton(
        [&container](QWidget* button) { return accountDeletionPartsOf(container, button); }, parent);
  };
  // Offered by the tab only while development sign-in actions exist.
  parts.showDevSignInDialog = [&container = ref.container()](QWidget* over) {
    (void)showDevSignInDialog(over, container);
  };
  return parts;
});

SignInStateRow::SignInStateRow(StateContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(u"account-sign-in-state"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  states_ = new QStackedWidget(this);
  column->addWidget(states_);
  const QColor ink = palette().color(QPalette::WindowText);

  linePage(*states_)->addWidget(busyBar(u"account-session-loading"_s, states_->widget(loading)), 0, Qt::AlignLeft);

  QHBoxLayout* in = linePage(*states_);
  QWidget* inPage = states_->widget(signedIn);
  auto* icon = new QLabel(inPage);
  icon->setPixmap(accountIcon(ink).pixmap(20, 20));
  in->addWidget(icon);
  email_ = plainLabel(inPage);
  email_->setObjectName(u"account-email"_s);
  in->addWidget(email_, 1);
  signOut_ = new QPushButton(literalText(u"Sign out"_s), inPage);
  signOut_->setObjectName(u"account-sign-out"_s);
  in->addWidget(signOut_);

  QHBoxLayout* out = linePage(*states_);
  signIn_ = new QPushButton(signInIcon(ink), literalText(u"Sign in"_s), states_->widget(signedOut));
  signIn_->setObjectName(u"account-sign-in"_s);
  signIn_->setDefault(true);
  out->addWidget(signIn_);
  out->addStretch(1);

  connect(signOut_, &QPushButton::clicked, this, [this] { signOut(); });
  connect(signIn_, &QPushButton::clicked, this, [this] { signIn(); });
  container_.observe(this, authSessionProvider, [this](const AsyncValue<AuthSession>& next) {
    if (next.hasData()) {
      session_ = next.value();
    } else if (next.hasError()) {
      session_ = AuthSession::signedOut();  // a session that failed to load reads as signed out
    }
    refresh();
  });
  container_.observe(this, signInActionsProvider, [this](const auto&) { refresh(); });
  container_.observe(this, devAuthActionsProvider, [this](const auto&) { refresh(); });
  container_.observe(this, accountTabPartsProvider, [this](const auto&) { refresh(); });
}

void SignInStateRow::refresh() {
  const bool actions = container_.read(signInActionsProvider) != nullptr;
  const bool devActions = container_.read(devAuthActionsProvider) != nullptr;
  if (!session_) {
    states_->setCurrentIndex(loading);
  } else if (session_->signedIn()) {
    states_->setCurrentIndex(signedIn);
    email_->setText(session_->email.value_or(u"Signed in"_s));
    signOut_->setEnabled(actions || devActions);
  } else {
    states_->setCurrentIndex(signedOut);
    signIn_->setEnabled(actions || (devActions && container_.read(accountTabPartsProvider).showDevSignInDialog));
  }
}

void SignInStateRow::signIn() {
  if (container_.read(signInActionsProvider) != nullptr) {
    if (const ScreenAction show = container_.read(showSignInDialogProvider)) show(this);
  } else if (container_.read(devAuthActionsProvider) != nullptr) {
    if (const ScreenAction show = container_.read(accountTabPartsProvider).showDevSignInDialog) show(this);
  }
}

void SignInStateRow::signOut() {
  // Not awaited: the session's change redraws the row, and the operation
  // handles its own failure.
  if (const std::shared_ptr<SignInActions> actions = container_.read(signInActionsProvider)) {
    (void)actions->signOut();
  } else if (const std::shared_ptr<FirebaseAuthActions> dev = container_.read(devAuthActionsProvider)) {
    (void)dev->signOut();
  }
}

AccountTab::AccountTab(StateContainer& container, QWidget* parent) : QWidget(parent) {
  setObjectName(u"settings-account"_s);
  const AccountTabParts parts = container.read(accountTabPartsProvider);
  auto* column = new QVBoxLayout(this);
  column->addWidget(new SectionTitle(u"Account"_s, this));
  addPart(*column, container, parts.signInAgainRow, this);
  addPart(*column, container, parts.twoStepResetNoticeBanner, this);
  column->addWidget(new SignInStateRow(container, this));
  addPart(*column, container, parts.emailConfirmationRow, this);
  addPart(*column, container, parts.changeSignInPasswordButton, this);
  addPart(*column, container, parts.twoStepRow, this);
  if (parts.deleteAccountButton) {
    if (QWidget* deletion = parts.deleteAccountButton(container, this)) {
      // Only while signed in.
      column->addWidget(deletion);
      container.observe(deletion, authSessionProvider, [deletion](const AsyncValue<AuthSession>& session) {
        deletion->setVisible(session.hasData() && session.value().signedIn());
      });
    }
  }
  column->addSpacing(28);
  column->addWidget(new SectionTitle(u"Reminders"_s, this));
  column->addWidget(new ReminderNotificationsSection(container, this));
  column->addStretch(1);
}

}  // namespace pv
