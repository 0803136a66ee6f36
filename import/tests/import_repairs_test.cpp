#include <gtest/gtest.h>

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <stdexcept>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/document_key.h"
#include "database/schema/setting_keys.h"
#include "database/tests/database_doubles.h"
#include "database/tests/qt_printing.h"
#include "database/tests/repair_test_support.h"
#include "import/legacy/import_service.h"
#include "import/legacy/repairs/data_source_correction.h"
#include "import/legacy/repairs/split_sign_correction.h"
#include "import/legacy/repairs/stash_cleanup.h"
#include "import/tests/mapping_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::dec;

const QString kStash = QString(settingKeys::kLegacyImportPayload);
const QString kMarker = QString(settingKeys::kLegacyImportScrubbed);

// Markup and a filler that only the XML form of the stash holds.
const QString kFiller = u"QzxUniqueFiller"_s.repeated(400);
const QString kXmlStash = u"  <PennyvaneDocument><Account UID=\"u1\" Name=\"Cheque\"><AccountID ID=\"1\"/></Account>"
                          u"<Remark Text=\""_s + kFiller + u"\"/></PennyvaneDocument>"_s;

class RepairsTest : public ::testing::TestWithParam<bool> {
 protected:
  [[nodiscard]] bool keyed() const { return GetParam(); }
  std::unique_ptr<AppDatabase> openDb() {
    return keyed() ? AppDatabase::forEncryptedFile(path, testing::sampleKey(), f.services())
                   : AppDatabase::forFile(path, f.services());
  }
  std::shared_ptr<const DocumentKey> key() const {
    return keyed() ? DocumentKey::fromRaw(testing::sampleKey()) : nullptr;
  }
  static void exec(AppDatabase& db, const QString& sql) {
    db.run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  static std::optional<QString> setting(AppDatabase& db, const QString& k) { return db.getSetting(k).result(); }
  // A closed document holding the XML stash.
  void writeXmlDocument() {
    std::unique_ptr<AppDatabase> db = openDb();
    db->setSetting(kStash, kXmlStash).waitForFinished();
    db->close().waitForFinished();
  }
  QByteArray bytesOf(const QString& file) const {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

  testing::DatabaseFixture f;
  QString path = f.file(u"doc.pvdb"_s);
};

INSTANTIATE_TEST_SUITE_P(PlainAndKeyed, RepairsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "keyed" : "plain"; });

// ---- The stash clean-up.

TEST(StashCleanupDue, ByMarkerThenHead) {
  const std::optional<QString> none;
  EXPECT_TRUE(stashCleanupDue(u" \n\t<PennyvaneDocument"_s, none));
  EXPECT_FALSE(stashCleanupDue(u"{\"Accounts\":[]}"_s, none));
  EXPECT_FALSE(stashCleanupDue(none, none));
  EXPECT_FALSE(stashCleanupDue(u"<x"_s, u"done"_s));
  EXPECT_TRUE(stashCleanupDue(u"{}"_s, u"rewritten"_s));
}

TEST_P(RepairsTest, RawCleanupLeavesNoTextOfTheXmlStashInTheFileOrItsLog) {
  writeXmlDocument();
  EXPECT_EQ(probeImportStash(path, key().get()), StashProbe::due);
  EXPECT_EQ(cleanImportStashBeforeBackup(path, key().get()), std::nullopt);
  EXPECT_EQ(probeImportStash(path, key().get()), StashProbe::notDue);

  std::unique_ptr<AppDatabase> db = openDb();
  EXPECT_EQ(setting(*db, kMarker), u"done"_s);
  const QString stash = setting(*db, kStash).value_or(QString());
  EXPECT_TRUE(stash.startsWith(u'{')) << stash.left(40).toStdString();
  EXPECT_TRUE(stash.contains(u"Cheque"_s));
  db->close().waitForFinished();
  for (const QString& file : {path, path + u"-wal"_s}) {
    const QByteArray bytes = bytesOf(file);
    EXPECT_FALSE(bytes.contains("QzxUniqueFiller")) << file.toStdString();
    EXPECT_FALSE(bytes.contains("<PennyvaneDocument")) << file.toStdString();
  }
}

TEST_P(RepairsTest, EachStepFailureLeavesItsMarkerAndTheNextRunFinishes) {
  writeXmlDocument();
  std::unique_ptr<AppDatabase> db = openDb();
  const auto scrub = [&](DatabaseStashScrub::Compact compact, StashCleanup::Convert convert) {
    return DatabaseStashScrub(*db, std::move(compact), std::move(convert)).run().result();
  };
  const auto secureDelete = [&] {
    return db->run<qint64>([](Connection& c) {
               Statement read = c.prepare("PRAGMA secure_delete");
               return read.step() ? read.row().integer(0) : -1;
             })
        .result();
  };
  const qint64 before = secureDelete();

  // The conversion fails: nothing written.
  StepOutcome<StashScrubResult> outcome =
      scrub({}, [](const QString&) -> QString { throw std::runtime_error("no"); });
  EXPECT_EQ(outcome.result, StashScrubResult::failed);
  EXPECT_EQ(outcome.failure, u"convert: runtime_error"_s);
  EXPECT_EQ(setting(*db, kMarker), std::nullopt);
  EXPECT_EQ(setting(*db, kStash), kXmlStash);

  // The rewrite fails (a trigger refuses it): rolled back, secure delete as it was.
  exec(*db, u"CREATE TRIGGER refuse BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
  outcome = scrub({}, {});
  EXPECT_EQ(outcome.result, StashScrubResult::failed);
  EXPECT_TRUE(outcome.failure.value_or(QString()).startsWith(u"rewrite: "_s)) << outcome.failure->toStdString();
  EXPECT_EQ(setting(*db, kMarker), std::nullopt);
  EXPECT_EQ(setting(*db, kStash), kXmlStash);
  EXPECT_EQ(secureDelete(), before);
  exec(*db, u"DROP TRIGGER refuse"_s);

  // The compaction fails after the rewrite: "rewritten" stays.
  outcome = scrub([](AppDatabase&) { throw std::runtime_error("full"); }, {});
  EXPECT_EQ(outcome.result, StashScrubResult::failed);
  EXPECT_EQ(outcome.failure, u"compact: runtime_error"_s);
  EXPECT_EQ(setting(*db, kMarker), u"rewritten"_s);
  EXPECT_EQ(secureDelete(), before);

  outcome = scrub({}, {});
  EXPECT_EQ(outcome.result, StashScrubResult::compactedOnly);
  EXPECT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(setting(*db, kMarker), u"done"_s);
  EXPECT_FALSE(importCopyIsKept(*db).result());
  EXPECT_EQ(scrub({}, {}).result, StashScrubResult::nothingToDo);
  db->close().waitForFinished();
}

TEST_P(RepairsTest, AnUnreadableXmlStashBecomesTheEmptyText) {
  std::unique_ptr<AppDatabase> db = openDb();
  db->setSetting(kStash, u"<MoneyReport>"_s + kFiller + u"</MoneyReport>"_s).waitForFinished();
  EXPECT_TRUE(importCopyIsKept(*db).result());
  EXPECT_EQ(DatabaseStashScrub(*db).run().result().result, StashScrubResult::cleaned);
  EXPECT_EQ(setting(*db, kStash), QString());
  EXPECT_EQ(setting(*db, kMarker), u"done"_s);
  db->close().waitForFinished();
}

TEST_P(RepairsTest, ProbesAnswerWithoutWriting) {
  EXPECT_EQ(probeImportStash(f.file(u"missing.pvdb"_s), key().get()), StashProbe::notDue);
  QFile empty(f.file(u"empty.pvdb"_s));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  EXPECT_EQ(probeImportStash(empty.fileName(), key().get()), StashProbe::notDue);
  QFile text(f.file(u"text.pvdb"_s));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write(QByteArray(8192, 'x'));
  text.close();
  EXPECT_EQ(probeImportStash(text.fileName(), key().get()), StashProbe::unknown);
  EXPECT_EQ(cleanImportStashBeforeBackup(text.fileName(), key().get()), std::nullopt);
  EXPECT_EQ(bytesOf(text.fileName()), QByteArray(8192, 'x'));

  writeXmlDocument();
  const QByteArray before = bytesOf(path);
  QByteArray wrong(32, '\x7f');
  EXPECT_EQ(FileImportStashProbe().probe(path, wrong).result(), StashProbe::unknown);
  EXPECT_EQ(FileImportStashProbe().probe(path, keyed() ? std::optional(testing::sampleKey()) : std::nullopt).result(),
            StashProbe::due);
  if (keyed()) {
    EXPECT_EQ(FileImportStashProbe().probe(path, std::nullopt).result(), StashProbe::unknown);
  }
  EXPECT_EQ(bytesOf(path), before);
}

TEST(RawStashCleanup, ADamagedFileIsNeverWritten) {
  testing::DatabaseFixture f;
  const QString path = f.file(u"doc.pvdb"_s);
  {
    std::unique_ptr<AppDatabase> db = AppDatabase::forFile(path, f.services());
    db->setSetting(kStash, kXmlStash).waitForFinished();
    db->run<void>([](Connection& c) {
        c.execute("CREATE TABLE filler(x TEXT); CREATE INDEX filler_x ON filler(x);");
        c.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                  "INSERT INTO filler SELECT printf('%08d-row', i) FROM n");
        c.execute("PRAGMA wal_checkpoint(TRUNCATE)");
      }).waitForFinished();
    db->close().waitForFinished();
  }
  // The index's last pages, far from the settings, turned to noise.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const qint64 size = file.size();
  ASSERT_TRUE(file.seek(size - 3 * 4096));
  file.write(QByteArray(2 * 4096, '\x5a'));
  file.close();
  const QByteArray damaged = [&] {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }();
  ASSERT_EQ(probeImportStash(path, nullptr), StashProbe::due);
  EXPECT_EQ(cleanImportStashBeforeBackup(path, nullptr), u"quick_check: QuickCheckFailed"_s);
  QFile after(path);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), damaged);

  RawImportStashScrub scrub;
  scrub.cleanBeforePreMigrationBackup(path, nullptr);
  EXPECT_EQ(scrub.takePreMigrationCleanupFailures(), std::vector<QString>{u"quick_check: QuickCheckFailed"_s});
  EXPECT_TRUE(scrub.takePreMigrationCleanupFailures().empty());
}

