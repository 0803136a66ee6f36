#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include "app/state/state_container.h"
#include "app/tests/event_loop.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/shell/about/about_dialog.h"
#include "ui/shell/about/about_opener_button.h"
#include "ui/shell/about/licenses.h"

#include <QFile>
#include "ui/shell/tests/top_bar_fixture.h"
#include "ui/shell/topbar/reduce_motion.h"

namespace pv {
namespace {

using testsupport::MemoryAboutOpenedStore;

class AboutTest : public ::testing::Test {
 protected:
  explicit AboutTest() : world_(std::make_unique<testsupport::TopBarWorld>(store_)) {}

  AboutOpenerButton& button() {
    if (!host_) {
      host_ = std::make_unique<QWidget>();
      host_->resize(400, 300);
      button_ = new AboutOpenerButton(
          world_->container(), [this] { dialog_ = showAbout(button_, world_->container()); }, host_.get());
      host_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    }
    return *button_;
  }
  bool pulsing() { return button().pulse()->state() == QAbstractAnimation::Running; }
  bool atRest() {
    QVariantAnimation* pulse = button().pulse();
    return pulse->state() == QAbstractAnimation::Stopped && pulse->currentTime() == 0 &&
           pulse->currentValue().toDouble() == 0.0;
  }
  // As after a restart: a new graph over the same stored preferences.
  void restart() {
    delete button_;
    host_.reset();
    world_ = std::make_unique<testsupport::TopBarWorld>(store_);
  }
  void loaded() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return world_->container().read(aboutOpenedProvider).loaded; }));
  }
  void closeDialog() {
    if (dialog_ != nullptr) dialog_->reject();
    dialog_ = nullptr;
    QApplication::processEvents();
  }

  std::shared_ptr<MemoryAboutOpenedStore> store_ = std::make_shared<MemoryAboutOpenedStore>();
  std::unique_ptr<testsupport::TopBarWorld> world_;
  std::unique_ptr<QWidget> host_;
  AboutOpenerButton* button_ = nullptr;
  AboutDialog* dialog_ = nullptr;
};

TEST_F(AboutTest, WithoutAReadyUpdateTheButtonIsTheInformationIconAtRest) {
  loaded();
  EXPECT_FALSE(button().showsUpdate());
  EXPECT_TRUE(atRest());
  EXPECT_EQ(button().toolTip(), QStringLiteral("About Pennyvane Loftdesk"));
  EXPECT_EQ(button().accessibleName(), QStringLiteral("About Pennyvane Loftdesk"));
  // Opening About then changes nothing in the update notice state.
  QTest::mouseClick(&button(), Qt::LeftButton);
  ASSERT_NE(dialog_, nullptr);
  EXPECT_EQ(store_->writes, 0);
  EXPECT_EQ(world_->container().read(aboutOpenedProvider), (AboutOpened{true, std::nullopt}));
  closeDialog();
}

TEST_F(AboutTest, AReadyUpdatePulsesUntilAboutIsOpenedForItAndStaysStillAfterARestart) {
  world_->setUpdate(QStringLiteral("1.4.0"));
  loaded();
  EXPECT_TRUE(button().showsUpdate());
  EXPECT_EQ(button().toolTip(), QStringLiteral("Update ready: 1.4.0"));
  EXPECT_EQ(button().accessibleName(), QStringLiteral("About Pennyvane Loftdesk"));
  EXPECT_TRUE(pulsing());
  EXPECT_EQ(button().pulse()->duration(), 3000) << "1500 ms each way";
  EXPECT_EQ(button().pulse()->loopCount(), -1);
  button().pulse()->setCurrentTime(1500);
  EXPECT_DOUBLE_EQ(button().pulse()->currentValue().toDouble(), 1.0);
  testsupport::saveScreenshot(*host_, QStringLiteral("about_button_peak"));

  QTest::mouseClick(&button(), Qt::LeftButton);
  EXPECT_TRUE(atRest()) << "opening About stops the pulse at once";
  EXPECT_EQ(store_->stored, std::optional<QString>(QStringLiteral("1.4.0")));
  EXPECT_TRUE(button().showsUpdate());
  closeDialog();

  restart();
  world_->setUpdate(QStringLiteral("1.4.0"));
  loaded();
  EXPECT_TRUE(button().showsUpdate());
  EXPECT_TRUE(atRest()) << "the same version after a restart";

  world_->setUpdate(QStringLiteral("1.5.0"));
  EXPECT_TRUE(pulsing()) << "a newer version pulses again";

  world_->setUpdate(QStringLiteral("1.5.0"), false);
  EXPECT_FALSE(button().showsUpdate()) << "with automatic updates off there is no ready version";
  EXPECT_TRUE(atRest());
}

TEST_F(AboutTest, ReducedMotionShowsTheDotButNeverPulses) {
  world_->setUpdate(QStringLiteral("2.0.0"));
  loaded();
  EXPECT_TRUE(pulsing());
  button().pulse()->setCurrentTime(700);
  world_->container().controller(reduceMotionProvider).set(true);
  EXPECT_TRUE(atRest()) << "a running pulse stops at full size";
  EXPECT_TRUE(button().showsUpdate());
  world_->setUpdate(QStringLiteral("2.0.1"));
  EXPECT_TRUE(atRest());
}

TEST_F(AboutTest, BeforeTheRememberedVersionHasLoadedNothingPulses) {
  store_->held = true;
  store_->stored = QStringLiteral("0.9.0");
  world_->setUpdate(QStringLiteral("1.0.0"));
  EXPECT_TRUE(button().showsUpdate());
  testsupport::settle();
  EXPECT_TRUE(atRest());
  store_->release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return pulsing(); }));
}

