// The two-step page's stages against scripted second-factor actions on a
// fake clock, its rows and bank card, and the QR scan page over a scripted
// frame source.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QThreadPool>

#include <deque>
#include <map>

#include "app/state/state_container.h"
#include "cloud/auth/scan/qr_drawing.h"
#include "cloud/auth/two_step_card_store.h"
#include "ui/cloud/account/two_step_page.h"
#include "ui/cloud/account/two_step_rows.h"
#include "ui/cloud/parts/qr_scan_view.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/platform/secret_clipboard.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;
using Stage = TwoStepPage::Stage;
using F = SecondFactorEnrollmentFailure;

const QString kKey = u"JBSW Y3DP EHPK 3PXP"_s;
const QString kUrl = u"otpauth://totp/Pennyvane:ann%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Pennyvane"_s;

// Every call waits until the test answers it.
class ScriptedFactors final : public SecondFactorActions {
 public:
  QFuture<std::shared_ptr<EnrollmentSecret>> startEnrollment() override { return push(starts, "start"); }
  QFuture<void> finishEnrollment(std::shared_ptr<EnrollmentSecret> secret, const QString& code,
                                 const QString& displayName) override {
    finished.push_back({std::move(secret), code, displayName});
    return push(finishes, "finish");
  }
  QFuture<QList<SecondFactorHint>> listFactors() override { return push(lists, "list"); }
  QFuture<void> removeFactor(const QString& uid) override {
    removed.push_back(uid);
    return push(removes, "remove");
  }
  QFuture<void> confirmPassword(const QString& password) override {
    passwords.push_back(password);
    return push(confirms, "confirm");
  }

  template <class T>
  static void answer(std::deque<std::shared_ptr<QPromise<T>>>& queue, T value) {
    ASSERT_TRUE(spinUntil([&] { return !queue.empty(); }));
    auto promise = queue.front();
    queue.pop_front();
    promise->addResult(std::move(value));
    promise->finish();
  }
  static void answer(std::deque<std::shared_ptr<QPromise<void>>>& queue) {
    ASSERT_TRUE(spinUntil([&] { return !queue.empty(); }));
    auto promise = queue.front();
    queue.pop_front();
    promise->finish();
  }
  template <class T>
  static void fail(std::deque<std::shared_ptr<QPromise<T>>>& queue, std::exception_ptr failure) {
    ASSERT_TRUE(spinUntil([&] { return !queue.empty(); }));
    auto promise = queue.front();
    queue.pop_front();
    promise->setException(failure);
    promise->finish();
  }

  struct Finish {
    std::shared_ptr<EnrollmentSecret> secret;
    QString code;
    QString name;
  };
  std::deque<std::shared_ptr<QPromise<std::shared_ptr<EnrollmentSecret>>>> starts;
  std::deque<std::shared_ptr<QPromise<void>>> finishes, removes, confirms;
  std::deque<std::shared_ptr<QPromise<QList<SecondFactorHint>>>> lists;
  std::vector<Finish> finished;
  std::vector<QString> removed, passwords;

 private:
  template <class T>
  static QFuture<T> push(std::deque<std::shared_ptr<QPromise<T>>>& queue, const char*) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    queue.push_back(promise);
    return promise->future();
  }
};

class RecordingClipboard final : public SecretClipboard {
 public:
  QFuture<int> copy(const QString& text) override {
    copies.push_back(text);
    return QtFuture::makeReadyFuture(++count);
  }
  QFuture<void> clearIfUnchanged(int changeCount) override {
    clears.push_back(changeCount);
    return QtFuture::makeReadyFuture();
  }
  std::vector<QString> copies;
  std::vector<int> clears;
  int count = 40;
};

std::shared_ptr<EnrollmentSecret> secretDue(const std::optional<QDateTime>& deadline) {
  return std::make_shared<EnrollmentSecret>(kKey.toUtf8(), kUrl.toUtf8(), QByteArrayView("handle"), deadline);
}

SecondFactorHint factor(const char* uid, const char* name) {
  return {QString::fromLatin1(uid), QString::fromLatin1(name), QDateTime(QDate(2026, 2, 3), QTime(10, 0), Qt::UTC)};
}

std::exception_ptr enrollment(F failure) {
  return std::make_exception_ptr(SecondFactorEnrollmentException(failure, u"test"_s));
}