// ---- The split-sign correction.

StoredSplit storedOf(const char* total, std::vector<std::pair<const char*, const char*>> lines) {
  StoredSplit stored{7, QDate(2024, 3, 5), 2, dec(total), u""_s, u""_s, {}};
  qint64 id = 10;
  for (const auto& [amount, category] : lines) {
    stored.lines.push_back(StoredSplitLine{id++, dec(amount), QString::fromUtf8(category), std::nullopt, u""_s});
  }
  return stored;
}

KeptSplit keptOf(std::vector<std::pair<const char*, const char*>> lines) {
  KeptSplit kept;
  for (const auto& [amount, category] : lines) {
    kept.lines.push_back(KeptSplitLine{dec(amount), QString::fromUtf8(category), std::nullopt, u""_s});
  }
  return kept;
}

TEST(ClassifySplit, EveryOutcomeAndReason) {
  const StoredSplit wrong = storedOf("100.00", {{"120.00", "Food"}, {"20.00", "Refund"}});
  const KeptSplit right = keptOf({{"120.00", "Food"}, {"-20.00", "Refund"}});
  StoredSplit transfer = wrong;
  transfer.lines[1].transferAccount = u"Savings"_s;
  KeptSplit transferKept = right;
  transferKept.lines[1].transferAccount = u"Savings"_s;
  struct Case {
    const char* name;
    StoredSplit stored;
    std::vector<KeptSplit> kept;
    bool missing;
    SplitOutcome outcome;
    std::optional<SplitLeftReason> reason;
  };
  const std::vector<Case> cases{
      {"adds up", storedOf("100", {{"60.00", "A"}, {"40.00", "B"}}), {}, true, SplitOutcome::alreadyRight, {}},
      {"adds up by the import rule", storedOf("0.3", {{"0.1", "A"}, {"0.2000000000000000001", "B"}}), {}, true,
       SplitOutcome::alreadyRight, {}},
      {"no export", wrong, {}, true, SplitOutcome::left, SplitLeftReason::noKeptExport},
      {"not in the export", wrong, {}, false, SplitOutcome::left, SplitLeftReason::notInTheExport},
      {"line count", wrong, {keptOf({{"100", "Food"}})}, false, SplitOutcome::left, SplitLeftReason::lineCountDiffers},
      {"line differs", wrong, {keptOf({{"120", "Food"}, {"-20", "Other"}})}, false, SplitOutcome::left,
       SplitLeftReason::lineDiffers},
      {"ambiguous", wrong, {right, keptOf({{"-120", "Food"}, {"20", "Refund"}})}, false, SplitOutcome::left,
       SplitLeftReason::ambiguous},
      {"moves another account", transfer, {transferKept}, false, SplitOutcome::left,
       SplitLeftReason::movesAnotherAccount},
      {"do not add up", wrong, {keptOf({{"-120", "Food"}, {"-20", "Refund"}})}, false, SplitOutcome::left,
       SplitLeftReason::doNotAddUp},
      {"kept signs equal", storedOf("90", {{"120", "Food"}, {"20", "Refund"}}),
       {keptOf({{"120", "Food"}, {"20", "Refund"}})}, false, SplitOutcome::alreadyRight, {}},
      {"corrected", wrong, {right, right}, false, SplitOutcome::corrected, {}},
  };
  for (const Case& c : cases) {
    const SplitVerdict verdict = classifySplit(c.stored, c.kept, c.missing);
    EXPECT_EQ(verdict.outcome, c.outcome) << c.name;
    EXPECT_EQ(verdict.reason, c.reason) << c.name;
  }
  const SplitVerdict fixed = classifySplit(wrong, {right});
  ASSERT_EQ(fixed.fixes.size(), 1u);
  EXPECT_EQ(fixed.fixes[0].splitId, 11);
  EXPECT_EQ(fixed.fixes[0].amountAsRead, dec("20.00"));
  EXPECT_EQ(fixed.fixes[0].correctedAmount, dec("-20.00"));
  EXPECT_TRUE(fixed.needsExport && fixed.foundInExport);
}