TEST_F(AboutTest, MarkingOpenedBeforeTheReadLandsWins) {
  store_->held = true;
  store_->stored = QStringLiteral("0.9.0");
  world_->setUpdate(QStringLiteral("1.0.0"));
  button();
  world_->container().controller(aboutOpenedProvider).markOpened();
  store_->release();
  testsupport::settle();
  EXPECT_EQ(world_->container().read(aboutOpenedProvider), (AboutOpened{true, QStringLiteral("1.0.0")}));
  EXPECT_TRUE(atRest());
}

TEST_F(AboutTest, TheDialogShowsTheProductTheVersionAndTheUpdateSection) {
  const struct {
    const char* version;
    const char* subtitle;
  } cases[] = {{"1.2.3", "v1.2.3 — local-first personal finance"}, {"", "local-first personal finance"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(c.version));
    restart();
    world_->setUpdate(QStringLiteral("1.3.0"));
    QTest::mouseClick(&button(), Qt::LeftButton);
    ASSERT_NE(dialog_, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return dialog_->findChild<QLabel*>(QStringLiteral("aboutSubtitle"))->text() == QString::fromUtf8(c.subtitle);
    }));
    EXPECT_EQ(dialog_->findChild<QLabel*>(QStringLiteral("aboutProductName"))->text(),
              QStringLiteral("Pennyvane Loftdesk"));
    EXPECT_NE(dialog_->findChild<QWidget*>(QStringLiteral("aboutBrandMark")), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      const auto* available = dialog_->findChild<QLabel*>(QStringLiteral("update-value-available"));
      return available && available->text() == QStringLiteral("1.3.0 — ready to install on restart");
    }));
    testsupport::saveScreenshot(*dialog_, QStringLiteral("about_dialog") + (*c.version ? "" : "_no_version"));
    dialog_->findChild<QPushButton*>(QStringLiteral("closeAboutButton"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return host_->findChild<AboutDialog*>() == nullptr; }));
    dialog_ = nullptr;
  }
  QCoreApplication::setApplicationVersion(QString());
}

TEST_F(AboutTest, TheLicencesPageListsTheShippedComponentsAndThoseRegistered) {
  QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
  // As start-up does; the registration lasts for the process, so every run
  // of this case sees the same list whatever ran before it.
  registerPrintFontLicense();
  world_->container().read(licenseRegistryProvider)->add({QStringLiteral("Lato"), QStringLiteral("OFL fonts")});
  world_->container().read(licenseRegistryProvider)->add({QStringLiteral("Lato"), QStringLiteral("OFL fonts")});
  QTest::mouseClick(&button(), Qt::LeftButton);
  ASSERT_NE(dialog_, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return dialog_->findChild<QLabel*>(QStringLiteral("aboutSubtitle"))->text().startsWith(QStringLiteral("v1.2.3"));
  }));
  dialog_->findChild<QPushButton*>(QStringLiteral("licensesButton"))->click();
  QWidget* page = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    page = dialog_->findChild<QWidget*>(QStringLiteral("LicensesPage"));
    return page != nullptr && page->isVisible();
  }));
  auto* version = page->findChild<QLabel*>(QStringLiteral("licensesVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text(), QStringLiteral("1.2.3"));
  auto* packages = page->findChild<QListWidget*>(QStringLiteral("licensePackages"));
  QStringList names;
  for (int i = 0; i < packages->count(); ++i) names << packages->item(i)->text();
  EXPECT_EQ(names, (QStringList{"BIP-39 word list (python-mnemonic)", "GMP", "Lato", "libsodium", "nlohmann-json", "OpenSSL", "qrencode", "Qt", "Roboto",
                                "SQLCipher", "SQLite", "zlib", "ZXing-C++"}));
  auto* text = page->findChild<QPlainTextEdit*>(QStringLiteral("licenseText"));
  packages->setCurrentRow(static_cast<int>(names.indexOf(QStringLiteral("Lato"))));
  EXPECT_EQ(text->toPlainText(), QStringLiteral("OFL fonts"));
  packages->setCurrentRow(static_cast<int>(names.indexOf(QStringLiteral("Roboto"))));
  QFile apache(QStringLiteral(":/assets/licenses/Apache-2.0.txt"));
  ASSERT_TRUE(apache.open(QIODevice::ReadOnly));
  EXPECT_EQ(text->toPlainText(), QString::fromUtf8(apache.readAll()));
  packages->setCurrentRow(static_cast<int>(names.indexOf(QStringLiteral("Qt"))));
  EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
  testsupport::saveScreenshot(*page, QStringLiteral("licenses_page"));
  closeDialog();
  QCoreApplication::setApplicationVersion(QString());
}

TEST(PrintFontLicense, RegisteredOnceWithTheApacheTextReadWhenListed) {
  registerPrintFontLicense();
  registerPrintFontLicense();
  QFile apache(QStringLiteral(":/assets/licenses/Apache-2.0.txt"));
  ASSERT_TRUE(apache.open(QIODevice::ReadOnly));
  const QString expected = QString::fromUtf8(apache.readAll());
  ASSERT_TRUE(expected.contains(QLatin1Char('\n')));
  LicenseRegistry registry;
  registry.add({QStringLiteral("Zed"), QStringLiteral("z")});
  std::vector<LicenseEntry> roboto;
  for (const LicenseEntry& entry : registry.entries()) {
    if (entry.package == QLatin1String("Roboto")) roboto.push_back(entry);
  }
  ASSERT_EQ(roboto.size(), 1U);
  EXPECT_EQ(roboto.front().text, expected);
  EXPECT_EQ(registry.entries().front().package, QStringLiteral("Roboto")) << "sorted among the others";
}

}  // namespace
}  // namespace pv
