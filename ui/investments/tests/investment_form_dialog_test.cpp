#include "ui/investments/investment_form_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/tests/query_cells.h"
#include "app/tests/test_documents.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/currencies_table.h"
#include "database/tables/investments_table.h"
#include "keychain/memory_secret_store.h"
#include "keychain/secret_store_provider.h"
#include "market/api_keys.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/investments/investment_form_sources.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;
using Matches = std::vector<SymbolMatch>;

// Every search asked, each answered when the test says so.
struct FakeSearch {
  std::vector<QString> asked;
  std::vector<std::shared_ptr<QPromise<Matches>>> pending;

  QFuture<Matches> operator()(const QString& text) {
    asked.push_back(text);
    auto promise = std::make_shared<QPromise<Matches>>();
    promise->start();
    pending.push_back(promise);
    return promise->future();
  }
  void answer(std::size_t index, Matches matches) {
    pending.at(index)->addResult(std::move(matches));
    pending.at(index)->finish();
  }
  void fail(std::size_t index) {
    pending.at(index)->setException(std::make_exception_ptr(std::runtime_error("offline")));
    pending.at(index)->finish();
  }
};

Matches manyMatches(int count) {
  Matches out;
  for (int i = 0; i < count; ++i) {
    out.push_back({u"AP%1"_s.arg(i), u"Apple %1"_s.arg(i), i == 0 ? u"NASDAQ"_s : QString(), u"EQUITY"_s,
                   i == 0 ? u"yahoo"_s : QString()});
  }
  return out;
}

// One dollar currency and one dollar account; the search and the clock of
// the pause are fakes.
class InvestmentFormTest : public ::testing::Test {
 protected:
  InvestmentFormTest() {
    testsupport::ensureApplication();
    exec(u"INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'Dollar', '$', 2)"_s);
    container.controller(documentManagerProvider).setSession({db, u"form.pvdb"_s});
    held.push_back(container.listen(currenciesStreamProvider, [](const auto*, const auto&) {}));
    EXPECT_TRUE(spinUntil([&] { return container.read(currenciesStreamProvider).hasData(); }));
  }
  ~InvestmentFormTest() override { delete dialog.data(); }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  QString cells(const QString& sql) { return testsupport::queryCells(*db, sql); }
  Investment stored(qint64 id) {
    AppDatabase* const database = db.get();
    const std::vector<Investment> all = db->run<std::vector<Investment>>([id, database](Connection& c) {
        std::vector<Investment> rows;
        Statement select = c.prepare(u"SELECT * FROM investments WHERE id = %1"_s.arg(id));
        while (select.step()) rows.push_back(database->investments().map(select.row()));
        return rows;
      }).result();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Investment{} : all.front();
  }