// A document written by an import whose split line lost its sign, as the
// builds before the current import left it.
constexpr const char* kSplitExport = R"json({
  "Accounts": [{"ID": 1, "Name": "A"}],
  "Categories": [{"ID": 1, "Name": "Food"}, {"ID": 2, "Name": "Refund"}],
  "Transactions": [{"ID": 1, "AccountID": 1, "Date": "2024-03-05", "Type": 2, "Amount": -100,
                    "Splits": [{"CategoryID": 1, "Amount": -120}, {"CategoryID": 2, "Amount": 20}]}]
})json";

class SplitCorrectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ImportService(*db).run(std::make_shared<const ImportPlan>(testing::mapped(kSplitExport))).result().success);
    exec(u"DELETE FROM settings WHERE key = 'legacy_import_reader_v'"_s);
    exec(u"UPDATE transaction_splits SET amount = '20' WHERE amount = '-20'"_s);
  }
  void TearDown() override { db->close().waitForFinished(); }
  void exec(const QString& sql) { db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished(); }
  QStringList amounts() { return testing::describedRows(*db, u"SELECT amount FROM transaction_splits ORDER BY id"_s); }
  std::optional<QString> setting(QLatin1StringView key) { return db->getSetting(QString(key)).result(); }
  StepOutcome<SplitCorrectionResult> run(LegacySplitSignCorrection::BeforeApply before = {}) {
    return LegacySplitSignCorrection(
               *db,
               [this] {
                 ++backups;
                 return QtFuture::makeReadyFuture(backupAnswer);
               },
               std::move(before))
        .run()
        .result();
  }

  testing::DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
  std::atomic<int> backups{0};
  bool backupAnswer = true;
};

