#include "ui/cloud/account/delete_account_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "ui/cloud/account/desktop_google_flow.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/inputs/password_field.h"

namespace pv {
namespace {

using R = SignInFailureReason;

const QColor kErrorColour(0xB3, 0x26, 0x1E);
const char* const kNotDeleted = "We couldn't delete your account. It was not deleted; try again in a moment.";

void inErrorColour(QWidget& widget, QPalette::ColorRole role) {
  QPalette red = widget.palette();
  red.setColor(role, kErrorColour);
  widget.setPalette(red);
}

void notify(const QPointer<SnackBarHost>& host, const QString& text) {
  if (!host.isNull()) host->show({.message = text});
}

void notifyFailure(const QPointer<SnackBarHost>& host, const std::optional<QString>& text) {
  if (!host.isNull() && text) (void)showFailureSnackBarOnce(*host, *text);
}

}  // namespace

AccountDeletionParts accountDeletionPartsOf(StateContainer& container, QWidget* context) {
  AccountDeletionParts parts;
  parts.deletion = container.read(accountDeletionActionsProvider);
  parts.provider = container.read(providerAccountActionsProvider);
  parts.auth = container.read(authServiceProvider);
  if (std::shared_ptr<GoogleDesktopSignIn> flow = container.read(desktopGoogleFlowProvider)) {
    QPointer<QWidget> over(context);
    parts.browserTokens = [over, flow](const std::optional<QString>& hint) {
      return runDesktopGoogleFlow(over.data(), flow, hint);
    };
  }
  return parts;
}

std::optional<QString> accountDeletionFailureLine(R reason, bool browser, const std::optional<QString>& email) {
  switch (reason) {
    case R::secondFactorCancelled: return std::nullopt;
    case R::invalidCredentials:
      return browser ? QString::fromUtf8(kNotDeleted)
                     : QStringLiteral("That password isn't right. Your account was not deleted.");
    case R::differentAccount: return browser ? googleDifferentAccountLine(email) : QString::fromUtf8(kNotDeleted);
    case R::network:
      return QStringLiteral(
          "Couldn't reach the server. Your account was not deleted. Check your connection and try again.");
    case R::secondFactorWrongCode:
      return QStringLiteral("That code didn't work. Enter the code your app shows now; it changes every 30 seconds.");
    case R::secondFactorExpired: return QStringLiteral("That took too long. Sign in again.");
    case R::tooManyAttempts: return QStringLiteral("Too many tries. Wait a few minutes, then try again.");
    default: return QString::fromUtf8(kNotDeleted);
  }
}

DeleteAccountDialog::DeleteAccountDialog(bool browser, QWidget* parent) : QDialog(parent), browser_(browser) {
  setObjectName(QStringLiteral("delete-account-dialog"));
  setModal(true);
  setWindowTitle(QStringLiteral("Delete your Pennyvane account?"));
  QVBoxLayout* column = fixedWidthColumn(*this, 440);
  QLabel* title = bodyLine(windowTitle(), "delete-account-title", this);
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  title->setFont(big);
  inErrorColour(*title, QPalette::WindowText);
  column->addWidget(title);
  column->addWidget(bodyLine(QStringLiteral("This permanently deletes your Pennyvane account and the data stored for it "
                                            "on our servers, including anything in Pennyvane Slipbox that uses the same "
                                            "account. It cannot be undone. The ledgers on this device are not deleted."),
                             "delete-account-text", this));
  if (browser_) {
    column->addWidget(
        bodyLine(QStringLiteral("To delete your account, sign in with Google again."), "delete-account-google", this));
  } else {
    password_ = dialogPasswordField("delete-account-password", this);
    column->addWidget(labelledField(QStringLiteral("Password"), password_, this));
    column->addWidget(mutedLine(QStringLiteral("Enter your password to confirm."), "delete-account-password-hint", this));
  }
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  QPushButton* cancel = dialogActionButton(QStringLiteral("Cancel"), "delete-account-cancel", this);
  delete_ = dialogActionButton(QStringLiteral("Delete account"), "delete-account-confirm", this, true);
  inErrorColour(*delete_, QPalette::ButtonText);
  row->addWidget(cancel);
  row->addWidget(delete_);
  column->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(delete_, &QPushButton::clicked, this, [this] { confirm(); });
  if (password_ != nullptr) {
    delete_->setEnabled(false);
    connect(password_, &QLineEdit::textChanged, this,
            [this](const QString& text) { delete_->setEnabled(!text.isEmpty()); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { confirm(); });
    password_->setFocus();
  }
}

void DeleteAccountDialog::confirm() {
  if (closed_) return;
  if (password_ != nullptr && password_->text().isEmpty()) return;
  answer_ = password_ != nullptr ? password_->text() : QString();
  accept();
}

void DeleteAccountDialog::done(int result) {
  if (closed_) return;
  closed_ = true;
  if (result != QDialog::Accepted) answer_.reset();
  if (password_ != nullptr) password_->clear();
  QDialog::done(result);
}

DeleteAccountButton::DeleteAccountButton(PartsSource parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("delete-account"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  button_ = new QPushButton(appIcon(AppIcon::delete_, kErrorColour), literalText(QStringLiteral("Delete account\u2026")),
                            this);
  button_->setObjectName(QStringLiteral("delete-account-button"));
  button_->setAutoDefault(false);
  inErrorColour(*button_, QPalette::ButtonText);
  row->addWidget(button_);
  row->addStretch(1);
  connect(button_, &QPushButton::clicked, this, [this] { press(); });
}

void DeleteAccountButton::press() {
  if (busy_ || asking_ || !parts_) return;
  const AccountDeletionParts parts = parts_(this);
  if (!parts.deletion) return;
  asking_ = true;
  if (!parts.provider || !parts.browserTokens) return ask(false, parts);
  whenFinished(this, parts.provider->recentSignInMethod(), [this, parts](const QFuture<RecentSignInMethod>& asked) {
    // A failure counts as no answer.
    const bool google = failureOf(asked) == nullptr && holdsValue(asked) && asked.result() == RecentSignInMethod::google;
    ask(google, parts);
  });
}

void DeleteAccountButton::ask(bool browser, const AccountDeletionParts& parts) {
  auto* dialog = new DeleteAccountDialog(browser, dialogParent(this));
  const QFuture<std::optional<QString>> answered =
      openForAnswer<std::optional<QString>>(dialog, [dialog] { return dialog->answer(); }, std::nullopt);
  whenFinished(this, answered, [this, browser, parts](const QFuture<std::optional<QString>>& ended) {
    asking_ = false;
    if (!holdsValue(ended) || !ended.result()) return;
    run(browser, *ended.result(), parts);
  });
}

void DeleteAccountButton::run(bool browser, const QString& password, const AccountDeletionParts& parts) {
  const QPointer<SnackBarHost> messages(nearestSnackBarHost(this));
  std::optional<QString> email;
  if (browser && parts.auth) email = parts.auth->current().email;
  setBusy(true);
  const QFuture<void> deleted = browser ? parts.provider->deleteAccountWithProvider(parts.browserTokens,
                                                                                    RecentSignInMethod::google)
                                        : parts.deletion->deleteAccount(password);
  const QPointer<DeleteAccountButton> self(this);
  // Watched without the button: its notice still shows when the tab went.
  whenFinished(deleted, [self, messages, browser, email](const QFuture<void>& ended) {
    if (!self.isNull()) self->setBusy(false);
    const std::exception_ptr failure = failureOf(ended);
    if (!failure && holdsValue(ended)) return notify(messages, QStringLiteral("Your account was deleted."));
    if (!failure) return notifyFailure(messages, QString::fromUtf8(kNotDeleted));
    try {
      std::rethrow_exception(failure);
    } catch (const ProviderFlowCancelled&) {
      notify(messages, QStringLiteral("Account deletion cancelled."));
    } catch (const SignInActionException& error) {
      notifyFailure(messages, accountDeletionFailureLine(error.reason(), browser, email));
    } catch (...) {
      notifyFailure(messages, QString::fromUtf8(kNotDeleted));
    }
  });
}

void DeleteAccountButton::setBusy(bool busy) {
  busy_ = busy;
  button_->setEnabled(!busy);
}

}  // namespace pv