class TwoStep : public ::testing::Test {
 protected:
  TwoStep() {
    AuthSession session = testsupport::SetSession::signedIn("u1", "ann@example.com", true);
    session.providerIds = {u"password"_s};
    world.auth->set(session);
    window.resize(900, 700);
    messages = new SnackBarHost(&window, world.clock);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    remake();
  }
  ~TwoStep() override {
    // A dialog over a dialog goes with it.
    std::vector<QPointer<QDialog>> open;
    for (QDialog* each : window.findChildren<QDialog*>()) open.emplace_back(each);
    for (const QPointer<QDialog>& each : open) delete each.data();
  }
  void remake() {
    std::vector<Override> overrides = world.overrides();
    using W = testsupport::SignInWorld;
    overrides.push_back(W::constant<std::shared_ptr<SecondFactorActions>>(
        secondFactorActionsProvider, withActions ? factors : nullptr, "secondFactorActionsProvider"));
    overrides.push_back(
        W::constant<std::shared_ptr<SecretClipboard>>(secretClipboardProvider, clipboard, "secretClipboardProvider"));
    overrides.push_back(W::constant<bool>(twoStepOfferedProvider, offered, "twoStepOfferedProvider"));
    overrides.push_back(W::constant<std::shared_ptr<TwoStepCardStore>>(twoStepCardStoreProvider, cards,
                                                                       "twoStepCardStoreProvider"));
    container = std::make_unique<StateContainer>(std::move(overrides));
  }
  QPointer<TwoStepPage> open() {
    closed = showTwoStepPage(&window, *container);
    QPointer<TwoStepPage> page;
    EXPECT_TRUE(spinUntil([&] {
      // By name: the dialogs have no meta-object of their own.
      for (QDialog* each : window.findChildren<QDialog*>(u"two-step-page"_s)) {
        if (each->isVisible()) page = static_cast<TwoStepPage*>(each);
      }
      return !page.isNull();
    }));
    return page;
  }
  // The page on the scan stage with `secret`.
  QPointer<TwoStepPage> atScan(std::shared_ptr<EnrollmentSecret> secret) {
    QPointer<TwoStepPage> page = open();
    ScriptedFactors::answer(factors->lists, {});
    EXPECT_TRUE(spinUntil([&] { return page->stage() == Stage::off; }));
    click(page, "two-step-turn-on");
    EXPECT_EQ(page->stage(), Stage::password);
    in<QLineEdit>(page, "two-step-password")->setText(u"hunter22"_s);
    click(page, "two-step-password-continue");
    ScriptedFactors::answer(factors->confirms);
    ScriptedFactors::answer(factors->starts, std::move(secret));
    EXPECT_TRUE(spinUntil([&] { return page->stage() == Stage::scan; }));
    return page;
  }
  template <class T>
  static T* in(QWidget* widget, const char* name) {
    T* found = widget == nullptr ? nullptr : widget->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static void click(QWidget* widget, const char* name) {
    auto* button = in<QPushButton>(widget, name);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
  }
  static std::optional<QString> lineOf(QWidget* widget) {
    auto* line = widget->findChild<QLabel*>(u"two-step-line"_s);
    if (line == nullptr || !line->isVisible()) return std::nullopt;
    return line->text();
  }

  testsupport::SignInWorld world;
  std::shared_ptr<ScriptedFactors> factors = std::make_shared<ScriptedFactors>();
  std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
  std::shared_ptr<TwoStepCardStore> cards = std::make_shared<SharedPreferencesTwoStepCardStore>(
      world.preferences.filePath(u"cards.ini"_s));
  bool withActions = true;
  bool offered = true;
  std::unique_ptr<StateContainer> container;
  QWidget window;
  SnackBarHost* messages;
  QFuture<void> closed;
};

// ---- the page

TEST_F(TwoStep, WithoutActionsThePageRestsOffWithoutALine) {
  withActions = false;
  remake();
  QPointer<TwoStepPage> page = open();
  EXPECT_EQ(page->stage(), Stage::off);
  EXPECT_FALSE(lineOf(page));
  EXPECT_FALSE(in<QPushButton>(page, "two-step-turn-on")->isEnabled());
  testsupport::saveScreenshot(*page, u"two_step_off"_s);
}

TEST_F(TwoStep, ConfirmKindFollowsTheLinkedMethods) {
  struct Case {
    QStringList providers;
    TwoStepPage::ConfirmKind kind;
  };
  const Case cases[] = {{{}, TwoStepPage::ConfirmKind::password},
                        {{u"google.com"_s, u"password"_s}, TwoStepPage::ConfirmKind::password},
                        // No browser sign-in in this build.
                        {{u"google.com"_s}, TwoStepPage::ConfirmKind::none}};
  for (const Case& each : cases) {
    AuthSession session = world.auth->current();
    session.providerIds = each.providers;
    world.auth->set(session);
    QPointer<TwoStepPage> page = open();
    EXPECT_EQ(page->confirmKind(), each.kind) << each.providers.join(u',').toStdString();
    ScriptedFactors::answer(factors->lists, {});
    ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::off; }));
    EXPECT_EQ(in<QPushButton>(page, "two-step-turn-on")->isEnabled(), each.kind != TwoStepPage::ConfirmKind::none);
    page->done(QDialog::Rejected);
  }
}