TEST_F(SplitCorrectionTest, CorrectsAfterTheBackupWithItsReport) {
  const QStringList before = amounts();
  backupAnswer = false;
  EXPECT_EQ(run().result, SplitCorrectionResult::noBackup);
  EXPECT_EQ(amounts(), before);
  EXPECT_EQ(setting(settingKeys::kSplitSignCorrection), std::nullopt);
  EXPECT_EQ(setting(settingKeys::kSplitSignCorrectionReport), std::nullopt);

  backupAnswer = true;
  const StepOutcome<SplitCorrectionResult> outcome = run();
  EXPECT_EQ(outcome.result, SplitCorrectionResult::corrected);
  EXPECT_EQ(backups, 2);
  EXPECT_EQ(amounts(), (QStringList{u"'120'"_s, u"'-20'"_s}));
  EXPECT_EQ(setting(settingKeys::kSplitSignCorrection), u"done"_s);
  const std::optional<QString> report = setting(settingKeys::kSplitSignCorrectionReport);
  const qint64 id = testing::describedRows(*db, u"SELECT id FROM transactions"_s).value(0).toLongLong();
  EXPECT_EQ(unseenCorrectedSplitIds(report, std::nullopt), std::set<qint64>{id});
  EXPECT_EQ(splitReportAt(report), u"2024-01-01T00:00:00.000Z"_s);
  EXPECT_EQ(run().result, SplitCorrectionResult::nothingToDo);
  EXPECT_EQ(backups, 2);
}

