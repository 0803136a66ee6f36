#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <memory>

#include "app/state/state_container.h"
#include "app/text/app_localizations_en.h"
#include "core/testing/fake_clock.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/settings/software_update/loftdesk_update_section.h"
#include "ui/settings/software_update/privacy_policy_row.h"
#include "ui/settings/tests/settings_fixture.h"
#include "update/notices/update_ready_notices.h"
#include "update/status/update_engine_status.h"

namespace pv {
namespace {

const QDateTime kNow(QDate(2026, 12, 18), QTime(9, 30), QTimeZone::utc());

inline const SettableProvider<bool> sectionAutoUpdates(QStringLiteral("sectionAutoUpdates"), true);
// What the fake privacy policy opener answers, and the addresses it was given.
inline const SettableProvider<bool> openerAnswer(QStringLiteral("openerAnswer"), false);
struct OpenedAddresses {
  QStringList list;
};

struct CountingUpdateEngine final : UpdateEngineStatusNotifier {
  void set(UpdateEngineStatus status) { setState(std::move(status)); }
  QFuture<std::optional<UpdateEngineResult>> runOneCycle() override {
    ++cycles;
    return QtFuture::makeReadyFuture(std::optional<UpdateEngineResult>());
  }
  QFuture<void> restartToUpdate() override {
    ++restarts;
    return QtFuture::makeReadyFuture();
  }
  int cycles = 0;
  int restarts = 0;
};

OpenedAddresses& openedAddresses() {
  static OpenedAddresses addresses;
  return addresses;
}

std::vector<Override> sectionOverrides() {
  return {
      Override::of(privacyPolicyOpenerProvider,
                   ComputedProvider<std::function<QFuture<bool>(const QString&)>>(
                       QStringLiteral("privacyPolicyOpenerProvider"),
                       [](Ref& ref) -> std::function<QFuture<bool>(const QString&)> {
                         const bool answer = ref.watch(openerAnswer);
                         return [answer](const QString& address) {
                           openedAddresses().list << address;
                           return QtFuture::makeReadyFuture(answer);
                         };
                       })),
      Override::of(autoUpdateEnabledProvider, ComputedProvider<bool>(QStringLiteral("autoUpdateEnabledProvider"),
                                                                     [](Ref& ref) { return ref.watch(sectionAutoUpdates); })),
      Override::of(updateEngineStatusProvider, ControllerProvider<UpdateEngineStatusNotifier>(
                                                   QStringLiteral("updateEngineStatusProvider"),
                                                   [] { return std::make_unique<CountingUpdateEngine>(); })),
      Override::of(updateClockProvider,
                   ComputedProvider<std::shared_ptr<Clock>>(QStringLiteral("updateClockProvider"),
                                                            [](Ref&) -> std::shared_ptr<Clock> {
                                                              return std::make_shared<FakeClock>(kNow);
                                                            })),
  };
}

class SoftwareUpdateSectionTest : public testsupport::SettingsFixture {
 protected:
  SoftwareUpdateSectionTest() : SettingsFixture(sectionOverrides()) {
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0"));
    section_ = new LoftdeskUpdateSection(*container_);
    section_->resize(520, 320);
    section_->show();
  }
  ~SoftwareUpdateSectionTest() override {
    delete section_.data();
    QCoreApplication::setApplicationVersion(QString());
  }

  CountingUpdateEngine& engine() {
    return static_cast<CountingUpdateEngine&>(container_->controller(updateEngineStatusProvider));
  }
  // The named child of the current body, once the rebuild has shown it.
  template <class W = QLabel>
  W* shown(const QString& name) {
    W* found = nullptr;
    const bool there = QTest::qWaitFor([&] {
      const auto all = section_->findChildren<W*>(name);
      found = nullptr;
      for (W* w : all) {
        if (w->isVisibleTo(section_)) found = w;
      }
      return found != nullptr;
    });
    return there ? found : nullptr;
  }
  bool absent(const QString& name) {
    return QTest::qWaitFor([&] {
      for (QWidget* w : section_->findChildren<QWidget*>(name)) {
        if (w->isVisibleTo(section_)) return false;
      }
      return true;
    });
  }
  QString text(const QString& name) {
    QLabel* label = shown(name);
    return label ? label->text() : u"<missing>"_qs;
  }

  QPointer<LoftdeskUpdateSection> section_;
};

TEST(SoftwareUpdateTexts, LastCheckedAndTheButtonLabel) {
  const AppLocalizationsEn texts;
  const struct {
    std::optional<qint64> secondsAgo;
    const char* shown;
  } checked[] = {
      {std::nullopt, "never"}, {59, "just now"},    {60, "1m ago"},  {59 * 60 + 59, "59m ago"}, {3600, "1h ago"},
      {23 * 3600 + 59 * 60, "23h ago"}, {24 * 3600, "1d ago"}, {-300, "just now"}, {50 * 3600, "2d ago"},
  };
  for (const auto& c : checked) {
    const std::optional<QDateTime> at = c.secondsAgo ? std::optional(kNow.addSecs(-*c.secondsAgo)) : std::nullopt;
    EXPECT_EQ(formatLastChecked(texts, at, kNow), QString::fromUtf8(c.shown)) << c.shown;
  }
  const struct {
    bool checking;
    std::optional<UpdateCyclePhase> phase;
    const char* label;
  } labels[] = {
      {false, UpdateCyclePhase::downloading, "Check for updates now"},
      {true, UpdateCyclePhase::downloading, "Downloading…"},
      {true, UpdateCyclePhase::verifying, "Verifying…"},
      {true, UpdateCyclePhase::checking, "Checking…"},
      {true, std::nullopt, "Checking…"},
  };
  for (const auto& c : labels) {
    UpdateEngineStatus status;
    status.checking = c.checking;
    status.phase = c.phase;
    EXPECT_EQ(checkButtonLabel(status), QString::fromUtf8(c.label)) << c.label;
  }
}

TEST_F(SoftwareUpdateSectionTest, IdleThenCheckingThenReady) {
  // The running version arrives after the first build.
  EXPECT_TRUE(QTest::qWaitFor([&] { return text(u"update-value-installed"_qs) == u"1.4.0"_qs; }));
  EXPECT_EQ(text(u"update-value-channel"_qs), u"stable"_qs);
  EXPECT_EQ(text(u"update-value-last-checked"_qs), u"never"_qs);
  QPushButton* check = shown<QPushButton>(u"update-check-button"_qs);
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->isEnabled());
  EXPECT_TRUE(absent(u"update-restart-button"_qs));
  EXPECT_TRUE(absent(u"update-line-available"_qs));
  testsupport::saveScreenshot(*section_, u"software_update_idle"_qs);
  check->click();
  EXPECT_EQ(engine().cycles, 1);