TEST_F(TwoStep, AFailedLoadOffersTryAgain) {
  QPointer<TwoStepPage> page = open();
  EXPECT_EQ(page->stage(), Stage::loading);
  testsupport::saveScreenshot(*page, u"two_step_loading"_s);
  ScriptedFactors::fail<QList<SecondFactorHint>>(factors->lists, enrollment(F::network));
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::failed; }));
  EXPECT_EQ(lineOf(page), u"Could not reach the sign-in server — check your connection and try again."_s);
  testsupport::saveScreenshot(*page, u"two_step_failed"_s);
  click(page, "two-step-retry");
  EXPECT_EQ(page->stage(), Stage::loading);
  ScriptedFactors::answer(factors->lists, {factor("f1", "")});
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::on; }));
  EXPECT_FALSE(lineOf(page));
  EXPECT_EQ(in<QLabel>(page, "two-step-factor-f1")->text(), u"\"Authenticator app\" · added Feb 3, 2026"_s);
  EXPECT_NE(page->findChild<QPushButton*>(u"two-step-remove-f1"_s), nullptr);
  testsupport::saveScreenshot(*page, u"two_step_on"_s);
}

TEST_F(TwoStep, WithTheSwitchOffNothingIsOffered) {
  offered = false;
  remake();
  QPointer<TwoStepPage> page = open();
  ScriptedFactors::answer(factors->lists, {factor("f1", "Phone")});
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::on; }));
  EXPECT_EQ(page->findChild<QPushButton*>(u"two-step-remove-f1"_s), nullptr);
  page->done(QDialog::Rejected);
  page = open();
  ScriptedFactors::answer(factors->lists, {});
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::off; }));
  EXPECT_EQ(page->findChild<QPushButton*>(u"two-step-turn-on"_s), nullptr);
  EXPECT_EQ(page->findChild<QLabel*>(u"two-step-no-backup"_s), nullptr);
}