TEST_F(SplitCorrectionTest, TheApplyReadsAgainInsideItsTransaction) {
  // Mended by hand between the first reading and the apply.
  const StepOutcome<SplitCorrectionResult> outcome =
      run([this] { exec(u"UPDATE transaction_splits SET amount = '-20' WHERE amount = '20'"_s); });
  EXPECT_EQ(outcome.result, SplitCorrectionResult::nothingToDo);
  EXPECT_EQ(amounts(), (QStringList{u"'120'"_s, u"'-20'"_s}));
  EXPECT_EQ(setting(settingKeys::kSplitSignCorrection), u"done"_s);
}

TEST_F(SplitCorrectionTest, ALineThatNeedsAFixOnlyAtTheApplyWaitsForABackup) {
  exec(u"UPDATE transaction_splits SET amount = '-20' WHERE amount = '20'"_s);
  const StepOutcome<SplitCorrectionResult> outcome =
      run([this] { exec(u"UPDATE transaction_splits SET amount = '20' WHERE amount = '-20'"_s); });
  EXPECT_EQ(outcome.result, SplitCorrectionResult::notYet);
  EXPECT_EQ(backups, 0);
  EXPECT_EQ(amounts(), (QStringList{u"'120'"_s, u"'20'"_s}));
  EXPECT_EQ(setting(settingKeys::kSplitSignCorrection), std::nullopt);
  EXPECT_EQ(run().result, SplitCorrectionResult::corrected);
  EXPECT_EQ(backups, 1);
}

