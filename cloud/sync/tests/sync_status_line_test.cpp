#include "cloud/sync/sync_status_line.h"

#include <gtest/gtest.h>

#include "app/text/app_localizations_en.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

TEST(SyncStatusLine, JoinsTheLineAndTheTooLargeSentencesThatArePresent) {
  const AppLocalizationsEn en;
  const QString one = QStringLiteral("1 change is too large to sync. Check Document lists it.");
  const QString three = QStringLiteral("3 changes are too large to sync. Check Document lists them.");
  const QString child = QStringLiteral("1 transaction synced without its split lines and tags because they are too long.");
  const QString children =
      QStringLiteral("2 transactions synced without their split lines and tags because they are too long.");
  const QString refused = QStringLiteral("Some changes were refused.");
  struct Case {
    const char* name;
    std::optional<QString> line;
    int tooLarge;
    int childrenDropped;
    QString expected;
  } cases[] = {
      {"nothing", std::nullopt, 0, 0, QString()},
      {"the line alone", refused, 0, 0, refused},
      {"one change", std::nullopt, 1, 0, one},
      {"several changes", std::nullopt, 3, 0, three},
      {"one transaction", std::nullopt, 0, 1, child},
      {"all three in order", refused, 3, 2, refused + u' ' + three + u' ' + children},
      {"counts below 1 leave their sentence out", refused, -1, 0, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(syncLineWithTooLarge(en, c.line, c.tooLarge, c.childrenDropped), c.expected);
  }
}

}  // namespace
}  // namespace pv
