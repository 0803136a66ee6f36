#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

std::vector<BankCatalogEntry> named(std::initializer_list<const char*> names) {
  std::vector<BankCatalogEntry> banks;
  for (const char* name : names) banks.push_back({QString::number(banks.size()), QString::fromUtf8(name), {}});
  return banks;
}

TEST(FilterBanks, PrefixMatchesFirstThenTheRestEachByNameIgnoringCase) {
  const std::vector<BankCatalogEntry> banks =
      named({"Zeta Bank", "bank of alba", "Alpha Bank", "Credit Bankers", "BANK Two", "Bankhaus", "Aardvark"});
  const struct {
    const char* query;
    int limit;
    QStringList names;
  } cases[] = {
      // Prefix matches before an earlier-sorting name that only contains the text.
      {"bank", 10, {"bank of alba", "BANK Two", "Bankhaus", "Alpha Bank", "Credit Bankers", "Zeta Bank"}},
      {"  BANK ", 10, {"bank of alba", "BANK Two", "Bankhaus", "Alpha Bank", "Credit Bankers", "Zeta Bank"}},
      {"   ", 3, {"Aardvark", "Alpha Bank", "bank of alba"}},
      {"", 0, {}},
      {"bank", 2, {"bank of alba", "BANK Two"}},
      {"x", 10, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(namesOf(filterBanks(banks, QString::fromLatin1(c.query), c.limit)), c.names);
  }
}

class BundledCatalog : public ::testing::Test {
 protected:
  void write(const char* relative, const QByteArray& text) {
    const QString path = QDir(assets.path()).filePath(QString::fromLatin1(relative));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QTemporaryDir assets;
};

TEST_F(BundledCatalog, SearchesTheAssetAndKeepsOnlyItsText) {
  write("catalog/banks.json", R"([{"id":"1","name":"Zeta Bank","country":"DE"},{"id":"2","name":"Bank of Alba"},)"
                              R"({"id":"3","name":"Alpha Bank","country":"GR"}])");
  BundledCatalogSource source(assets.path());
  const std::vector<BankCatalogEntry> found = source.searchBanks(QStringLiteral("al"), 20);
  EXPECT_EQ(namesOf(found), (QStringList{"Alpha Bank", "Bank of Alba"}));
  EXPECT_EQ(found.back().country, QString()) << "no country: the empty text";
  ASSERT_TRUE(QFile::remove(QDir(assets.path()).filePath(QStringLiteral("catalog/banks.json"))));
  EXPECT_EQ(source.searchBanks({}, 20).size(), 3U) << "the text was kept";
  EXPECT_EQ(source.sampleTemplateJson(), std::nullopt);
  write("sample/sample.json", "{\"sample\": true}");
  EXPECT_EQ(source.sampleTemplateJson(), QStringLiteral("{\"sample\": true}"));
}

TEST_F(BundledCatalog, AnUnreadableCatalogueFailsTheSearch) {
  EXPECT_THROW((void)BundledCatalogSource(assets.path()).searchBanks({}, 10), CatalogUnavailable) << "missing";
  for (const char* bad : {"not json", "{\"id\": \"1\"}", "[{\"id\": \"1\"}, 7]"}) {
    SCOPED_TRACE(bad);
    write("catalog/banks.json", bad);
    EXPECT_THROW((void)BundledCatalogSource(assets.path()).searchBanks({}, 10), CatalogUnavailable);
  }
}

TEST(BundledCatalogShipped, HoldsTheSampleTemplateAndTheBanks) {
  BundledCatalogSource source(qEnvironmentVariable("PV_SOURCE_ASSETS"));
  EXPECT_FALSE(source.searchBanks({}, 500).empty());
  ASSERT_TRUE(source.sampleTemplateJson().has_value());
}

}  // namespace
}  // namespace pv