TEST_F(SplitCorrectionTest, ResultsThatWriteNoFix) {
  const QStringList before = amounts();
  const QString kept = setting(settingKeys::kLegacyImportPayload).value_or(QString());
  struct Case {
    const char* name;
    std::optional<QString> stash;
    SplitCorrectionResult result;
    bool marked;
  };
  const std::vector<Case> cases{
      {"still XML", u" <PennyvaneDocument/>"_s, SplitCorrectionResult::notYet, false},
      {"unreadable", u"{not json"_s, SplitCorrectionResult::unreadable, false},
      {"no match", u"{\"Accounts\": [{\"ID\": 1, \"Name\": \"A\"}]}"_s, SplitCorrectionResult::noMatch, false},
      {"empty stash", u""_s, SplitCorrectionResult::onlyListed, true},
  };
  for (const Case& c : cases) {
    exec(u"DELETE FROM settings WHERE key = 'split_sign_correction_v1'"_s);
    db->setSetting(QString(settingKeys::kLegacyImportPayload), *c.stash).waitForFinished();
    EXPECT_EQ(run().result, c.result) << c.name;
    EXPECT_EQ(setting(settingKeys::kSplitSignCorrection).has_value(), c.marked) << c.name;
    EXPECT_EQ(amounts(), before) << c.name;
  }
  EXPECT_EQ(backups, 0);
  EXPECT_EQ(setting(settingKeys::kSplitSignCorrectionReport).value_or(QString()).contains(u"noKeptExport"_s), true);

  exec(u"DELETE FROM settings WHERE key = 'split_sign_correction_v1'"_s);
  db->setSetting(QString(settingKeys::kLegacyImportPayload), kept).waitForFinished();
  const StepOutcome<SplitCorrectionResult> failed = LegacySplitSignCorrection(*db, []() -> QFuture<bool> {
                                                      throw std::runtime_error("disk");
                                                    }).run().result();
  EXPECT_EQ(failed.result, SplitCorrectionResult::failed);
  EXPECT_EQ(failed.failure, u"backup: runtime_error"_s);

  db->setSetting(QString(settingKeys::kLegacyImportReaderVersion), u"2"_s).waitForFinished();
  EXPECT_EQ(run().result, SplitCorrectionResult::nothingToDo);
  EXPECT_EQ(setting(settingKeys::kSplitSignCorrection), u"done"_s);
  EXPECT_EQ(amounts(), before);

  db->close().waitForFinished();
  EXPECT_EQ(run().result, SplitCorrectionResult::closed);
}

// ---- The data-source correction.

class DataSourceCorrectionTest : public ::testing::Test {
 protected:
  void TearDown() override { db->close().waitForFinished(); }
  void exec(const QString& sql) { db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished(); }
  QStringList providers() {
    return testing::describedRows(*db, u"SELECT quote_provider, updated_at IS NOT NULL FROM investments ORDER BY id"_s);
  }
  StepOutcome<DataSourceCorrectionResult> run(LegacyDataSourceCorrection::BeforeApply before = {}) {
    return LegacyDataSourceCorrection(
               *db,
               [this] {
                 ++backups;
                 return QtFuture::makeReadyFuture(backupAnswer);
               },
               std::move(before))
        .run()
        .result();
  }
  std::optional<QString> setting(QLatin1StringView key) { return db->getSetting(QString(key)).result(); }

  testing::DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
  int backups = 0;
  bool backupAnswer = true;
};

TEST(SourceFixes, OnlyLegacyNamesThatAreNotTheirId) {
  const std::vector<SourceFix> fixes = sourceFixesOf({{1, u"Yahoo Finance"_s, false},
                                                      {2, u" alpha vantage "_s, true},
                                                      {3, u"FinnHub"_s, false},
                                                      {4, u"finnhub"_s, false},
                                                      {5, u"tiingo"_s, false},
                                                      {6, u""_s, false}});
  EXPECT_EQ(fixes, (std::vector<SourceFix>{{1, u"yahoo"_s, false}, {2, u"alphavantage"_s, true}, {3, u"finnhub"_s, false}}));
}