  InvestmentFormDialog& open(std::optional<Investment> editing = std::nullopt) {
    dialog = new InvestmentFormDialog(container, std::move(editing));
    dialog->show();
    EXPECT_TRUE(spinUntil([&] { return dialog->findChild<QComboBox*>(u"currency-picker-box"_s) != nullptr; }));
    return *dialog;
  }
  template <class W = QWidget>
  W& in(const char* name) {
    W* found = nullptr;
    for (W* candidate : dialog->findChildren<W*>(QString::fromLatin1(name))) {
      if (found == nullptr || candidate->isVisibleTo(dialog)) found = candidate;
    }
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }
  bool shown(const char* name) {
    const QList<QWidget*> all = dialog->findChildren<QWidget*>(QString::fromLatin1(name));
    return std::any_of(all.begin(), all.end(), [this](QWidget* w) { return w->isVisibleTo(dialog); });
  }
  std::vector<QWidget*> rows() {
    std::vector<QWidget*> out;
    for (QWidget* row : dialog->findChildren<QWidget*>(u"investment-match"_s)) {
      if (row->isVisibleTo(dialog)) out.push_back(row);
    }
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return out;
  }
  static QString label(QWidget* parent, const char* name) {
    auto* found = parent->findChild<QLabel*>(QString::fromLatin1(name));
    return found == nullptr ? QString() : found->text();
  }
  void type(const QString& text) {
    QLineEdit& symbol = in<QLineEdit>("investment-symbol");
    symbol.setFocus();
    QTest::keyClicks(&symbol, text);
  }
  void choose(const char* combo, const QVariant& value) {
    auto& box = in<QComboBox>(combo);
    const int index = box.findData(value);
    ASSERT_GE(index, 0) << combo;
    box.setCurrentIndex(index);
    emit box.activated(index);
  }
  void chooseCurrency(const QString& code) {
    auto& box = in<QComboBox>("currency-picker-box");
    const int index = box.findData(code);
    ASSERT_GE(index, 0) << code.toStdString();
    box.setCurrentIndex(index);
    emit box.activated(index);
  }
  void pick(QWidget* row) {
    QTest::mouseClick(row, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // Presses Add or Save and waits until the dialog has closed or shows why not.
  void save() {
    QPointer<InvestmentFormDialog> watched = dialog;
    QTest::mouseClick(&in<QPushButton>("investment-save"), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] {
      const InvestmentFormDialog* const now = watched.data();
      return now == nullptr || !now->saving();
    }));
  }
  bool searchDone() {
    const InvestmentFormDialog* const now = dialog.data();
    return now != nullptr && !now->searching();
  }
  void snap(const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    testsupport::saveScreenshot(*dialog, name);
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeSearch> search = std::make_shared<FakeSearch>();
  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("form.pvdb");
  StateContainer container{{
      Override::of(portfolioClockProvider,
                   ComputedProvider<std::shared_ptr<Clock>>(u"portfolioClockProvider"_s,
                                                            [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; })),
      Override::of(symbolSearchSourceProvider,
                   ComputedProvider<SymbolSearchSource>(u"symbolSearchSourceProvider"_s,
                                                        [s = search](Ref&) -> SymbolSearchSource {
                                                          return [s](const QString& text, const ApiKeys&) {
                                                            return (*s)(text);
                                                          };
                                                        })),
      Override::of(secretStoreProvider,
                   ComputedProvider<std::shared_ptr<SecretStore>>(
                       u"secretStoreProvider"_s,
                       [](Ref&) -> std::shared_ptr<SecretStore> { return std::make_shared<MemorySecretStore>(); })),
  }};
  std::vector<StateSubscription> held;
  QPointer<InvestmentFormDialog> dialog;
};

TEST_F(InvestmentFormTest, TheSearchWaitsForAPauseInTypingAndShowsTheNewestAnswerInAtMostEightRows) {
  open();
  EXPECT_EQ(in<QComboBox>("investment-type").currentData().toInt(), code(InvestmentType::stock));
  EXPECT_EQ(in<QComboBox>("investment-quote-provider").currentData().toString(), u"yahoo"_s);
  EXPECT_TRUE(in<QCheckBox>("investment-auto-download").isChecked());
  EXPECT_FALSE(in<QCheckBox>("investment-divide-by-100").isChecked());
  EXPECT_EQ(label(dialog, "investment-symbol-hint"), u"Type to search by name or ticker"_s);

  type(u"a"_s);
  clock->advance(std::chrono::milliseconds(399));
  type(u"p"_s);
  clock->advance(std::chrono::milliseconds(399));
  EXPECT_TRUE(search->asked.empty()) << "each keystroke restarts the pause";
  clock->advance(std::chrono::milliseconds(1));
  ASSERT_EQ(search->asked, std::vector<QString>{u"ap"_s});
  EXPECT_TRUE(shown("investment-search-spinner"));

  // A newer search starts before the first answers: the older answer is dropped.
  type(u"p"_s);
  clock->advance(InvestmentFormDialog::kSearchPause);
  ASSERT_EQ(search->asked.size(), 2u);
  search->answer(0, manyMatches(2));
  QCoreApplication::processEvents();
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(dialog->searching());
  search->answer(1, manyMatches(11));
  ASSERT_TRUE(spinUntil([&] { return searchDone(); }));
  QCoreApplication::processEvents();
  const std::vector<QWidget*> shownRows = rows();
  ASSERT_EQ(shownRows.size(), 8u);
  EXPECT_FALSE(shown("investment-search-spinner"));
  EXPECT_EQ(label(shownRows[0], "investment-match-title"), u"AP0  Apple 0"_s);
  EXPECT_EQ(label(shownRows[0], "investment-match-subtitle"), u"NASDAQ  \u00b7  via Yahoo Finance"_s);
  EXPECT_EQ(shownRows[1]->findChild<QLabel*>(u"investment-match-subtitle"_s), nullptr);
  EXPECT_LE(in("investment-matches").height(), InvestmentFormDialog::kMatchesHeight + 2);
  snap(u"investment_form_matches"_s);

  // Clearing the field takes the matches away at once.
  in<QLineEdit>("investment-symbol").clear();
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(shown("investment-no-match"));
  EXPECT_EQ(clock->pendingTimers(), 0);

  // A failed search and an empty answer both give the no-match line.
  for (const bool failing : {true, false}) {
    type(u" xyzq "_s);
    clock->advance(InvestmentFormDialog::kSearchPause);
    if (failing) {
      search->fail(search->pending.size() - 1);
    } else {
      search->answer(search->pending.size() - 1, {});
    }
    ASSERT_TRUE(spinUntil([&] { return searchDone(); }));
    EXPECT_TRUE(rows().empty());
    ASSERT_TRUE(shown("investment-no-match")) << failing;
    EXPECT_EQ(label(dialog, "investment-no-match"),
              u"No active match for 'xyzq' on any configured source \u2014 it may be delisted or on another exchange. "
              "You can still enter the symbol manually."_s);
    in<QLineEdit>("investment-symbol").clear();
  }
  EXPECT_EQ(search->asked.back(), u" xyzq "_s) << "the text as typed";

  // Closing cancels a pending pause and drops an answer still to come.
  type(u"ibm"_s);
  clock->advance(InvestmentFormDialog::kSearchPause);
  type(u"x"_s);
  const std::size_t asked = search->asked.size();
  delete dialog.data();
  EXPECT_EQ(clock->pendingTimers(), 0);
  search->answer(search->pending.size() - 1, manyMatches(3));
  QCoreApplication::processEvents();
  EXPECT_EQ(search->asked.size(), asked);
}

TEST_F(InvestmentFormTest, PickingAMatchKeepsATypedNameAndAddsTheInvestmentInUpperCase) {
  open();
  in<QLineEdit>("investment-name").setText(u"My apple shares"_s);
  type(u"apple"_s);
  clock->advance(InvestmentFormDialog::kSearchPause);
  search->answer(0, {{u"aapl"_s, u"Apple Inc."_s, u"NMS"_s, u"EQUITY"_s, u"finnhub"_s},
                     {u"APLE"_s, u"Apple Hospitality"_s, QString(), u"EQUITY"_s, QString()}});
  ASSERT_TRUE(spinUntil([&] { return rows().size() == 2; }));
  EXPECT_EQ(label(rows()[0], "investment-match-subtitle"), u"NMS  \u00b7  via Finnhub"_s);
  pick(rows()[0]);
  EXPECT_EQ(in<QLineEdit>("investment-symbol").text(), u"aapl"_s);
  EXPECT_EQ(in<QLineEdit>("investment-name").text(), u"My apple shares"_s);
  EXPECT_EQ(in<QComboBox>("investment-quote-provider").currentData().toString(), u"finnhub"_s);
  EXPECT_TRUE(rows().empty());
  clock->advance(std::chrono::seconds(2));
  EXPECT_EQ(search->asked.size(), 1u) << "the picked symbol starts no search";

  save();
  ASSERT_TRUE(dialog.isNull()) << "closed after the save";
  EXPECT_EQ(cells(u"SELECT symbol, name, type, currency_id IS NULL, exchange, link_site, quote_provider, "
                  "divide_by100, auto_download, comment FROM investments"_s),
            u"AAPL|My apple shares|1|1|NMS||finnhub|0|1|"_s);
}

TEST_F(InvestmentFormTest, AMatchWithoutASourceLeavesTheProviderAndFillsABlankName) {
  open();
  choose("investment-quote-provider", u"tiingo"_s);
  type(u"vod"_s);
  clock->advance(InvestmentFormDialog::kSearchPause);
  search->answer(0, {{u"VOD.L"_s, u"Vodafone"_s, QString(), QString(), QString()}});
  ASSERT_TRUE(spinUntil([&] { return rows().size() == 1; }));
  pick(rows()[0]);
  EXPECT_EQ(in<QLineEdit>("investment-name").text(), u"Vodafone"_s);
  EXPECT_EQ(in<QComboBox>("investment-quote-provider").currentData().toString(), u"tiingo"_s);
  save();
  EXPECT_EQ(cells(u"SELECT symbol, exchange, quote_provider FROM investments"_s), u"VOD.L||tiingo"_s);
}

TEST_F(InvestmentFormTest, EditingNeverSearchesAndAnUntouchedProviderMenuWritesTheStoredTextBack) {
  const struct {
    const char* stored;
    const char* shownAs;  // the provider chosen at the start
    const char* chosen;   // none: the menu is left alone
    const char* written;
  } cases[] = {
      // The rest of the write-back rule is the editor's test.
      {"Yahoo Finance", "yahoo", nullptr, "Yahoo Finance"},
      {"Yahoo Finance", "yahoo", "polygon", "polygon"},
      {"Some Quote Desk", "", nullptr, "Some Quote Desk"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.stored);
    exec(u"DELETE FROM investments"_s);
    exec(u"INSERT INTO investments (id, symbol, name, type, currency_id, quote_provider, link_site, divide_by100, "
         "auto_download, exchange, uid, updated_at) VALUES (7, 'OLD', 'Old name', 99, 1, '%1', 'finviz', 1, 0, "
         "'LSE', 'i7', 1)"_s.arg(QString::fromUtf8(each.stored)));
    open(stored(7));
    EXPECT_EQ(dialog->windowTitle(), u"Edit investment"_s);
    EXPECT_EQ(in<QPushButton>("investment-save").text(), u"Save"_s);
    EXPECT_FALSE(shown("investment-symbol-hint"));
    EXPECT_EQ(in<QComboBox>("investment-type").currentData().toInt(), code(InvestmentType::other))
        << "an unknown stored type";
    EXPECT_EQ(in<QComboBox>("investment-quote-provider").currentData().toString(), QString::fromUtf8(each.shownAs));
    EXPECT_EQ(in<QComboBox>("investment-link-site").currentData().toString(), u"finviz"_s);
    EXPECT_EQ(in<QComboBox>("investment-quote-provider").currentText().isEmpty(), false);
    EXPECT_NE(dialog->findChild<QWidget*>(u"currency-picker-USD"_s), nullptr);
    in<QLineEdit>("investment-symbol").clear();
    type(u"new"_s);
    clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(search->asked.empty());
    EXPECT_FALSE(shown("investment-search-spinner"));
    if (each.chosen != nullptr) choose("investment-quote-provider", QString::fromUtf8(each.chosen));
    save();
    ASSERT_TRUE(dialog.isNull());
    EXPECT_EQ(cells(u"SELECT symbol, name, type, currency_id, quote_provider, link_site, divide_by100, "
                    "auto_download, exchange, uid FROM investments"_s),
              u"NEW|Old name|0|1|%1|finviz|1|0|LSE|i7"_s.arg(QString::fromUtf8(each.written)));
  }
}

TEST_F(InvestmentFormTest, SameAsTheAccountWritesNoCurrencyAndAMissingCodeIsAddedFirst) {
  exec(u"INSERT INTO investments (id, symbol, currency_id, uid, updated_at) VALUES (3, 'IBM', 1, 'i3', 1)"_s);
  open(stored(3));
  chooseCurrency(QString());
  EXPECT_NE(dialog->findChild<QWidget*>(u"currency-picker-"_s), nullptr);
  EXPECT_EQ(label(dialog, "currency-picker-note"),
            u"Leave as is unless this holding trades in a different currency from its account."_s);
  EXPECT_EQ(in<QComboBox>("currency-picker-box").currentText(), u"Same as the account"_s);
  save();
  EXPECT_EQ(cells(u"SELECT currency_id IS NULL FROM investments"_s), u"1"_s);

  open();
  type(u"sap"_s);
  chooseCurrency(u"EUR"_s);
  snap(u"investment_form_currency"_s);
  save();
  ASSERT_TRUE(dialog.isNull());
  EXPECT_EQ(cells(u"SELECT code, name, decimal_places FROM currencies ORDER BY id"_s), u"USD|Dollar|2/EUR|Euro|2"_s);
  EXPECT_EQ(cells(u"SELECT i.symbol FROM investments i JOIN currencies c ON c.id = i.currency_id "
                  "WHERE c.code = 'EUR'"_s),
            u"SAP"_s);
}

TEST_F(InvestmentFormTest, ABlankOrOverlongSymbolIsRefusedAndAFailedSaveCanBeTriedAgain) {
  open();
  for (const auto& [typed, words] : {std::pair{u"   "_s, u"Symbol is required."_s},
                                     std::pair{QString(201, u'X'), u"Symbol must be at most 200 characters."_s}}) {
    in<QLineEdit>("investment-symbol").setText(typed);
    save();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(shown("investment-symbol-error"));
    EXPECT_EQ(label(dialog, "investment-symbol-error"), words);
  }
  EXPECT_EQ(cells(u"SELECT COUNT(*) FROM investments"_s), u"0"_s);

  // A write that fails leaves nothing behind (not the new currency either)
  // and the buttons usable.
  exec(u"CREATE TRIGGER refuse BEFORE INSERT ON investments BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"_s);
  in<QLineEdit>("investment-symbol").setText(u"sap"_s);
  chooseCurrency(u"EUR"_s);
  save();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_FALSE(shown("investment-symbol-error"));
  EXPECT_TRUE(shown("investment-error"));
  EXPECT_EQ(label(dialog, "investment-error"), u"Something went wrong. Please try again."_s);
  EXPECT_TRUE(in<QPushButton>("investment-save").isEnabled());
  EXPECT_TRUE(in<QPushButton>("investment-cancel").isEnabled());
  EXPECT_EQ(cells(u"SELECT COUNT(*) FROM investments"_s), u"0"_s);
  EXPECT_EQ(cells(u"SELECT code FROM currencies"_s), u"USD"_s);
  snap(u"investment_form_failed"_s);

  exec(u"DROP TRIGGER refuse"_s);
  save();
  ASSERT_TRUE(dialog.isNull());
  EXPECT_EQ(cells(u"SELECT symbol FROM investments"_s), u"SAP"_s);
}

TEST(LegacyQuoteSources, StartingProviderOfEachStoredText) {
  const std::shared_ptr<const LegacyQuoteSources> legacy =
      StateContainer().read(legacyQuoteSourcesProvider);
  const struct {
    std::optional<QString> stored;
    QString start;
  } cases[] = {
      {std::nullopt, u"yahoo"_s},       {u""_s, u""_s},
      {u"Yahoo Finance"_s, u"yahoo"_s}, {u" alpha VANTAGE "_s, u"alphavantage"_s},
      {u"FINNHUB"_s, u"finnhub"_s},     {u"twelvedata"_s, u"twelvedata"_s},
      {u"Twelvedata"_s, u""_s},         {u"Bloomberg"_s, u""_s},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(startingQuoteProvider(each.stored, *legacy), each.start) << each.stored.value_or(u"(none)"_s).toStdString();
  }
}

}  // namespace
}  // namespace pv
