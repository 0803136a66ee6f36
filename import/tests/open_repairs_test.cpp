// One open through the document manager with the import's services: the
// stash clean-up, then both corrections, each after its backup.
#include <gtest/gtest.h>

#include "database/schema/setting_keys.h"
#include "documents/post_open/post_open_steps.h"
#include "documents/tests/manager_fixture.h"
#include "import/legacy/import_service.h"
#include "import/legacy/repairs/repairs_services.h"
#include "import/legacy/repairs/stash_cleanup.h"
#include "import/tests/mapping_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr const char* kExport = R"json({
  "Accounts": [{"ID": 1, "Name": "A"}],
  "Categories": [{"ID": 1, "Name": "Food"}, {"ID": 2, "Name": "Refund"}],
  "Transactions": [{"ID": 1, "AccountID": 1, "Date": "2024-03-05", "Type": 2, "Amount": -100,
                    "Splits": [{"CategoryID": 1, "Amount": -120}, {"CategoryID": 2, "Amount": 20}]}]
})json";

// The same export as the legacy XML that earlier builds kept raw.
const QString kXmlExport = uR"(<PennyvaneDocument>
  <Account Name="A"><AccountID ID="1"/></Account>
  <Category Name="Food"><CategoryID ID="1"/></Category><Category Name="Refund"><CategoryID ID="2"/></Category>
  <Transaction Date="2024-03-05" Amount="-100"><TransactionID ID="1"/><AccountID ID="1"/><TransactionType Type="2"/>
    <SplitList><SplitItem Amount="-120"><CategoryID ID="1"/></SplitItem>
    <SplitItem Amount="20"><CategoryID ID="2"/></SplitItem></SplitList></Transaction>
  <Remark Text="QzxOnlyInTheXml"/>
</PennyvaneDocument>)"_s;

class OpenRepairsTest : public testsupport::ManagerFixture {
 protected:
  OpenRepairsTest() {
    auto scrub = std::make_shared<RawImportStashScrub>();
    services_->importStashScrub = scrub;
    services_->stashProbe = std::make_shared<FileImportStashProbe>();
    services_->openSteps = std::make_shared<PostOpenSteps>(backups_, importCorrectionFactories(scrub));
  }

  // A document as the earlier builds imported it.
  void makeImportedDocument(const QString& path) {
    const std::unique_ptr<AppDatabase> db = AppDatabase::forFile(path, databaseServices());
    ASSERT_TRUE(ImportService(*db).run(std::make_shared<const ImportPlan>(testing::mapped(kExport))).result().success);
    ASSERT_EQ(wait(db->run<void>([](Connection& c) {
      c.execute("DELETE FROM settings WHERE key = 'legacy_import_reader_v'");
      c.execute("UPDATE transaction_splits SET amount = '20' WHERE amount = '-20'");
      c.execute("INSERT INTO investments (symbol, quote_provider) VALUES ('X', 'Yahoo Finance')");
    })),
              nullptr);
    ASSERT_EQ(wait(db->setSetting(QString(settingKeys::kLegacyImportPayload), kXmlExport)), nullptr);
    wait(db->close());
  }
  QStringList rows(const QString& sql) {
    return session()
        .database
        ->run<QStringList>([sql](Connection& c) {
          Statement select = c.prepare(sql);
          QStringList out;
          while (select.step()) out << select.row().text(0);
          return out;
        })
        .result();
  }
};

TEST_F(OpenRepairsTest, AnOpenCleansTheStashThenCorrectsBoth) {
  const QString path = file("imported.pvdb");
  makeImportedDocument(path);
  start();
  ASSERT_EQ(wait(manager().openDocument(path)), nullptr);
  const auto setting = [this](QLatin1StringView key) {
    const QStringList found = rows(u"SELECT value FROM settings WHERE key = '"_s + QString(key) + u"'"_s);
    return found.value(0);
  };
  eventually([&] { return setting(settingKeys::kDataSourceCorrection) == u"done"_s; });
  EXPECT_EQ(setting(settingKeys::kLegacyImportScrubbed), u"done"_s);
  EXPECT_TRUE(setting(settingKeys::kLegacyImportPayload).startsWith(u'{'));
  EXPECT_EQ(setting(settingKeys::kSplitSignCorrection), u"done"_s);
  EXPECT_EQ(rows(u"SELECT amount FROM transaction_splits ORDER BY id"_s), (QStringList{u"120"_s, u"-20"_s}));
  EXPECT_EQ(rows(u"SELECT quote_provider FROM investments"_s), QStringList{u"yahoo"_s});
  QStringList reasons;
  for (const auto& call : backups_->calls()) reasons << call.reason;
  EXPECT_TRUE(reasons.contains(u"pre-split-correction"_s)) << reasons.join(u',').toStdString();
  EXPECT_TRUE(reasons.contains(u"pre-source-correction"_s)) << reasons.join(u',').toStdString();
  EXPECT_TRUE(reporter_->anomalies.empty());
}

}  // namespace
}  // namespace pv