TEST_F(DataSourceCorrectionTest, RewritesTheProvidersAfterTheBackup) {
  EXPECT_EQ(run().result, DataSourceCorrectionResult::nothingToDo);
  EXPECT_EQ(setting(settingKeys::kDataSourceCorrection), std::nullopt);
  exec(u"INSERT INTO investments (symbol, quote_provider, deleted_at) VALUES ('A', 'Yahoo Finance', NULL), "
       u"('B', 'alpha vantage ', 1700000000), ('C', 'FinnHub', NULL), ('D', 'finnhub', NULL), ('E', 'tiingo', NULL)"_s);
  const QStringList before = providers();

  backupAnswer = false;
  EXPECT_EQ(run().result, DataSourceCorrectionResult::noBackup);
  EXPECT_EQ(providers(), before);
  EXPECT_EQ(setting(settingKeys::kDataSourceCorrection), std::nullopt);

  backupAnswer = true;
  EXPECT_EQ(run().result, DataSourceCorrectionResult::corrected);
  EXPECT_EQ(providers(), (QStringList{u"'yahoo'|1"_s, u"'alphavantage'|1"_s, u"'finnhub'|1"_s, u"'finnhub'|0"_s,
                                      u"'tiingo'|0"_s}));
  const std::optional<QString> report = setting(settingKeys::kDataSourceCorrectionReport);
  EXPECT_EQ(report, u"{\"v\":1,\"at\":\"2024-01-01T00:00:00.000Z\",\"corrected\":[1,3],\"inTrash\":1,\"inTrashIds\":[2]}"_s);
  EXPECT_EQ(unseenCorrectedSourceIds(report, std::nullopt), (std::set<qint64>{1, 2, 3}));
  EXPECT_TRUE(unseenCorrectedSourceIds(report, dataSourceReportAt(report)).empty());
  EXPECT_EQ(run().result, DataSourceCorrectionResult::nothingToDo);
  EXPECT_EQ(backups, 2);
}

TEST_F(DataSourceCorrectionTest, TheApplyReadsAgainAndAClosedDatabaseWritesNothing) {
  exec(u"INSERT INTO investments (symbol, quote_provider) VALUES ('A', 'Yahoo Finance')"_s);
  EXPECT_EQ(run([this] { exec(u"UPDATE investments SET quote_provider = 'yahoo'"_s); }).result,
            DataSourceCorrectionResult::nothingToDo);
  EXPECT_EQ(setting(settingKeys::kDataSourceCorrectionReport), std::nullopt);
  EXPECT_EQ(setting(settingKeys::kDataSourceCorrection), u"done"_s);

  exec(u"DELETE FROM settings WHERE key = 'data_source_correction_v1'"_s);
  exec(u"UPDATE investments SET quote_provider = 'FinnHub'"_s);
  const StepOutcome<DataSourceCorrectionResult> failed =
      LegacyDataSourceCorrection(*db, []() -> QFuture<bool> { throw std::runtime_error("disk"); }).run().result();
  EXPECT_EQ(failed.result, DataSourceCorrectionResult::failed);
  EXPECT_EQ(failed.failure, u"backup: runtime_error"_s);
  db->close().waitForFinished();
  EXPECT_EQ(run().result, DataSourceCorrectionResult::closed);
  EXPECT_EQ(backups, 1);
}

TEST(CorrectionReports, JunkGivesNothing) {
  for (const QString& junk : {u""_s, u"[1,2]"_s, u"{\"at\": 3, \"corrected\": \"x\"}"_s, u"{\"corrected\": [\"1\"]}"_s,
                              u"{\"at\":\"t\",\"corrected\":[1],\"inTrashIds\":{}}"_s}) {
    EXPECT_EQ(splitReportAt(junk), junk.contains(u"\"t\""_s) ? std::optional(u"t"_s) : std::nullopt);
    EXPECT_TRUE(unseenCorrectedSplitIds(junk, u"t"_s).empty()) << junk.toStdString();
    EXPECT_TRUE(unseenCorrectedSourceIds(junk, u"t"_s).empty()) << junk.toStdString();
  }
  // An "at" that is no text is never seen.
  EXPECT_EQ(unseenCorrectedSourceIds(u"{\"at\": 5, \"corrected\": [4]}"_s, u"5"_s), std::set<qint64>{4});
  EXPECT_EQ(dataSourceReportAt(u"{\"at\": 5}"_s), std::nullopt);
}

}  // namespace
}  // namespace pv
