#include "ui/cloud/account/two_step_page.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/preferences/date_format_preference.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "cloud/auth/scan/qr_drawing.h"
#include "cloud/auth/sign_in_clock.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "ui/cloud/account/confirm_email_step.h"
#include "ui/cloud/account/desktop_google_flow.h"
#include "ui/cloud/account/factor_removal_dialogs.h"
#include "ui/cloud/account/google_continue_button.h"
#include "ui/cloud/account/sign_in_screen_parts.h"
#include "ui/cloud/parts/confirm_dialog.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/inputs/password_field.h"
#include "ui/foundation/platform/secret_clipboard.h"

#ifndef PV_TWO_STEP_OFFERED
#define PV_TWO_STEP_OFFERED 0
#endif

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

using R = SignInFailureReason;
using F = SecondFactorEnrollmentFailure;

constexpr const char* kNetwork = "Could not reach the sign-in server — check your connection and try again.";
constexpr const char* kTooMany = "Too many tries. Wait a few minutes, then try again.";
constexpr const char* kWrongCode =
    "That code didn't work. Enter the code your app shows now; it changes every 30 seconds.";
constexpr const char* kTooLong = "That took too long. Sign in again.";
constexpr const char* kGoogleFailed = "Couldn't sign in with Google. Try again.";
constexpr const char* kSomethingWrong = "Something went wrong — it's not you. Try again in a moment.";
constexpr const char* kAuthenticatorApp = "Authenticator app";
constexpr int kCodeLength = 6;

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

QLabel* heading(const QString& words, const char* name, QWidget* parent, int step = 4) {
  QLabel* label = bodyLine(words, name, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() + step);
  label->setFont(font);
  return label;
}

// A bold lead and its plain continuation, both escaped.
QLabel* boldLead(const QString& lead, const QString& rest, const char* name, QWidget* parent) {
  return bodyLine(u"<b>"_s + lead.toHtmlEscaped() + u"</b>"_s + rest.toHtmlEscaped(), name, parent, true);
}

QString factorName(const SecondFactorHint& factor) {
  return factor.displayName.isEmpty() ? text(kAuthenticatorApp) : factor.displayName;
}

// Asks whether the authenticator should go; true only for "Remove".
QFuture<bool> askRemoval(QWidget* over, const QString& question) {
  return askToConfirm(over, {.name = u"two-step-remove-dialog"_s,
                             .windowTitle = u"Remove authenticator"_s,
                             .body = question,
                             .bodyName = "two-step-remove-question",
                             .cancelName = "two-step-remove-cancel",
                             .acceptText = u"Remove"_s,
                             .acceptName = "two-step-remove-confirm",
                             .width = 360});
}

}  // namespace

const ComputedProvider<bool> twoStepOfferedProvider(u"twoStepOfferedProvider"_s,
                                                    [](Ref&) { return PV_TWO_STEP_OFFERED != 0; });

QString twoStepRemoveLastQuestion(const QString& name) {
  return u"Remove \""_s + name + u"\"? Two-step sign-in turns off, and signing in won't ask for a code."_s;
}

QString twoStepRemoveOtherQuestion(const QString& name) {
  return u"Remove \""_s + name + u"\"? Your other authenticator keeps working."_s;
}

