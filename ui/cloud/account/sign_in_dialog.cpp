#include "ui/cloud/account/sign_in_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

#include "app/state/sign_in_services.h"
#include "cloud/auth/confirm_email_prompt_store.h"
#include "cloud/auth/desktop/google_email_claim.h"
#include "cloud/auth/password_breach_check.h"
#include "cloud/auth/password_rule.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "ui/cloud/account/confirm_email_step.h"
#include "ui/cloud/account/desktop_google_flow.h"
#include "ui/cloud/account/google_continue_button.h"
#include "ui/cloud/account/sign_in_messages.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/password_field.h"

namespace pv {
namespace {

using View = SignInDialog::View;

constexpr int kContentWidth = 400;

const char* const kInvalidEmail = "Enter a valid email address.";
const char* const kBreachedPassword = "This password has appeared in a data breach. Choose a different one.";

bool hasEmailShape(const QString& email) {
  static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch match = shape.match(email);
  // Anchored on the whole text: "$" would also pass a last line end.
  return match.hasMatch() && match.capturedLength() == email.size();
}

QString titleOf(View view) {
  switch (view) {
    case View::signIn: return QStringLiteral("Sign in");
    case View::signUp: return QStringLiteral("Create account");
    case View::reset:
    case View::resetSent: return QStringLiteral("Reset your password");
    case View::confirm: return QStringLiteral("Confirm your email");
  }
  return {};
}

// A labelled field: the label above the field, which names it.
QWidget* labelled(const QString& label, QLineEdit* field, QWidget* parent) {
  auto* part = new QWidget(parent);
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(literalBuddyLabel(label, field, part));
  column->addWidget(field);
  field->setParent(part);
  return part;
}

PasswordField* passwordField(const char* name, QWidget* parent) {
  auto* field = new PasswordField(QStringLiteral("Show password"), QStringLiteral("Hide password"), parent);
  field->setObjectName(QString::fromLatin1(name));
  return field;
}

QPushButton* textButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(literalText(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFlat(true);
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* actionButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(literalText(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  // Return belongs to the fields: no button takes it for itself.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

QString resetSentLine(const QString& email) {
  return QStringLiteral("If an account exists for ") + email +
         QStringLiteral(", a link to reset its password is on its way. Check your inbox and spam folder. Setting a "
                        "new password signs you out of Pennyvane on your other devices.");
}

SignInDialog::SignInDialog(SignInScreenParts parts, QWidget* parent) : QDialog(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("sign-in-dialog"));
  setModal(true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(24, 20, 24, 20);
  root->setSpacing(16);
  // The dialog takes the size of the view it shows.
  root->setSizeConstraint(QLayout::SetFixedSize);
  title_ = plainLabel(this);
  title_->setObjectName(QStringLiteral("sign-in-title"));
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  title_->setFont(big);
  root->addWidget(title_);

  auto* content = new QWidget(this);
  content->setFixedWidth(kContentWidth);
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  root->addWidget(content);

  form_ = new QWidget(content);
  auto* column = new QVBoxLayout(form_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  contentColumn->addWidget(form_);
  intro_ = mutedLine(QStringLiteral("Sign in to use Pennyvane's cloud features, such as keeping your documents in "
                                    "step across your computers."),
                     "sign-in-intro", form_);
  column->addWidget(intro_);
  if (parts_.googleFlow && parts_.basics) {
    google_ = new GoogleContinueButton(parts_.assetsFolder, [this] { signInWithGoogle(); }, form_);
    google_->setObjectName(QStringLiteral("sign-in-google"));
    google_->setAutoDefault(false);
    column->addWidget(google_);
    or_ = mutedLine(QStringLiteral("\u2014 or \u2014"), "sign-in-or", form_);
    or_->setAlignment(Qt::AlignHCenter);
    column->addWidget(or_);
  }
  resetText_ = bodyLine(QStringLiteral("Enter the email you use for Pennyvane. If an account exists for it, we'll "
                                       "send a link to set a new password."),
                        "sign-in-reset-text", form_);
  column->addWidget(resetText_);

  email_ = new QLineEdit(form_);
  email_->setObjectName(QStringLiteral("sign-in-email"));
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  column->addWidget(labelled(QStringLiteral("Email"), email_, form_));
  password_ = passwordField("sign-in-password", form_);
  passwordPart_ = labelled(QStringLiteral("Password"), password_, form_);
  column->addWidget(passwordPart_);
  rule_ = mutedLine(QStringLiteral("At least 8 characters, with an uppercase letter, a lowercase letter, a number and "
                                   "a symbol such as ! # - or _ (not + or =)."),
                    "sign-in-password-rule", form_);
  column->addWidget(rule_);
  confirmation_ = passwordField("sign-in-confirmation", form_);
  confirmationPart_ = labelled(QStringLiteral("Confirm password"), confirmation_, form_);
  column->addWidget(confirmationPart_);
  error_ = errorLine(QStringLiteral("sign-in-error"), form_);
  column->addWidget(error_);
  forgot_ = textButton(QStringLiteral("Forgot password?"), "sign-in-forgot-password", form_);
  column->addWidget(forgot_, 0, Qt::AlignLeft);
  toggle_ = textButton(QString(), "sign-in-toggle", form_);
  column->addWidget(toggle_, 0, Qt::AlignLeft);

  resetSent_ = bodyLine(QString(), "sign-in-reset-sent-line", content);
  contentColumn->addWidget(resetSent_);
  auto* slot = new QWidget(content);
  confirmSlot_ = new QVBoxLayout(slot);
  confirmSlot_->setContentsMargins(0, 0, 0, 0);
  contentColumn->addWidget(slot);

  actions_ = new QWidget(this);
  auto* row = new QHBoxLayout(actions_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  cancel_ = actionButton(QStringLiteral("Cancel"), "sign-in-cancel", actions_);
  back_ = actionButton(QStringLiteral("Back"), "sign-in-back", actions_);
  primary_ = actionButton(QString(), "sign-in-submit", actions_);
  primary_->setProperty("filled", true);
  for (QPushButton* button : {cancel_, back_, primary_}) row->addWidget(button);
  root->addWidget(actions_);

  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (!busy_) done(QDialog::Rejected);
  });
  connect(back_, &QPushButton::clicked, this, [this] {
    if (!busy_) setView(View::signIn);
  });
  connect(primary_, &QPushButton::clicked, this, [this] { submit(); });
  connect(forgot_, &QPushButton::clicked, this, [this] {
    if (!busy_) setView(View::reset);
  });
  connect(toggle_, &QPushButton::clicked, this, [this] {
    if (!busy_) setView(view_ == View::signIn ? View::signUp : View::signIn);
  });
  for (QLineEdit* field : {email_, static_cast<QLineEdit*>(password_), static_cast<QLineEdit*>(confirmation_)}) {
    connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
  }
  connect(email_, &QLineEdit::returnPressed, this, [this] {
    if (view_ == View::reset) {
      if (submitAllowed()) submit();
    } else {
      password_->setFocus();
    }
  });
  connect(password_, &QLineEdit::returnPressed, this, [this] {
    if (trimmedEmail().isEmpty()) {
      email_->setFocus();
    } else if (view_ == View::signUp) {
      confirmation_->setFocus();
    } else if (submitAllowed()) {
      submit();
    }
  });
  connect(confirmation_, &QLineEdit::returnPressed, this, [this] {
    if (submitAllowed()) submit();
  });
  setView(View::signIn);
}

SignInDialog::~SignInDialog() = default;

QString SignInDialog::trimmedEmail() const { return email_->text().trimmed(); }

bool SignInDialog::submitAllowed() const {
  if (busy_) return false;
  switch (view_) {
    case View::signIn: return !trimmedEmail().isEmpty() && !password_->text().isEmpty();
    case View::signUp:
      return !trimmedEmail().isEmpty() && !password_->text().isEmpty() && !confirmation_->text().isEmpty();
    case View::reset: return !trimmedEmail().isEmpty();
    case View::resetSent:
    case View::confirm: return false;
  }
  return false;
}

void SignInDialog::setView(View view) {
  view_ = view;
  setError(std::nullopt);
  title_->setText(titleOf(view));
  setWindowTitle(title_->text());
  if (view == View::resetSent) resetSent_->setText(resetSentLine(sentTo_));
  if (view == View::confirm && step_ == nullptr) {
    step_ = new ConfirmEmailStep(
        parts_, sentTo_,
        [this] {
          if (!closed_) finish();
        },
        std::nullopt, ConfirmEmailStep::kResendDelay, confirmSlot_->parentWidget());
    confirmSlot_->addWidget(step_);
  }
  refresh();
  if (view == View::signIn || view == View::signUp || view == View::reset) email_->setFocus();
}

void SignInDialog::setBusy(bool busy) {
  busy_ = busy;
  refresh();
}

void SignInDialog::setError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
}

void SignInDialog::refresh() {
  const bool credentials = view_ == View::signIn || view_ == View::signUp;
  const bool creating = view_ == View::signUp;
  form_->setVisible(credentials || view_ == View::reset);
  intro_->setVisible(credentials);
  if (google_ != nullptr) {
    google_->setVisible(credentials);
    or_->setVisible(credentials);
    google_->setEnabled(!busy_);
  }
  resetText_->setVisible(view_ == View::reset);
  passwordPart_->setVisible(credentials);
  rule_->setVisible(creating);
  confirmationPart_->setVisible(creating);
  forgot_->setVisible(view_ == View::signIn && parts_.basics != nullptr);
  toggle_->setVisible(credentials);
  setLiteralText(*toggle_, creating ? QStringLiteral("Already have an account? Sign in")
                                    : QStringLiteral("Don't have an account? Create one"));
  resetSent_->setVisible(view_ == View::resetSent);
  if (step_ != nullptr) step_->setVisible(view_ == View::confirm);
  actions_->setVisible(view_ != View::confirm);
  cancel_->setVisible(credentials);
  back_->setVisible(view_ == View::reset || view_ == View::resetSent);
  primary_->setVisible(credentials || view_ == View::reset);

  for (QWidget* control : {static_cast<QWidget*>(email_), static_cast<QWidget*>(password_),
                           static_cast<QWidget*>(confirmation_), static_cast<QWidget*>(cancel_),
                           static_cast<QWidget*>(back_), static_cast<QWidget*>(forgot_),
                           static_cast<QWidget*>(toggle_)}) {
    control->setEnabled(!busy_);
  }
  QString primary = view_ == View::signUp ? QStringLiteral("Create account")
                    : view_ == View::reset ? QStringLiteral("Send link")
                                           : QStringLiteral("Sign in");
  if (busy_) primary = QStringLiteral("Please wait\u2026");
  setLiteralText(*primary_, primary);
  primary_->setEnabled(submitAllowed());
}

void SignInDialog::submit() {
  if (busy_ || closed_) return;
  if (view_ == View::signIn || view_ == View::signUp) {
    submitCredentials();
  } else if (view_ == View::reset) {
    requestReset();
  }
}

void SignInDialog::submitCredentials() {
  if (!parts_.actions) return;
  const QString email = trimmedEmail();
  const QString password = password_->text();
  if (email.isEmpty() || password.isEmpty()) return;
  const bool creating = view_ == View::signUp;
  if (creating) {
    if (!hasEmailShape(email)) return setError(QString::fromUtf8(kInvalidEmail));
    if (password != confirmation_->text()) return setError(QStringLiteral("Passwords don't match."));
    if (!PasswordRule::isSatisfiedBy(password)) return setError(QString::fromUtf8(kPasswordRuleMessage));
  }
  setBusy(true);
  setError(std::nullopt);
  if (!creating || !parts_.breachCheck) return runCredentials(creating, email);
  whenFinished(this, parts_.breachCheck->isBreached(password), [this, email](const QFuture<bool>& checked) {
    if (closed_) return;
    if (holdsValue(checked) && checked.result()) {
      setBusy(false);
      return setError(QString::fromUtf8(kBreachedPassword));
    }
    runCredentials(true, email);
  });
}

void SignInDialog::runCredentials(bool creating, const QString& email) {
  // The fields are disabled while busy: they still hold what was checked.
  const QString password = password_->text();
  const QFuture<void> call = creating ? parts_.actions->signUp(email, password) : parts_.actions->signIn(email, password);
  whenFinished(this, call, [this, creating, email](const QFuture<void>& ended) {
    if (closed_) return;
    setBusy(false);
    if (const std::exception_ptr failure = failureOf(ended)) {
      try {
        std::rethrow_exception(failure);
      } catch (const SignInActionException& error) {
        setError(credentialsFailureMessage(error.reason()));
      } catch (...) {
        passOnUnexpectedFailure(this, parts_.reporter, failure);
      }
      return;
    }
    if (holdsValue(ended)) afterSuccess(creating, email);
  });
}

void SignInDialog::requestReset() {
  if (!parts_.basics) return;
  const QString email = trimmedEmail();
  if (!hasEmailShape(email)) return setError(QString::fromUtf8(kInvalidEmail));
  setBusy(true);
  setError(std::nullopt);
  whenFinished(this, parts_.basics->sendPasswordReset(email), [this, email](const QFuture<void>& sent) {
    if (closed_) return;
    setBusy(false);
    const std::exception_ptr failure = failureOf(sent);
    bool reached = failure == nullptr && holdsValue(sent);
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const SignInActionException& error) {
        // An address without an account is told the same as one with.
        if (error.reason() == SignInFailureReason::invalidCredentials) {
          reached = true;
        } else {
          setError(basicsFailureLine(error.reason()));
        }
      } catch (...) {
        passOnUnexpectedFailure(this, parts_.reporter, failure);
      }
    }
    if (!reached) return;
    sentTo_ = email;
    setView(View::resetSent);
  });
}

void SignInDialog::signInWithGoogle() {
  if (busy_ || closed_ || !parts_.googleFlow || !parts_.basics || !parts_.actions) return;
  setBusy(true);
  setError(std::nullopt);
  emailClaim_.reset();
  whenFinished(this, runDesktopGoogleFlow(this, parts_.googleFlow), [this](const QFuture<GoogleTokens>& got) {
    if (closed_) return;
    if (const std::exception_ptr failure = failureOf(got)) return googleFailed(failure);
    if (!holdsValue(got)) return googleFailed(std::make_exception_ptr(ProviderFlowCancelled()));
    const GoogleTokens tokens = got.result();
    emailClaim_ = googleEmailClaimOf(tokens.idToken);
    whenFinished(this, parts_.actions->signInWithGoogle(tokens.idToken, tokens.accessToken),
                 [this](const QFuture<void>& signedIn) {
                   if (closed_) return;
                   if (const std::exception_ptr failure = failureOf(signedIn)) return googleFailed(failure);
                   setBusy(false);
                   const AuthSession session = parts_.auth ? parts_.auth->current() : AuthSession{};
                   afterSuccess(false, session.email.value_or(QString()));
                 });
  });
}

void SignInDialog::googleFailed(const std::exception_ptr& failure) {
  setBusy(false);
  try {
    std::rethrow_exception(failure);
  } catch (const ProviderFlowCancelled&) {
  } catch (const SignInActionException& error) {
    setError(browserFailureMessage(error.reason(), emailClaim_));
  } catch (const TimeoutException&) {
    setError(QString::fromUtf8(kNetworkMessage));
  } catch (...) {
    setError(QString::fromUtf8(kGoogleFailedMessage));
  }
}

void SignInDialog::afterSuccess(bool created, const QString& email) {
  if (!parts_.basics) return finish();
  if (created) {
    sentTo_ = email;
    return setView(View::confirm);
  }
  const AuthSession session = parts_.auth ? parts_.auth->current() : AuthSession{};
  if (session.uid && !session.emailVerified) {
    const bool prompted = parts_.promptStore && parts_.promptStore->wasPrompted(*session.uid);
    if (!prompted) {
      if (parts_.promptStore) parts_.promptStore->markPrompted(*session.uid);
      sentTo_ = email;
      return setView(View::confirm);
    }
  }
  finish();
}

void SignInDialog::finish() {
  // The platform's autofill has nothing to save here.
  done(QDialog::Accepted);
}

void SignInDialog::reject() {
  if (closed_) return;
  // A request in flight may still sign the user in: the dialog stays until
  // it has ended, so that its answer is true to what happened.
  if (busy_) return;
  if (view_ == View::confirm) return finish();
  done(QDialog::Rejected);
}

void SignInDialog::done(int result) {
  if (!closed_) {
    closed_ = true;
    password_->clear();
    confirmation_->clear();
  }
  QDialog::done(result);
}

QFuture<bool> showSignInDialog(QWidget* over, StateContainer& container) {
  auto* dialog = new SignInDialog(SignInScreenParts::of(container), dialogParent(over));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  const auto answer = [promise](bool signedIn) {
    if (promise->future().isFinished()) return;
    promise->addResult(signedIn);
    promise->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [answer](int result) { answer(result == QDialog::Accepted); });
  QObject::connect(dialog, &QObject::destroyed, [answer] { answer(false); });
  dialog->open();
  return promise->future();
}

ScreenAction signInDialogAction(StateContainer& container) {
  return [&container](QWidget* over) { (void)showSignInDialog(over, container); };
}

}  // namespace pv
