#include "app/state/state_container.h"
#include "ledger/register/register_filters_panel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/platform_values.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// A store that can neither be read nor written.
class BrokenPreferences final : public PlatformPreferences {
 public:
  [[nodiscard]] std::optional<bool> boolean(const QString&) const override {
    throw std::runtime_error("unreadable");
  }
  void setBoolean(const QString&, bool) override { throw std::runtime_error("unwritable"); }
  [[nodiscard]] std::optional<QStringList> stringList(const QString&) const override {
    throw std::runtime_error("unreadable");
  }
  void setStringList(const QString&, const QStringList&) override { throw std::runtime_error("unwritable"); }
};

Override preferencesOf(std::shared_ptr<PlatformPreferences> prefs) {
  return Override::of(platformPreferencesProvider,
                      ComputedProvider<std::shared_ptr<PlatformPreferences>>(
                          QStringLiteral("platformPreferencesProvider"),
                          [prefs](Ref&) -> std::shared_ptr<PlatformPreferences> { return prefs; }));
}

bool settledOpen(StateContainer& container) {
  EXPECT_TRUE(spinUntil([&] { return container.read(registerFiltersPanelOpenProvider).hasData(); }));
  return container.read(registerFiltersPanelOpenProvider).value();
}

class RegisterFiltersPanelTest : public ::testing::Test {
 protected:
  RegisterFiltersPanelTest() { testsupport::ensureApplication(); }
  std::shared_ptr<PlatformPreferences> ini() {
    return std::make_shared<QSettingsPreferences>(QDir(documents.folder()).filePath(QStringLiteral("prefs.ini")));
  }
  testsupport::TestDocuments documents;
};

TEST_F(RegisterFiltersPanelTest, StartsClosedAndKeepsTheLastChoiceAcrossRunsAndDocuments) {
  {
    StateContainer container{{preferencesOf(ini())}};
    EXPECT_FALSE(settledOpen(container));
    container.controller(registerFiltersPanelOpenProvider).set(true);
    EXPECT_TRUE(container.read(registerFiltersPanelOpenProvider).value()) << "the state changes at once";
    container.controller(registerFiltersPanelOpenProvider).set(false);
    container.controller(registerFiltersPanelOpenProvider).set(true);
    EXPECT_EQ(ini()->boolean(QString::fromLatin1(kRegisterFiltersPanelOpenPreference)), std::optional<bool>(true));
  }
  // The next run, with a document open and then another: still open.
  const std::shared_ptr<AppDatabase> db = documents.open("one.pvdb");
  StateContainer container{{preferencesOf(ini())}};
  container.controller(documentManagerProvider).setSession({db, QStringLiteral("one.pvdb")});
  EXPECT_TRUE(settledOpen(container));
  container.controller(documentManagerProvider).setSession({documents.open("two.pvdb"), QStringLiteral("two.pvdb")});
  EXPECT_TRUE(container.read(registerFiltersPanelOpenProvider).value());
}

TEST_F(RegisterFiltersPanelTest, AStoreThatFailsReadsClosedAndKeepsTheChoiceInMemory) {
  StateContainer container{{preferencesOf(std::make_shared<BrokenPreferences>())}};
  EXPECT_FALSE(settledOpen(container));
  container.controller(registerFiltersPanelOpenProvider).set(true);
  EXPECT_TRUE(container.read(registerFiltersPanelOpenProvider).value());
}

}  // namespace
}  // namespace pv
