#include "investments/editing/investment_editor.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/tests/query_cells.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/currencies_table.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

// One dollar currency; investment 7 is stored with every field set and a
// type code no investment type has.
class InvestmentEditorTest : public ::testing::Test {
 protected:
  InvestmentEditorTest() {
    testsupport::ensureApplication();
    exec(u"INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'Dollar', '$', 2)"_s);
  }
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  QString cells(const QString& sql) { return testsupport::queryCells(*db, sql); }
  Investment storedSeven(const QString& provider) {
    exec(u"DELETE FROM investments"_s);
    exec(u"INSERT INTO investments (id, symbol, name, type, currency_id, quote_provider, link_site, divide_by100, "
         "auto_download, exchange, comment, uid, updated_at) VALUES (7, 'OLD', 'Old name', 99, 1, '%1', 'finviz', "
         "1, 0, 'LSE', 'kept', 'i7', 1)"_s.arg(provider));
    AppDatabase* const database = db.get();
    return db->run<Investment>([database](Connection& c) {
        Statement select = c.prepare(u"SELECT * FROM investments WHERE id = 7"_s);
        EXPECT_TRUE(select.step());
        return database->investments().map(select.row());
      }).result();
  }
  std::unique_ptr<InvestmentEditor> editor(std::optional<Investment> editing = std::nullopt,
                                           const QString& provider = u"yahoo"_s) {
    return std::make_unique<InvestmentEditor>(std::move(editing), provider,
                                              [this]() -> AppDatabase* { return open ? db.get() : nullptr; });
  }
  static InvestmentEditResult saved(InvestmentEditor& editor) {
    QFuture<InvestmentEditResult> future = editor.save();
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return future.result();
  }
  static Currency currencyRow() {
    Currency usd;
    usd.id = 1;
    usd.code = u"USD"_s;
    return usd;
  }
  static QString refusal(const InvestmentEditResult& result) {
    const auto* refused = std::get_if<InvestmentEditRefused>(&result);
    return refused == nullptr ? u"(saved)"_s : refused->fields.symbol.value_or(refused->words);
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("editor.pvdb");
  bool open = true;
};

TEST_F(InvestmentEditorTest, OpensANewOneWithItsDefaultsAndAStoredOneAsStored) {
  const auto added = editor();
  EXPECT_FALSE(added->isEdit());
  const InvestmentFields& fresh = added->fields();
  EXPECT_EQ(fresh.type, InvestmentType::stock);
  EXPECT_EQ(fresh.quoteProvider, u"yahoo"_s);
  EXPECT_TRUE(fresh.autoDownload);
  EXPECT_FALSE(fresh.divideBy100);
  EXPECT_TRUE(fresh.symbol.isEmpty());

  const auto edited = editor(storedSeven(u"Yahoo Finance"_s), u"yahoo"_s);
  ASSERT_TRUE(edited->isEdit());
  const InvestmentFields& read = edited->fields();
  EXPECT_EQ(read.symbol, u"OLD"_s);
  EXPECT_EQ(read.name, u"Old name"_s);
  EXPECT_EQ(read.type, InvestmentType::other) << "an unknown stored type";
  EXPECT_EQ(read.currencyId, 1);
  EXPECT_EQ(read.linkSite, u"finviz"_s);
  EXPECT_EQ(read.exchange, u"LSE"_s);
  EXPECT_TRUE(read.divideBy100);
  EXPECT_FALSE(read.autoDownload);
  EXPECT_EQ(read.comment, u"kept"_s);
  EXPECT_EQ(edited->shownCurrencyCode({}), QString()) << "a currency not among those told";
}

TEST_F(InvestmentEditorTest, AnUntouchedProviderMenuWritesTheStoredTextBack) {
  const struct {
    const char* stored;
    const char* shownAs;  // the provider the menu starts with
    const char* chosen;   // none: the menu is left alone
    const char* written;
  } cases[] = {
      {"Yahoo Finance", "yahoo", nullptr, "Yahoo Finance"},
      {"Yahoo Finance", "yahoo", "polygon", "polygon"},
      {"  ALPHA vantage ", "alphavantage", nullptr, "  ALPHA vantage "},
      {"Some Quote Desk", "", nullptr, "Some Quote Desk"},
      {"", "", nullptr, ""},
      {"finnhub", "finnhub", "", ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.stored);
    const auto edited = editor(storedSeven(QString::fromUtf8(each.stored)), QString::fromUtf8(each.shownAs));
    edited->fields().symbol = u" new "_s;
    if (each.chosen != nullptr) edited->chooseProvider(QString::fromUtf8(each.chosen));
    const InvestmentEditResult result = saved(*edited);
    ASSERT_TRUE(std::holds_alternative<InvestmentSaved>(result));
    EXPECT_EQ(std::get<InvestmentSaved>(result).id, 7);
    EXPECT_EQ(cells(u"SELECT symbol, name, type, currency_id, quote_provider, link_site, divide_by100, "
                    "auto_download, exchange, comment, uid FROM investments"_s),
              u"NEW|Old name|0|1|%1|finviz|1|0|LSE|kept|i7"_s.arg(QString::fromUtf8(each.written)));
  }
}

TEST_F(InvestmentEditorTest, AMatchFillsOnlyABlankNameAndNamesItsProvider) {
  const auto added = editor();
  added->fields().name = u"My apple shares"_s;
  added->takeMatch(u"aapl"_s, u"Apple Inc."_s, u"NMS"_s, u"finnhub"_s);
  EXPECT_EQ(added->fields().name, u"My apple shares"_s);
  EXPECT_EQ(added->fields().quoteProvider, u"finnhub"_s);
  added->fields().comment = u"  a note "_s;
  ASSERT_TRUE(std::holds_alternative<InvestmentSaved>(saved(*added)));
  EXPECT_EQ(cells(u"SELECT symbol, name, type, currency_id IS NULL, exchange, link_site, quote_provider, "
                  "divide_by100, auto_download, comment FROM investments"_s),
            u"AAPL|My apple shares|1|1|NMS||finnhub|0|1|a note"_s);

  const auto other = editor();
  other->chooseProvider(u"tiingo"_s);
  other->fields().name = u"  "_s;
  other->takeMatch(u"VOD.L"_s, u"Vodafone"_s, QString(), QString());
  EXPECT_EQ(other->fields().name, u"Vodafone"_s);
  EXPECT_EQ(other->fields().quoteProvider, u"tiingo"_s) << "a match without a source leaves the provider";
}

TEST_F(InvestmentEditorTest, SameAsTheAccountWritesNoCurrencyAndANewCodeIsAddedWithTheInvestment) {
  const auto edited = editor(storedSeven(u"yahoo"_s));
  EXPECT_EQ(edited->shownCurrencyCode({currencyRow()}), u"USD"_s);
  edited->fields().pickedCurrencyCode = QString();
  EXPECT_EQ(edited->shownCurrencyCode({currencyRow()}), QString());
  ASSERT_TRUE(std::holds_alternative<InvestmentSaved>(saved(*edited)));
  EXPECT_EQ(cells(u"SELECT currency_id IS NULL FROM investments"_s), u"1"_s);

  const auto added = editor();
  added->fields().symbol = u"sap"_s;
  added->fields().pickedCurrencyCode = u"EUR"_s;
  ASSERT_TRUE(std::holds_alternative<InvestmentSaved>(saved(*added)));
  EXPECT_EQ(cells(u"SELECT code, name, decimal_places FROM currencies ORDER BY id"_s), u"USD|Dollar|2/EUR|Euro|2"_s);
  EXPECT_EQ(cells(u"SELECT i.symbol FROM investments i JOIN currencies c ON c.id = i.currency_id "
                  "WHERE c.code = 'EUR'"_s),
            u"SAP"_s);
}

TEST_F(InvestmentEditorTest, ARefusedSaveWritesNothingAndCanBeTriedAgain) {
  const auto added = editor();
  for (const auto& [typed, words] : {std::pair{u"   "_s, u"Symbol is required."_s},
                                     std::pair{QString(201, u'X'), u"Symbol must be at most 200 characters."_s}}) {
    added->fields().symbol = typed;
    EXPECT_EQ(added->validate().symbol, words);
    EXPECT_EQ(refusal(saved(*added)), words);
  }
  added->fields().symbol = u"sap"_s;
  EXPECT_TRUE(added->validate().ok());

  open = false;
  EXPECT_EQ(refusal(saved(*added)), u"Something went wrong. Please try again."_s) << "no open document";
  open = true;

  // A write that fails leaves nothing behind, not the new currency either.
  exec(u"CREATE TRIGGER refuse BEFORE INSERT ON investments BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"_s);
  added->fields().pickedCurrencyCode = u"EUR"_s;
  EXPECT_EQ(refusal(saved(*added)), u"Something went wrong. Please try again."_s);
  EXPECT_EQ(cells(u"SELECT COUNT(*) FROM investments"_s), u"0"_s);
  EXPECT_EQ(cells(u"SELECT code FROM currencies"_s), u"USD"_s);

  exec(u"DROP TRIGGER refuse"_s);
  EXPECT_EQ(refusal(saved(*added)), u"(saved)"_s);
  EXPECT_EQ(cells(u"SELECT symbol FROM investments"_s), u"SAP"_s);
}

}  // namespace
}  // namespace pv