TEST_F(TwoStep, EnrolmentShowsTheCodeTakesSixDigitsAndLeavesNoSecretBehind) {
  const std::shared_ptr<EnrollmentSecret> secret = secretDue(world.clock->now().addSecs(300));
  QPointer<TwoStepPage> page = atScan(secret);
  EXPECT_EQ(factors->passwords, std::vector<QString>{u"hunter22"_s});
  EXPECT_EQ(in<QLabel>(page, "two-step-setup-key")->text(), kKey);
  EXPECT_EQ(in<QLineEdit>(page, "two-step-name")->text(), u"Authenticator app"_s);
  auto* qr = in<QLabel>(page, "two-step-qr");
  EXPECT_EQ(qr->size(), QSize(240, 240));
  EXPECT_FALSE(qr->pixmap().isNull());
  EXPECT_EQ(qr->accessibleName(), u"QR code for your authenticator app"_s);
  EXPECT_TRUE(page->deadlineArmed());

  auto* code = in<QLineEdit>(page, "two-step-code");
  auto* turnOn = in<QPushButton>(page, "two-step-finish");
  code->setFocus();
  QTest::keyClicks(code, u"12a3-45"_s);
  EXPECT_EQ(code->text(), u"12345"_s);
  EXPECT_FALSE(turnOn->isEnabled());
  QTest::keyClick(code, Qt::Key_Return);
  EXPECT_TRUE(factors->finished.empty()) << "Enter with 5 digits does nothing";
  QTest::keyClicks(code, u"678"_s);
  EXPECT_EQ(code->text(), u"123456"_s);
  EXPECT_TRUE(turnOn->isEnabled());
  testsupport::saveScreenshot(*page, u"two_step_scan"_s);

  click(page, "two-step-copy");
  ASSERT_TRUE(spinUntil([&] { return !clipboard->copies.empty(); }));
  EXPECT_EQ(clipboard->copies, std::vector<QString>{u"JBSWY3DPEHPK3PXP"_s});

  // A wrong code keeps the secret and the QR code.
  QTest::keyClick(code, Qt::Key_Return);
  ASSERT_EQ(factors->finished.size(), 1U);
  EXPECT_EQ(factors->finished[0].code, u"123456"_s);
  EXPECT_EQ(factors->finished[0].name, u"Authenticator app"_s);
  EXPECT_EQ(turnOn->text(), u"Please wait…"_s);
  ScriptedFactors::fail<void>(factors->finishes, enrollment(F::wrongCode));
  ASSERT_TRUE(spinUntil([&] { return !page->busy(); }));
  EXPECT_EQ(page->stage(), Stage::scan);
  EXPECT_TRUE(code->text().isEmpty());
  EXPECT_EQ(lineOf(page),
            u"That code didn't work. Enter the code your app shows now; it changes every 30 seconds."_s);
  EXPECT_TRUE(page->holdsSecret());
  testsupport::saveScreenshot(*page, u"two_step_scan_wrong_code"_s);

  code->setText(u"654321"_s);
  in<QLineEdit>(page, "two-step-name")->setText(u"Work phone"_s);
  click(page, "two-step-finish");
  ScriptedFactors::answer(factors->finishes);
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::done; }));
  EXPECT_EQ(factors->finished[1].name, u"Work phone"_s);
  EXPECT_FALSE(secret->setupKey()) << "the page let the secret go";
  EXPECT_FALSE(secret->qrCodeUrl());
  EXPECT_FALSE(page->deadlineArmed());
  EXPECT_EQ(clipboard->clears, std::vector<int>{41});
  testsupport::saveScreenshot(*page, u"two_step_done"_s);
  ScriptedFactors::answer(factors->lists, {factor("f9", "Work phone")});
  click(page, "two-step-done");
  ASSERT_TRUE(spinUntil([&] { return page->findChild<QLabel*>(u"two-step-factor-f9"_s) != nullptr; }));
}

TEST_F(TwoStep, AFinishFailureThatUsedUpTheSecretReturnsToRest) {
  const std::shared_ptr<EnrollmentSecret> secret = secretDue(std::nullopt);
  QPointer<TwoStepPage> page = atScan(secret);
  EXPECT_FALSE(page->deadlineArmed()) << "no deadline, no timer";
  in<QLineEdit>(page, "two-step-code")->setText(u"123456"_s);
  click(page, "two-step-finish");
  secret->clear();  // as the actions do on every failure but a wrong code
  ScriptedFactors::fail<void>(factors->finishes, enrollment(F::tooManyAttempts));
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::off; }));
  EXPECT_EQ(lineOf(page), u"Too many tries. Wait a few minutes, then try again."_s);
  EXPECT_FALSE(page->holdsSecret());
}

TEST_F(TwoStep, APassedDeadlineExpiresAtOnce) {
  const std::shared_ptr<EnrollmentSecret> secret = secretDue(world.clock->now().addSecs(-5));
  QPointer<TwoStepPage> page = atScan(secret);
  EXPECT_TRUE(page->deadlineArmed()) << "a zero-length timer";
  world.clock->advance(std::chrono::milliseconds(0));
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::off; }));
  EXPECT_EQ(lineOf(page), u"That took too long. Sign in again."_s);
  EXPECT_FALSE(secret->setupKey());
}

TEST_F(TwoStep, TheDeadlineFiresOnlyWhileIdleOnTheScan) {
  const std::shared_ptr<EnrollmentSecret> secret = secretDue(world.clock->now().addSecs(60));
  QPointer<TwoStepPage> page = atScan(secret);
  in<QLineEdit>(page, "two-step-code")->setText(u"123456"_s);
  click(page, "two-step-finish");
  world.clock->advance(std::chrono::seconds(61));
  EXPECT_EQ(page->stage(), Stage::scan) << "not acted on while finishing";
  ScriptedFactors::fail<void>(factors->finishes, enrollment(F::wrongCode));
  ASSERT_TRUE(spinUntil([&] { return !page->busy(); }));
  EXPECT_EQ(page->stage(), Stage::scan);
  click(page, "two-step-cancel");
  EXPECT_EQ(page->stage(), Stage::off);
  EXPECT_FALSE(lineOf(page));
  EXPECT_FALSE(secret->setupKey());
}