  UpdateEngineStatus checking;
  checking.checking = true;
  checking.lastCheckedAt = kNow.addSecs(-2 * 3600);
  engine().set(checking);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QPushButton* b = shown<QPushButton>(u"update-check-button"_qs);
    return b && b->text() == u"Checking…"_qs && !b->isEnabled();
  }));
  EXPECT_EQ(text(u"update-value-last-checked"_qs), u"2h ago"_qs);
  testsupport::saveScreenshot(*section_, u"software_update_checking"_qs);

  UpdateEngineStatus ready;
  ready.readyToInstallVersion = u"1.5.0"_qs;
  ready.lastCheckedAt = kNow;
  engine().set(ready);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text(u"update-value-available"_qs) == u"1.5.0 — ready to install on restart"_qs; }));
  QPushButton* disabled = shown<QPushButton>(u"update-check-button"_qs);
  ASSERT_NE(disabled, nullptr);
  EXPECT_FALSE(disabled->isEnabled());
  QPushButton* restart = shown<QPushButton>(u"update-restart-button"_qs);
  ASSERT_NE(restart, nullptr);
  EXPECT_EQ(restart->text(), u"Restart to update"_qs);
  testsupport::saveScreenshot(*section_, u"software_update_ready"_qs);
  restart->click();
  EXPECT_EQ(engine().restarts, 1);
}

TEST_F(SoftwareUpdateSectionTest, TheThreeNoticesShowTogetherInOrder) {
  UpdateEngineStatus status;
  status.signatureFailureDiagnosticTripped = true;
  status.staleDiagnosticTripped = true;
  status.installFailureDiagnosticTripped = true;
  engine().set(status);
  QWidget* unavailable = shown<QWidget>(u"update-notice-unavailable"_qs);
  QWidget* stale = shown<QWidget>(u"update-notice-stale"_qs);
  QWidget* failed = shown<QWidget>(u"update-notice-install-failed"_qs);
  ASSERT_TRUE(unavailable && stale && failed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return unavailable->y() < stale->y() && stale->y() < failed->y(); }));
  EXPECT_EQ(unavailable->findChildren<QLabel*>().last()->text(), u"Updates are currently unavailable."_qs);
  EXPECT_EQ(stale->findChildren<QLabel*>().last()->text(),
            u"Updates may be blocked — this app hasn't confirmed a fresh update feed in a while."_qs);
  EXPECT_EQ(failed->findChildren<QLabel*>().last()->text(),
            u"A recent update failed to install and won't be retried — a newer update will still be offered when "
            u"available."_qs);
  testsupport::saveScreenshot(*section_, u"software_update_notices"_qs);
}

TEST_F(SoftwareUpdateSectionTest, BetaBuildsShowOnlyTheOffLine) {
  container_->set(sectionAutoUpdates, false);
  EXPECT_EQ(text(u"update-beta-off"_qs), u"Updates are off in beta builds. You'll get each new beta directly."_qs);
  EXPECT_TRUE(absent(u"update-check-button"_qs));
  EXPECT_TRUE(absent(u"update-line-installed"_qs));
  EXPECT_EQ(container_->read(updateReadyVersionProvider), std::nullopt);
  testsupport::saveScreenshot(*section_, u"software_update_beta"_qs);
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

TEST_F(SoftwareUpdateSectionTest, ThePrivacyPolicyRowOpensThePageOrSaysItCouldNot) {
  QWidget window;
  window.resize(400, 200);
  SnackBarHost host(&window, std::make_shared<FakeClock>(kNow));
  auto* row = new PrivacyPolicyRow(*container_, &window);
  window.show();
  EXPECT_EQ(row->text(), u"Privacy policy"_qs);
  openedAddresses().list.clear();
  container_->set(openerAnswer, true);
  row->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return openedAddresses().list.size() == 1; }));
  EXPECT_EQ(openedAddresses().list[0], privacyPolicyAddress());

  container_->set(openerAnswer, false);
  row->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.current() != nullptr; }));
  EXPECT_EQ(openedAddresses().list.size(), 2);
  EXPECT_EQ(host.current()->content().message, u"Could not open "_qs + privacyPolicyAddress());
  EXPECT_TRUE(privacyPolicyAddress().startsWith(u"https://"_qs));
}

}  // namespace
}  // namespace pv
