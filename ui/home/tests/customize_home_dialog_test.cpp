#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "schedule/home/home_layout.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/home/customize_home_dialog.h"

namespace pv {
namespace {

using testsupport::spinUntil;

TEST(HomeDropIndex, ARowEndsWhereItIsDroppedOrNowhere) {
  struct Case {
    int from;
    int before;
    std::optional<int> to;
  };
  const Case cases[] = {{2, 2, std::nullopt}, {2, 3, std::nullopt}, {2, 0, 0}, {0, 9, 8}, {3, 1, 1}, {1, 5, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " before " << c.before);
    EXPECT_EQ(homeDropIndex(c.from, c.before), c.to);
  }
}

class CustomizeHome : public ::testing::Test {
 protected:
  CustomizeHome() {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("home.pvdb")});
    dialog = std::make_unique<CustomizeHomeDialog>(container);
    dialog->show();
  }
  template <class T>
  T* find(const QString& name) {
    T* found = dialog->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  // The row's current widgets: every change draws the rows anew.
  template <class T>
  T* part(const char* card, const char* suffix) {
    return find<T>(QStringLiteral("customize-home-%1%2").arg(QString::fromLatin1(card), QString::fromLatin1(suffix)));
  }
  QStringList rowOrder() {
    QList<QWidget*> rows;
    for (const HomeCard card : kHomeCards) {
      if (auto* row = dialog->findChild<QWidget*>(QStringLiteral("customize-home-") + homeCardName(card));
          row != nullptr && row->isVisible()) {
        rows.push_back(row);
      }
    }
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    QStringList names;
    for (QWidget* row : rows) names.push_back(row->objectName().mid(15));
    return names;
  }
  std::optional<QString> stored() { return db->getSetting(QString::fromLatin1(kHomeCardsSetting)).result(); }
  static void spin() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("home.pvdb");
  StateContainer container;
  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::unique_ptr<CustomizeHomeDialog> dialog;
};

TEST_F(CustomizeHome, ShowsEveryCardWithItsControls) {
  EXPECT_EQ(dialog->objectName(), QStringLiteral("customize-home"));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Customize Home"));
  spin();
  EXPECT_EQ(rowOrder().join(u' '),
            QStringLiteral("summary accounts cashFlow recent netWorthTrend goals budgetGoals forecast upcoming"));
  EXPECT_FALSE(part<QToolButton>("summary", "-up")->isEnabled());
  EXPECT_TRUE(part<QToolButton>("summary", "-down")->isEnabled());
  EXPECT_FALSE(part<QToolButton>("upcoming", "-down")->isEnabled());
  EXPECT_EQ(part<QToolButton>("recent", "-up")->toolTip(), QStringLiteral("Move up"));
  EXPECT_EQ(part<QCheckBox>("cashFlow", "-visible")->accessibleName(), QStringLiteral("Cash flow — last 12 months"));
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("customize-home-reset"))->isEnabled());
  EXPECT_EQ(find<QPushButton>(QStringLiteral("customize-home-close"))->text(), QStringLiteral("Close"));
  testsupport::saveScreenshot(*dialog, QStringLiteral("customize_home_default"));
}

TEST_F(CustomizeHome, TheControlsChangeAndSaveTheLayoutAtOnce) {
  spin();
  QTest::mouseClick(part<QCheckBox>("cashFlow", "-visible"), Qt::LeftButton);
  EXPECT_EQ(container.read(homeLayoutProvider).hidden, std::set<HomeCard>{HomeCard::cashFlow});
  spin();
  EXPECT_FALSE(part<QCheckBox>("cashFlow", "-visible")->isChecked()) << "a hidden card keeps its row";

  QTest::mouseClick(part<QToolButton>("recent", "-up"), Qt::LeftButton);
  spin();
  QTest::mouseClick(part<QToolButton>("summary", "-down"), Qt::LeftButton);
  spin();
  EXPECT_EQ(rowOrder().join(u' '),
            QStringLiteral("accounts summary recent cashFlow netWorthTrend goals budgetGoals forecast upcoming"));
  EXPECT_FALSE(part<QToolButton>("accounts", "-up")->isEnabled());
  EXPECT_TRUE(part<QToolButton>("summary", "-up")->isEnabled());
  ASSERT_TRUE(spinUntil([&] {
    return stored() == QStringLiteral(R"({"order":["accounts","summary","recent","cashFlow","netWorthTrend",)"
                                      R"("goals","budgetGoals","forecast","upcoming"],"hidden":["cashFlow"]})");
  }));
  testsupport::saveScreenshot(*dialog, QStringLiteral("customize_home_changed"));

  auto* reset = find<QPushButton>(QStringLiteral("customize-home-reset"));
  ASSERT_TRUE(reset->isEnabled());
  QTest::mouseClick(reset, Qt::LeftButton);
  spin();
  EXPECT_TRUE(container.read(homeLayoutProvider).isDefault());
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_TRUE(part<QCheckBox>("cashFlow", "-visible")->isChecked());
  ASSERT_TRUE(spinUntil([&] { return stored() == HomeLayout{}.toJson(); }));

  QTest::mouseClick(find<QPushButton>(QStringLiteral("customize-home-close")), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace pv