TEST_F(TwoStep, ClosingWhileTheSecretIsMadeLeavesNone) {
  QPointer<TwoStepPage> page = open();
  ScriptedFactors::answer(factors->lists, {});
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::off; }));
  click(page, "two-step-turn-on");
  in<QLineEdit>(page, "two-step-password")->setText(u"hunter22"_s);
  QTest::keyClick(in<QLineEdit>(page, "two-step-password"), Qt::Key_Return);
  ScriptedFactors::answer(factors->confirms);
  ASSERT_TRUE(spinUntil([&] { return !factors->starts.empty(); }));
  testsupport::saveScreenshot(*page, u"two_step_password_busy"_s);
  page->done(QDialog::Rejected);
  ASSERT_TRUE(testsupport::deletedSoon(page));
  const std::shared_ptr<EnrollmentSecret> late = secretDue(std::nullopt);
  ScriptedFactors::answer(factors->starts, late);
  ASSERT_TRUE(spinUntil([&] { return !late->setupKey().has_value(); }));
  EXPECT_FALSE(late->qrCodeUrl());
}

TEST_F(TwoStep, ARefusedPasswordKeepsThePasswordStage) {
  QPointer<TwoStepPage> page = open();
  ScriptedFactors::answer(factors->lists, {});
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::off; }));
  click(page, "two-step-turn-on");
  EXPECT_FALSE(in<QPushButton>(page, "two-step-password-continue")->isEnabled());
  in<QLineEdit>(page, "two-step-password")->setText(u"wrong"_s);
  click(page, "two-step-password-continue");
  ScriptedFactors::fail<void>(factors->confirms, std::make_exception_ptr(SignInActionException(
                                                     SignInFailureReason::invalidCredentials, u"test"_s)));
  ASSERT_TRUE(spinUntil([&] { return !page->busy(); }));
  EXPECT_EQ(page->stage(), Stage::password);
  EXPECT_EQ(lineOf(page), u"That's not your current password."_s);
  testsupport::saveScreenshot(*page, u"two_step_password"_s);
  // An unverified address leads to the confirmation step.
  click(page, "two-step-password-continue");
  ScriptedFactors::answer(factors->confirms);
  ScriptedFactors::fail<std::shared_ptr<EnrollmentSecret>>(factors->starts, enrollment(F::unverifiedEmail));
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::verify; }));
  EXPECT_FALSE(lineOf(page));
  testsupport::saveScreenshot(*page, u"two_step_verify"_s);
}

TEST_F(TwoStep, RemovingAsksTheRightQuestionAndReloads) {
  QPointer<TwoStepPage> page = open();
  ScriptedFactors::answer(factors->lists, {factor("f1", "Phone"), factor("f2", "Tablet")});
  ASSERT_TRUE(spinUntil([&] { return page->stage() == Stage::on; }));
  const auto question = [&] {
    QPointer<QDialog> dialog;
    EXPECT_TRUE(spinUntil([&] {
      for (QDialog* each : window.findChildren<QDialog*>(u"two-step-remove-dialog"_s)) {
        if (each->isVisible()) dialog = each;
      }
      return !dialog.isNull();
    }));
    return dialog;
  };
  click(page, "two-step-remove-f1");
  QPointer<QDialog> ask = question();
  EXPECT_EQ(in<QLabel>(ask, "two-step-remove-question")->text(), twoStepRemoveOtherQuestion(u"Phone"_s));
  EXPECT_EQ(twoStepRemoveOtherQuestion(u"Phone"_s), u"Remove \"Phone\"? Your other authenticator keeps working."_s);
  click(ask, "two-step-remove-cancel");
  ASSERT_TRUE(testsupport::deletedSoon(ask));
  EXPECT_TRUE(factors->removed.empty());

  click(page, "two-step-remove-f1");
  click(question(), "two-step-remove-confirm");
  QPointer<QDialog> password;
  ASSERT_TRUE(spinUntil([&] {
    for (auto* each : window.findChildren<QDialog*>(u"two-step-remove-password-dialog"_s)) {
      if (each->isVisible()) password = each;
    }
    return !password.isNull();
  }));
  password->findChild<QLineEdit*>()->setText(u"hunter22"_s);
  click(password, "two-step-remove-password-continue");
  ScriptedFactors::answer(factors->confirms);
  ScriptedFactors::answer(factors->removes);
  EXPECT_EQ(factors->removed, std::vector<QString>{u"f1"_s});
  ASSERT_TRUE(spinUntil([&] {
    return messages->current() != nullptr &&
           messages->current()->content().message == u"Removed. You may need to sign in again on this device."_s;
  }));
  ScriptedFactors::answer(factors->lists, {factor("f2", "Tablet")});
  ASSERT_TRUE(spinUntil([&] {
    return page->stage() == Stage::on && page->findChild<QLabel*>(u"two-step-factor-f1"_s) == nullptr;
  }));
  click(page, "two-step-remove-f2");
  EXPECT_EQ(in<QLabel>(question(), "two-step-remove-question")->text(),
            u"Remove \"Tablet\"? Two-step sign-in turns off, and signing in won't ask for a code."_s);
}