TwoStepPage::TwoStepPage(StateContainer& container, QWidget* parent)
    : QDialog(parent),
      container_(container),
      clipboard_(container.read(secretClipboardProvider)),
      clock_(container.read(signInClockProvider)) {
  setObjectName(u"two-step-page"_s);
  setWindowTitle(u"Two-step sign-in"_s);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(u"two-step-scroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  viewSlot_ = new QVBoxLayout(content);
  viewSlot_->setContentsMargins(24, 24, 24, 24);
  scroll->setWidget(content);
  outer->addWidget(scroll);

  password_ = dialogPasswordField("two-step-password", this);
  password_->setAccessibleName(u"Password"_s);
  password_->setPlaceholderText(u"Password"_s);
  password_->hide();
  code_ = new QLineEdit(this);
  code_->setObjectName(u"two-step-code"_s);
  code_->setAccessibleName(u"Sign-in code"_s);
  code_->setPlaceholderText(u"Sign-in code"_s);
  code_->setMaxLength(kCodeLength);
  code_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  code_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_s), code_));
  code_->hide();
  name_ = new QLineEdit(this);
  name_->setObjectName(u"two-step-name"_s);
  name_->setAccessibleName(u"Name (optional)"_s);
  name_->setPlaceholderText(u"Name (optional)"_s);
  name_->hide();
  connect(password_, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(password_, &QLineEdit::returnPressed, this, [this] { confirmPassword(); });
  connect(code_, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(code_, &QLineEdit::returnPressed, this, [this] {
    if (code_->text().size() == kCodeLength) finish();
  });

  container_.observe(this, authSessionProvider, [this](const AsyncValue<AuthSession>&) {
    if (shown()) rebuild();
  });
  load();
}

TwoStepPage::~TwoStepPage() {
  if (!closed_) {
    closed_ = true;
    leaveSecret();
  }
}

void TwoStepPage::done(int result) {
  if (!closed_) {
    closed_ = true;
    leaveSecret();
    for (QLineEdit* field : {static_cast<QLineEdit*>(password_), code_, name_}) field->clear();
  }
  QDialog::done(result);
}

AuthSession TwoStepPage::session() const {
  const AsyncValue<AuthSession> value = container_.read(authSessionProvider);
  const AuthSession* current = value.dataOrNull();
  return current != nullptr ? *current : AuthSession{};
}

bool TwoStepPage::deadlineArmed() const { return deadline_ && deadline_->isActive(); }

TwoStepPage::ConfirmKind TwoStepPage::confirmKind() const {
  const QStringList providers = session().providerIds;
  if (providers.isEmpty() || providers.contains(QString::fromLatin1(kPasswordProviderId))) {
    return ConfirmKind::password;
  }
  if (providers.contains(QString::fromLatin1(kGoogleProviderId)) && container_.read(desktopGoogleFlowProvider) &&
      container_.read(providerAccountActionsProvider)) {
    return ConfirmKind::google;
  }
  return ConfirmKind::none;
}

void TwoStepPage::setStage(Stage stage) {
  stage_ = stage;
  rebuild();
}

void TwoStepPage::load() {
  const std::shared_ptr<SecondFactorActions> actions = container_.read(secondFactorActionsProvider);
  if (!actions) return setStage(Stage::off);
  setStage(Stage::loading);
  whenFinished(this, actions->listFactors(), [this](const QFuture<QList<SecondFactorHint>>& listed) {
    if (!shown()) return;
    if (holdsValue(listed)) {
      factors_ = listed.result();
      return setStage(restingStage());
    }
    line_ = lineForError(failureOf(listed));
    setStage(Stage::failed);
  });
}

void TwoStepPage::turnOn() {
  if (confirmKind() == ConfirmKind::none) return;
  line_.reset();
  password_->clear();
  setStage(session().emailVerified ? Stage::password : Stage::verify);
}

void TwoStepPage::afterVerifyStep() {
  const std::shared_ptr<AccountBasics> basics = container_.read(accountBasicsProvider);
  const auto settle = [this](bool confirmed) {
    if (shown()) setStage(confirmed ? Stage::password : restingStage());
  };
  if (!basics) return settle(false);
  whenFinished(this, basics->checkEmailVerified(), [settle](const QFuture<bool>& checked) {
    settle(holdsValue(checked) && checked.result());
  });
}

void TwoStepPage::confirmPassword() {
  if (password_->text().isEmpty()) return;
  const std::shared_ptr<SecondFactorActions> actions = container_.read(secondFactorActionsProvider);
  beginEnrollment([actions, password = password_->text()] { return actions->confirmPassword(password); }, false);
}

void TwoStepPage::confirmWithGoogle() {
  beginEnrollment([this] { return reauthWithGoogle(); }, true);
}

QFuture<void> TwoStepPage::reauthWithGoogle() {
  const std::shared_ptr<ProviderAccountActions> provider = container_.read(providerAccountActionsProvider);
  const std::shared_ptr<GoogleDesktopSignIn> flow = container_.read(desktopGoogleFlowProvider);
  if (!provider || !flow) {
    return QtFuture::makeExceptionalFuture(
        std::make_exception_ptr(SignInActionException(R::unknown, u"no-google-flow"_s)));
  }
  QPointer<TwoStepPage> page(this);
  return provider->reauthenticateWithProvider(
      [page, flow](const std::optional<QString>& hint) { return runDesktopGoogleFlow(page, flow, hint); },
      RecentSignInMethod::google);
}

void TwoStepPage::beginEnrollment(std::function<QFuture<void>()> confirmation, bool google) {
  const std::shared_ptr<SecondFactorActions> actions = container_.read(secondFactorActionsProvider);
  if (!actions || busy_) return;
  busy_ = true;
  line_.reset();
  refresh();
  const auto failed = [this, google](const std::exception_ptr& failure) {
    if (!shown()) return;
    try {
      std::rethrow_exception(failure);
    } catch (const SecondFactorEnrollmentException& error) {
      if (error.failure() == F::unverifiedEmail) {
        line_.reset();
        stage_ = Stage::verify;
      } else {
        line_ = lineForError(failure);
      }
    } catch (...) {
      line_ = lineForError(failure, google);
    }
    busy_ = false;
    rebuild();
  };
  whenFinished(this, confirmation(), [this, actions, failed](const QFuture<void>& confirmed) {
    if (!shown()) return;
    if (const std::exception_ptr failure = failureOf(confirmed)) return failed(failure);
    // Not owned by the page: a secret that arrives after it closed is cleared.
    whenFinished(actions->startEnrollment(),
                 [page = QPointer(this), failed](const QFuture<std::shared_ptr<EnrollmentSecret>>& started) {
                   TwoStepPage* const self = page.data();
                   if (self == nullptr || !self->shown()) {
                     if (holdsValue(started) && started.result()) started.result()->clear();
                     return;
                   }
                   if (const std::exception_ptr failure = failureOf(started)) return failed(failure);
                   if (!holdsValue(started) || !started.result()) {
                     return failed(std::make_exception_ptr(Error("no enrolment secret")));
                   }
                   self->password_->clear();
                   self->code_->clear();
                   self->name_->setText(text(kAuthenticatorApp));
                   self->secret_ = started.result();
                   self->busy_ = false;
                   self->setStage(Stage::scan);
                   self->armDeadline(self->secret_);
                 });
  });
}

void TwoStepPage::armDeadline(const std::shared_ptr<EnrollmentSecret>& secret) {
  deadline_.reset();
  if (!secret->deadline()) return;
  const qint64 left = std::max<qint64>(0, clock_->now().msecsTo(*secret->deadline()));
  const std::weak_ptr<EnrollmentSecret> armed = secret;
  deadline_ = clock_->startTimer(std::chrono::milliseconds(left), [this, armed] {
    // The timer goes with the page.
    if (const std::shared_ptr<EnrollmentSecret> held = armed.lock()) expireSetup(held);
  });
}

void TwoStepPage::expireSetup(const std::shared_ptr<EnrollmentSecret>& secret) {
  if (!shown() || secret_ != secret || stage_ != Stage::scan || busy_) return;
  leaveSecret();
  code_->clear();
  line_ = text(kTooLong);
  setStage(restingStage());
}

void TwoStepPage::finish() {
  const std::shared_ptr<SecondFactorActions> actions = container_.read(secondFactorActionsProvider);
  if (!actions || !secret_ || busy_ || code_->text().size() != kCodeLength) return;
  busy_ = true;
  line_.reset();
  refresh();
  whenFinished(this, actions->finishEnrollment(secret_, code_->text(), name_->text()),
               [this](const QFuture<void>& finished) {
                 if (!shown()) return;
                 busy_ = false;
                 if (const std::exception_ptr failure = failureOf(finished)) {
                   code_->clear();
                   line_ = lineForError(failure);
                   if (secret_ && !secret_->setupKey()) {
                     leaveSecret();
                     return setStage(restingStage());
                   }
                   return rebuild();
                 }
                 leaveSecret();
                 setStage(Stage::done);
                 refreshFactors();
               });
}

void TwoStepPage::refreshFactors() {
  const std::shared_ptr<SecondFactorActions> actions = container_.read(secondFactorActionsProvider);
  if (!actions) return;
  whenFinished(this, actions->listFactors(), [this](const QFuture<QList<SecondFactorHint>>& listed) {
    if (!shown() || !holdsValue(listed)) return;
    factors_ = listed.result();
    if (stage_ == Stage::on) rebuild();
  });
}

void TwoStepPage::leaveSecret() {
  deadline_.reset();
  if (secret_) {
    secret_->clear();
    secret_.reset();
  }
  if (!qrImage_.isNull()) {
    qrImage_.fill(Qt::white);
    qrImage_ = QImage();
  }
  if (qrLabel_ != nullptr) qrLabel_->clear();
  if (copyCount_) {
    const int count = *std::exchange(copyCount_, std::nullopt);
    if (clipboard_) (void)clipboard_->clearIfUnchanged(count);
  }
}

void TwoStepPage::cancelSetup() {
  leaveSecret();
  code_->clear();
  line_.reset();
  setStage(restingStage());
}

void TwoStepPage::copyKey() {
  if (!secret_ || !clipboard_) return;
  std::optional<QString> key = secret_->setupKey();
  if (!key) return;
  key->remove(u' ');
  whenFinished(clipboard_->copy(*key), [page = QPointer(this), clipboard = clipboard_](const QFuture<int>& copied) {
    if (!holdsValue(copied)) return;
    TwoStepPage* const self = page.data();
    if (self != nullptr && self->shown() && self->secret_) {
      self->copyCount_ = copied.result();
      return;
    }
    // The setup went while the copy ran.
    (void)clipboard->clearIfUnchanged(copied.result());
  });
}

void TwoStepPage::remove(const SecondFactorHint& factor) {
  const std::shared_ptr<SecondFactorActions> actions = container_.read(secondFactorActionsProvider);
  if (!actions || busy_) return;
  const QString name = factorName(factor);
  const bool last = factors_.size() < 2;
  const auto run = [this, actions, uid = factor.uid](const std::function<QFuture<void>()>& reauth, bool google) {
    if (!shown()) return;
    busy_ = true;
    refresh();
    const auto failed = [this, google](const std::exception_ptr& failure) {
      if (!shown()) return;
      busy_ = false;
      refresh();
      if (const std::optional<QString> message = lineForError(failure, google)) {
        showMessage(*message, SnackBarContent{}.duration);
      }
    };
    whenFinished(this, reauth(), [this, actions, uid, failed](const QFuture<void>& confirmed) {
      if (!shown()) return;
      if (const std::exception_ptr failure = failureOf(confirmed)) return failed(failure);
      whenFinished(this, actions->removeFactor(uid), [this, failed](const QFuture<void>& removed) {
        if (!shown()) return;
        if (const std::exception_ptr failure = failureOf(removed)) return failed(failure);
        busy_ = false;
        showMessage(u"Removed. You may need to sign in again on this device."_s, std::chrono::seconds(4));
        load();
      });
    });
  };
  whenFinished(this, askRemoval(this, last ? twoStepRemoveLastQuestion(name) : twoStepRemoveOtherQuestion(name)),
               [this, run](const QFuture<bool>& answered) {
                 if (!shown() || !holdsValue(answered) || !answered.result()) return;
                 if (confirmKind() == ConfirmKind::google) {
                   const QString assets = SignInScreenParts::of(container_).assetsFolder;
                   whenFinished(this, askFactorRemovalGoogle(this, assets), [this, run](const QFuture<bool>& chose) {
                     if (shown() && holdsValue(chose) && chose.result()) run([this] { return reauthWithGoogle(); }, true);
                   });
                   return;
                 }
                 whenFinished(this, askFactorRemovalPassword(this),
                              [this, run](const QFuture<std::optional<QString>>& asked) {
                                if (!shown() || !holdsValue(asked) || !asked.result()) return;
                                const std::shared_ptr<SecondFactorActions> current =
                                    container_.read(secondFactorActionsProvider);
                                if (!current) return;
                                run([current, password = *asked.result()] { return current->confirmPassword(password); },
                                    false);
                              });
               });
}

void TwoStepPage::showMessage(const QString& message, std::chrono::milliseconds duration) {
  SnackBarHost* host = nearestSnackBarHost(parentWidget() != nullptr ? parentWidget() : this);
  if (host != nullptr) host->show({.message = message, .duration = duration});
}

std::optional<QString> TwoStepPage::lineForError(const std::exception_ptr& failure, bool google) const {
  try {
    std::rethrow_exception(failure);
  } catch (const ProviderFlowCancelled&) {
    return std::nullopt;
  } catch (const SignInActionException& error) {
    switch (error.reason()) {
      case R::differentAccount: return googleDifferentAccountLine(session().email);
      case R::invalidCredentials: return google ? text(kGoogleFailed) : u"That's not your current password."_s;
      case R::network: return text(kNetwork);
      case R::tooManyAttempts: return text(kTooMany);
      case R::secondFactorCancelled: return std::nullopt;
      case R::secondFactorWrongCode: return text(kWrongCode);
      case R::secondFactorExpired: return text(kTooLong);
      default: return google ? text(kGoogleFailed) : text(kSomethingWrong);
    }
  } catch (const SecondFactorEnrollmentException& error) {
    switch (error.failure()) {
      case F::network: return text(kNetwork);
      case F::tooManyAttempts: return text(kTooMany);
      case F::wrongCode: return text(kWrongCode);
      case F::sessionExpired: return text(kTooLong);
      case F::alreadyEnrolled:
      case F::limitExceeded:
        return u"You already have an authenticator. To change it, turn two-step sign-in off, then on again."_s;
      default: return text(kSomethingWrong);
    }
  } catch (...) {
    return text(kSomethingWrong);
  }
}

// Views -------------------------------------------------------------------

void TwoStepPage::rebuild() {
  for (QWidget* field : {static_cast<QWidget*>(password_), static_cast<QWidget*>(code_), static_cast<QWidget*>(name_)}) {
    field->hide();
    field->setParent(this);
  }
  if (view_ != nullptr) {
    // Out of the page at once: this may run inside one of its buttons.
    view_->hide();
    view_->setParent(nullptr);
    view_->deleteLater();
  }
  lineLabel_ = nullptr;
  qrLabel_ = nullptr;
  primary_ = nullptr;
  busyDisabled_.clear();
  removeButtons_.clear();
  view_ = new QWidget(viewSlot_->parentWidget());
  view_->setObjectName(u"two-step-view"_s);
  auto* column = new QVBoxLayout(view_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  viewSlot_->addWidget(view_);
  const auto addLine = [this, column] {
    lineLabel_ = errorLine(u"two-step-line"_s, view_);
    column->addWidget(lineLabel_);
  };
  switch (stage_) {
    case Stage::loading: {
      auto* progress = new QProgressBar(view_);
      progress->setObjectName(u"two-step-loading"_s);
      progress->setRange(0, 0);
      progress->setTextVisible(false);
      column->addStretch(1);
      column->addWidget(progress, 0, Qt::AlignCenter);
      column->addStretch(1);
      break;
    }
    case Stage::failed: {
      column->addWidget(heading(u"Two-step sign-in"_s, "two-step-heading", view_));
      addLine();
      auto* retry = dialogActionButton(u"Try again"_s, "two-step-retry", view_);
      connect(retry, &QPushButton::clicked, this, [this] {
        line_.reset();
        load();
      });
      column->addWidget(retry, 0, Qt::AlignLeft);
      break;
    }
    case Stage::off: buildOff(*column, view_); break;
    case Stage::verify: {
      if (!container_.read(accountBasicsProvider)) {
        buildOff(*column, view_);
        break;
      }
      auto* step = new ConfirmEmailStep(SignInScreenParts::of(container_), session().email.value_or(QString()),
                                        [this] { afterVerifyStep(); }, u"First, confirm your email address."_s,
                                        ConfirmEmailStep::kResendDelay, view_);
      column->addWidget(step);
      break;
    }
    case Stage::password: buildPassword(*column, view_); break;
    case Stage::scan: {
      if (!secret_ || !secret_->setupKey()) break;
      buildScan(*column, view_);
      if (lineLabel_ == nullptr) addLine();
      break;
    }
    case Stage::done: {
      column->addWidget(heading(u"Two-step sign-in is on."_s, "two-step-heading", view_));
      column->addWidget(bodyLine(u"From now on, signing in to Pennyvane asks for a sign-in code from your "
                                 u"authenticator app. Pennyvane never asks for your sign-in code by e-mail, phone "
                                 u"or chat."_s,
                                 "two-step-done-body", view_));
      column->addWidget(bodyLine(u"Your other devices will ask you to sign in again within the hour. Make sure "
                                 u"Pennyvane is up to date on them: older versions can't ask for the code."_s,
                                 "two-step-done-devices", view_));
      column->addWidget(boldLead(u"If you lose your phone, you'll need another way in."_s,
                                 u" If you didn't add the code to a second device, you can turn two-step sign-in "
                                 u"off and on again to set it up on two."_s,
                                 "two-step-done-backup", view_));
      auto* ok = dialogActionButton(u"Done"_s, "two-step-done", view_, true);
      connect(ok, &QPushButton::clicked, this, [this] { setStage(Stage::on); });
      column->addWidget(ok, 0, Qt::AlignRight);
      break;
    }
    case Stage::on: buildOn(*column, view_); break;
  }
  column->addStretch(1);
  view_->show();
  refresh();
}

void TwoStepPage::buildOff(QVBoxLayout& column, QWidget* view) {
  column.addWidget(heading(u"Two-step sign-in"_s, "two-step-heading", view));
  column.addWidget(bodyLine(u"After you sign in, Pennyvane will also ask for a 6-digit code from an authenticator "
                            u"app on your phone, such as Microsoft Authenticator or Google Authenticator. Someone "
                            u"who learns your password still can't sign in."_s,
                            "two-step-off-body", view));
  column.addWidget(bodyLine(u"It protects your Pennyvane account in Pennyvane Loftdesk, Pennyvane Slipbox and the "
                            u"Pennyvane web shop."_s,
                            "two-step-off-scope", view));
  lineLabel_ = errorLine(u"two-step-line"_s, view);
  column.addWidget(lineLabel_);
  if (!container_.read(twoStepOfferedProvider)) return;
  column.addWidget(bodyLine(u"Without a second device that makes your codes, losing your phone means losing access "
                            u"to this account."_s,
                            "two-step-no-backup", view));
  const bool elsewhere = !session().emailVerified && !container_.read(accountBasicsProvider);
  if (elsewhere) {
    column.addWidget(bodyLine(u"Confirm your email address in another Pennyvane app first, then come back here."_s,
                              "two-step-confirm-elsewhere", view));
  }
  auto* turnOnButton = dialogActionButton(u"Turn on"_s, "two-step-turn-on", view, true);
  turnOnButton->setEnabled(!elsewhere && container_.read(secondFactorActionsProvider) &&
                           confirmKind() != ConfirmKind::none);
  connect(turnOnButton, &QPushButton::clicked, this, [this] { turnOn(); });
  column.addWidget(turnOnButton, 0, Qt::AlignLeft);
}

void TwoStepPage::buildPassword(QVBoxLayout& column, QWidget* view) {
  if (confirmKind() == ConfirmKind::google) {
    column.addWidget(bodyLine(u"Sign in with Google again to continue."_s, "two-step-google-prompt", view));
    auto* google = new GoogleContinueButton(SignInScreenParts::of(container_).assetsFolder,
                                            [this] { confirmWithGoogle(); }, view);
    google->setObjectName(u"two-step-google-continue"_s);
    busyDisabled_.push_back(google);
    column.addWidget(google);
    lineLabel_ = errorLine(u"two-step-line"_s, view);
    column.addWidget(lineLabel_);
    auto* cancel = dialogActionButton(u"Cancel"_s, "two-step-google-cancel", view);
    busyDisabled_.push_back(cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelSetup(); });
    column.addWidget(cancel, 0, Qt::AlignLeft);
    return;
  }
  column.addWidget(bodyLine(u"Enter your Pennyvane password to continue."_s, "two-step-password-prompt", view));
  column.addWidget(labelledField(u"Password"_s, password_, view));
  password_->show();
  password_->setFocus();
  lineLabel_ = errorLine(u"two-step-line"_s, view);
  column.addWidget(lineLabel_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = dialogActionButton(u"Cancel"_s, "two-step-password-cancel", view);
  busyDisabled_.push_back(cancel);
  connect(cancel, &QPushButton::clicked, this, [this] { cancelSetup(); });
  primary_ = dialogActionButton(u"Continue"_s, "two-step-password-continue", view, true);
  connect(primary_, &QPushButton::clicked, this, [this] { confirmPassword(); });
  buttons->addWidget(cancel);
  buttons->addWidget(primary_);
  column.addLayout(buttons);
}

void TwoStepPage::buildScan(QVBoxLayout& column, QWidget* view) {
  column.addWidget(heading(u"Scan this QR code with your authenticator app"_s, "two-step-heading", view));
  column.addWidget(bodyLine(u"1. On your phone, open your authenticator app."_s, "two-step-scan-step-1", view));
  column.addWidget(bodyLine(u"2. Add an account, and scan this QR code."_s, "two-step-scan-step-2", view));
  auto* panel = new QWidget(view);
  panel->setObjectName(u"two-step-qr-panel"_s);
  panel->setStyleSheet(u"#two-step-qr-panel { background: white; border-radius: 12px; }"_s);
  auto* panelRow = new QHBoxLayout(panel);
  panelRow->setContentsMargins(8, 8, 8, 8);
  qrLabel_ = new QLabel(panel);
  qrLabel_->setObjectName(u"two-step-qr"_s);
  qrLabel_->setAccessibleName(u"QR code for your authenticator app"_s);
  qrLabel_->setFixedSize(kQrSize, kQrSize);
  if (qrImage_.isNull()) {
    if (std::optional<QString> url = secret_->qrCodeUrl()) {
      const qreal ratio = devicePixelRatioF();
      if (std::optional<QImage> drawn = drawQrCode(*url, static_cast<int>(kQrSize * ratio))) {
        qrImage_ = std::move(*drawn);
        qrImage_.setDevicePixelRatio(ratio);
      }
      url->fill(u'\0');
    }
  }
  if (!qrImage_.isNull()) qrLabel_->setPixmap(QPixmap::fromImage(qrImage_));
  panelRow->addWidget(qrLabel_);
  column.addWidget(panel, 0, Qt::AlignLeft);
  column.addWidget(bodyLine(u"Can't scan? In the app, choose to enter a setup key, and type:"_s,
                            "two-step-cant-scan", view));
  auto* keyRow = new QHBoxLayout();
  std::optional<QString> key = secret_->setupKey();
  QLabel* keyLabel = bodyLine(key.value_or(QString()), "two-step-setup-key", view);
  if (key) key->fill(u'\0');
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setBold(true);
  keyLabel->setFont(mono);
  keyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  keyRow->addWidget(keyLabel, 1);
  auto* copy = dialogActionButton(u"Copy"_s, "two-step-copy", view);
  connect(copy, &QPushButton::clicked, this, [this] { copyKey(); });
  keyRow->addWidget(copy);
  column.addLayout(keyRow);
  column.addWidget(boldLead(u"Want a backup?"_s,
                            u" Add this same code to a second phone or tablet now, or save the setup key in a "
                            u"password manager that makes sign-in codes, kept apart from your password. You can't "
                            u"see this code again later."_s,
                            "two-step-setup-backup", view));
  column.addWidget(smallLine(u"Keep this QR code and setup key to yourself. Anyone who has them can make your "
                             u"sign-in codes."_s,
                             "two-step-keep-secret", view));
  column.addWidget(heading(u"Enter the sign-in code your authenticator app shows for Pennyvane"_s,
                           "two-step-code-heading", view, 1));
  column.addWidget(labelledField(u"Sign-in code"_s, code_, view));
  code_->show();
  column.addWidget(labelledField(u"Name (optional)"_s, name_, view));
  name_->show();
  lineLabel_ = errorLine(u"two-step-line"_s, view);
  column.addWidget(lineLabel_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = dialogActionButton(u"Cancel"_s, "two-step-cancel", view);
  busyDisabled_.push_back(cancel);
  connect(cancel, &QPushButton::clicked, this, [this] { cancelSetup(); });
  primary_ = dialogActionButton(u"Turn on"_s, "two-step-finish", view, true);
  connect(primary_, &QPushButton::clicked, this, [this] { finish(); });
  buttons->addWidget(cancel);
  buttons->addWidget(primary_);
  column.addLayout(buttons);
  code_->setFocus();
}

void TwoStepPage::buildOn(QVBoxLayout& column, QWidget* view) {
  column.addWidget(heading(u"Two-step sign-in is on"_s, "two-step-heading", view));
  column.addWidget(bodyLine(u"Your authenticator apps:"_s, "two-step-factors-lead", view));
  lineLabel_ = errorLine(u"two-step-line"_s, view);
  column.addWidget(lineLabel_);
  const bool offered = container_.read(twoStepOfferedProvider);
  const LoftdeskDateFormat format = container_.read(loftdeskDateFormatProvider);
  for (const SecondFactorHint& factor : factors_) {
    auto* row = new QHBoxLayout();
    QString words = u"\""_s + factorName(factor) + u"\" · added"_s;
    if (factor.enrolledAt.isValid()) words += u' ' + format.named(factor.enrolledAt.toLocalTime().date());
    QLabel* label = bodyLine(words, "", view);
    label->setObjectName(u"two-step-factor-"_s + factor.uid);
    row->addWidget(label, 1);
    if (offered) {
      auto* removeButton = dialogActionButton(u"Remove"_s, "", view);
      removeButton->setObjectName(u"two-step-remove-"_s + factor.uid);
      connect(removeButton, &QPushButton::clicked, this, [this, factor] { remove(factor); });
      removeButtons_.push_back(removeButton);
      row->addWidget(removeButton);
    }
    column.addLayout(row);
  }
}

void TwoStepPage::refresh() {
  if (lineLabel_ != nullptr) {
    lineLabel_->setText(line_.value_or(QString()));
    lineLabel_->setVisible(line_.has_value());
  }
  for (QPushButton* button : busyDisabled_) button->setEnabled(!busy_);
  const bool canConfirm = confirmKind() != ConfirmKind::none;
  for (QPushButton* button : removeButtons_) button->setEnabled(!busy_ && canConfirm);
  password_->setEnabled(!busy_);
  code_->setEnabled(!busy_);
  name_->setEnabled(!busy_);
  if (primary_ != nullptr) {
    const bool scan = stage_ == Stage::scan;
    primary_->setText(busy_ ? u"Please wait…"_s : scan ? u"Turn on"_s : u"Continue"_s);
    primary_->setEnabled(!busy_ && (scan ? code_->text().size() == kCodeLength : !password_->text().isEmpty()));
  }
}

QFuture<void> showTwoStepPage(QWidget* over, StateContainer& container) {
  QWidget* parent = dialogParent(over);
  auto* page = new TwoStepPage(container, parent);
  if (parent != nullptr) {
    QWidget* window = parent->window();
    page->setGeometry(window->geometry());
  }
  return openUntilClosed(page);
}

}  // namespace pv
