#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "app/state/catalog_source.h"

namespace pv {
namespace {

QStringList namesOf(const std::vector<BankCatalogEntry>& banks) {
  QStringList names;
  for (const BankCatalogEntry& bank : banks) names << bank.name;
  return names;
}

TEST(BankCatalogSearch, PutsNamesStartingWithTheQueryFirst) {
  QTemporaryDir assets;
  ASSERT_TRUE(QDir(assets.path()).mkpath(QStringLiteral("catalog")));
  QFile file(QDir(assets.path()).filePath(QStringLiteral("catalog/banks.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"([{"id":"1","name":"Zeta Bank","country":"DE"},{"id":"2","name":"Bank of Alba","country":"GB"},)"
             R"({"id":"3","name":"Alpha Bank","country":"GR"},{"id":"4","name":"Credit Bankers","country":"FR"}])");
  file.close();

  BundledCatalogSource source(assets.path());
  const struct {
    const char* query;
    int limit;
    QStringList names;
  } cases[] = {
      {"  BANK ", 10, {"Bank of Alba", "Alpha Bank", "Credit Bankers", "Zeta Bank"}},
      {"", 10, {"Alpha Bank", "Bank of Alba", "Credit Bankers", "Zeta Bank"}},
      {"al", 10, {"Alpha Bank", "Bank of Alba"}},
      {"bank", 2, {"Bank of Alba", "Alpha Bank"}},
      {"none", 10, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(namesOf(source.searchBanks(QString::fromLatin1(c.query), c.limit)), c.names) << c.query;
  }
  EXPECT_TRUE(BundledCatalogSource(QStringLiteral("/nonexistent")).searchBanks({}, 10).empty());
}

}  // namespace
}  // namespace pv