// ---- the rows and the card

TEST_F(TwoStep, TheRowTellsOnOrOffAndListsAgainAfterThePage) {
  TwoStepRow row(*container, &window);
  int opened = 0;
  auto pageClosed = std::make_shared<QPromise<void>>();
  row.setPageOpener([&](QWidget*, StateContainer&) {
    ++opened;
    pageClosed->start();
    return pageClosed->future();
  });
  auto* status = in<QLabel>(&row, "two-step-status");
  EXPECT_TRUE(status->text().isEmpty()) << "nothing while listing";
  ScriptedFactors::answer(factors->lists, {});
  ASSERT_TRUE(spinUntil([&] { return status->text() == u"Off"_s; }));
  testsupport::saveScreenshot(row, u"two_step_row_off"_s);
  QTest::mouseClick(&row, Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  pageClosed->finish();
  ScriptedFactors::answer(factors->lists, {factor("f1", "Phone")});
  ASSERT_TRUE(spinUntil([&] { return status->text() == u"On"_s; }));
  testsupport::saveScreenshot(row, u"two_step_row_on"_s);
}

TEST_F(TwoStep, TheRowIsAbsentWhenNotOfferedOrSignedOut) {
  offered = false;
  remake();
  TwoStepRow off(*container, &window);
  EXPECT_TRUE(off.isHidden());
  EXPECT_TRUE(factors->lists.empty()) << "never looks the factors up";
  offered = true;
  remake();
  world.auth->set(AuthSession::signedOut());
  TwoStepRow signedOut(*container, &window);
  EXPECT_TRUE(signedOut.isHidden());
  EXPECT_TRUE(factors->lists.empty());
}

TEST_F(TwoStep, TheCardAsksOnlyUsersWithoutFactorsWhoDidNotPutItAside) {
  {
    TwoStepBankCard card(*container, &window);
    ScriptedFactors::answer(factors->lists, {factor("f1", "Phone")});
    QCoreApplication::processEvents();
    ASSERT_TRUE(spinUntil([&] { return factors->lists.empty(); }));
    EXPECT_FALSE(card.cardShown());
  }
  TwoStepBankCard card(*container, &window);
  ScriptedFactors::answer(factors->lists, {});
  ASSERT_TRUE(spinUntil([&] { return card.cardShown(); }));
  EXPECT_TRUE(card.isVisible());
  testsupport::saveScreenshot(card, u"two_step_bank_card"_s);
  click(&card, "two-step-bank-card-not-now");
  EXPECT_FALSE(card.isVisible());
  EXPECT_TRUE(cards->wasDismissed(u"u1"_s));
  EXPECT_TRUE(QSettings(world.preferences.filePath(u"cards.ini"_s), QSettings::IniFormat)
                  .value(u"loftdesk.two_step_bank_card_dismissed.u1"_s)
                  .toBool());

  // Signing out and in again: not asked; another user is.
  world.auth->set(AuthSession::signedOut());
  world.auth->set(world.auth->signedIn("u1", "ann@example.com", true));
  QCoreApplication::processEvents();
  EXPECT_TRUE(factors->lists.empty());
  world.auth->set(world.auth->signedIn("u2", "bo@example.com", true));
  ScriptedFactors::answer(factors->lists, {});
  ASSERT_TRUE(spinUntil([&] { return card.cardShown(); }));
}

TEST_F(TwoStep, TurningOnFromTheCardHidesItOnceThePageCloses) {
  TwoStepBankCard card(*container, &window);
  auto pageClosed = std::make_shared<QPromise<void>>();
  card.setPageOpener([&](QWidget*, StateContainer&) {
    pageClosed->start();
    return pageClosed->future();
  });
  ScriptedFactors::answer(factors->lists, {});
  ASSERT_TRUE(spinUntil([&] { return card.cardShown(); }));
  click(&card, "two-step-bank-card-turn-on");
  pageClosed->finish();
  ScriptedFactors::answer(factors->lists, {factor("f1", "Phone")});
  ASSERT_TRUE(spinUntil([&] { return !card.cardShown(); }));
  EXPECT_FALSE(card.isVisible());
}

TEST_F(TwoStep, TheCardStoreReadsAndWritesPerUid) {
  SharedPreferencesTwoStepCardStore store(world.preferences.filePath(u"other.ini"_s));
  EXPECT_FALSE(store.wasDismissed(u"a"_s));
  store.markDismissed(u"a"_s);
  EXPECT_TRUE(store.wasDismissed(u"a"_s));
  EXPECT_FALSE(store.wasDismissed(u"b"_s));
}

TEST_F(TwoStep, PasswordButtonAndSignInAgainFollowTheSession) {
  ChangeSignInPasswordButton button(*container, &window);
  SignInAgainRow again(*container, &window);
  EXPECT_TRUE(button.isVisible());
  EXPECT_EQ(in<QPushButton>(&button, "change-sign-in-password-button")->text(), u"Change sign-in password…"_s);
  EXPECT_FALSE(again.isVisible());
  testsupport::saveScreenshot(button, u"change_sign_in_password_button"_s);
  AuthSession google = world.auth->signedIn("u1", "ann@example.com", true);
  google.providerIds = {u"google.com"_s};
  world.auth->set(google);
  ASSERT_TRUE(spinUntil([&] { return !button.isVisible(); }));
  world.auth->set(AuthSession::refusedSignOut());
  ASSERT_TRUE(spinUntil([&] { return again.isVisible(); }));
  EXPECT_NE(again.findChild<QPushButton*>(u"sign-in-again-button"_s), nullptr);
  testsupport::saveScreenshot(again, u"sign_in_again_row"_s);
  world.auth->set(google);
  ASSERT_TRUE(spinUntil([&] { return !again.isVisible(); }));
}

// ---- scanning

// A camera the test drives: it counts starts and stops and may refuse.
class ScriptedCamera final : public FrameSource {
 public:
  struct Log {
    int starts = 0;
    int stops = 0;
  };
  ScriptedCamera(std::shared_ptr<Log> log, std::optional<FrameSourceError> refusal)
      : log_(std::move(log)), refusal_(refusal) {}
  void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
  void start() override {
    ++log_->starts;
    initialised_ = true;
    if (refusal_) error_ = refusal_;
    running_ = !error_;
    if (handlers_.onStateChanged) handlers_.onStateChanged();
  }
  void stop() override {
    ++log_->stops;
    running_ = false;
  }
  [[nodiscard]] bool isInitialised() const override { return initialised_; }
  [[nodiscard]] bool isRunning() const override { return running_; }
  [[nodiscard]] std::optional<FrameSourceError> error() const override { return error_; }
  [[nodiscard]] bool isLiveCamera() const override { return true; }
  void film(const QImage& frame) {
    if (running_ && handlers_.onFrame) handlers_.onFrame(frame);
  }

 private:
  std::shared_ptr<Log> log_;
  std::optional<FrameSourceError> refusal_;
  Handlers handlers_;
  bool initialised_ = false;
  bool running_ = false;
  std::optional<FrameSourceError> error_;
};

class Scanning : public TwoStep {
 protected:
  void withCamera(std::optional<FrameSourceError> refusal) {
    std::vector<Override> overrides = world.overrides();
    overrides.push_back(testsupport::SignInWorld::constant<FrameSourceFactory>(
        frameSourceFactoryProvider,
        [log = log, refusal]() -> std::unique_ptr<FrameSource> { return std::make_unique<ScriptedCamera>(log, refusal); },
        "frameSourceFactoryProvider"));
    container = std::make_unique<StateContainer>(std::move(overrides));
  }
  QPointer<QrScanPage> scan() {
    result = scanQrCode(&window, *container, u"Scan the code your other device shows."_s);
    QPointer<QrScanPage> page;
    EXPECT_TRUE(spinUntil([&] {
      for (QDialog* each : window.findChildren<QDialog*>(u"qr-scan-page"_s)) {
        if (each->isVisible()) page = static_cast<QrScanPage*>(each);
      }
      return !page.isNull();
    }));
    return page;
  }
  ScanResult outcome() {
    EXPECT_TRUE(spinUntil([&] { return result.isFinished(); }));
    return result.result();
  }
  std::shared_ptr<ScriptedCamera::Log> log = std::make_shared<ScriptedCamera::Log>();
  QFuture<ScanResult> result;
};

TEST_F(Scanning, AnEmptyFrameIsIgnoredAndTheFirstCodeClosesWithItsExactText) {
  withCamera(std::nullopt);
  QPointer<QrScanPage> page = scan();
  EXPECT_EQ(log->starts, 1);
  testsupport::saveScreenshot(*page, u"qr_scan_camera"_s);
  auto& camera = static_cast<ScriptedCamera&>(page->view()->source());
  QImage blank(640, 480, QImage::Format_RGB32);
  blank.fill(Qt::gray);
  camera.film(blank);
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->view()->taken());
  EXPECT_FALSE(result.isFinished());
  camera.film(*drawQrCode(kUrl, 300));
  EXPECT_EQ(outcome(), ScanResult(ScanScanned{kUrl}));
  EXPECT_EQ(scanResultText(result.result()), QStringLiteral("ScanScanned(%1 characters)").arg(kUrl.size()));
}

TEST_F(Scanning, ARefusedCameraShowsItsPanelAndClosesAsRefused) {
  withCamera(FrameSourceError::permissionDenied);
  QPointer<QrScanPage> page = scan();
  auto* text = in<QLabel>(page, "qr-scan-error-text");
  ASSERT_TRUE(spinUntil([&] { return text->isVisible(); }));
  EXPECT_EQ(text->text(), u"Camera access was denied. You can type the code instead."_s);
  testsupport::saveScreenshot(*page, u"qr_scan_refused"_s);
  QCoreApplication::processEvents();
  world.lifecycle->report(AppLifecycleState::inactive);
  world.lifecycle->report(AppLifecycleState::resumed);
  EXPECT_EQ(log->starts, 1) << "not started again after a refusal";
  EXPECT_FALSE(result.isFinished()) << "a refusal never closes the page by itself";
  // The problem is handed on after the panel has been drawn.
  ASSERT_TRUE(spinUntil([&] { return page->problem().has_value(); }));
  click(page, "qr-scan-error-close");
  EXPECT_EQ(outcome(), ScanResult(ScanCameraRefused{}));
}

TEST_F(Scanning, AFailingCameraIsUnavailable) {
  withCamera(FrameSourceError::failed);
  QPointer<QrScanPage> page = scan();
  auto* text = in<QLabel>(page, "qr-scan-error-text");
  ASSERT_TRUE(spinUntil([&] { return text->isVisible(); }));
  EXPECT_EQ(text->text(), u"Could not open the camera. You can type the code instead."_s);
  testsupport::saveScreenshot(*page, u"qr_scan_unavailable"_s);
  ASSERT_TRUE(spinUntil([&] { return page->problem().has_value(); }));
  QTest::keyClick(page, Qt::Key_Escape);
  EXPECT_EQ(outcome(), ScanResult(ScanCameraUnavailable{}));
}

TEST_F(Scanning, EscapeCancelsAndLeavingStopsTheCamera) {
  withCamera(std::nullopt);
  QPointer<QrScanPage> page = scan();
  world.lifecycle->report(AppLifecycleState::inactive);
  EXPECT_EQ(log->stops, 1);
  world.lifecycle->report(AppLifecycleState::resumed);
  EXPECT_EQ(log->starts, 2);
  QTest::keyClick(page, Qt::Key_Escape);
  EXPECT_EQ(outcome(), ScanResult(ScanCancelled{}));
}

TEST_F(Scanning, ThePictureSourceReadsAPastedPicture) {
  remake();
  QPointer<QrScanPage> page = scan();
  EXPECT_NE(page->findChild<QPushButton*>(u"qr-scan-open-picture"_s), nullptr);
  testsupport::saveScreenshot(*page, u"qr_scan_picture"_s);
  page->view()->takePicture(*drawQrCode(u"device-link:abc"_s, 400));
  EXPECT_EQ(outcome(), ScanResult(ScanScanned{u"device-link:abc"_s}));
  EXPECT_FALSE(isCameraAvailable(container->read(frameSourceFactoryProvider)).result());
}

}  // namespace
}  // namespace pv
