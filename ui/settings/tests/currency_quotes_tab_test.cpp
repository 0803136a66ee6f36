#include "ui/settings/currency/currency_quotes_tab.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "app/state/entity_streams.h"
#include "core/date_format.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/tables/exchange_rates_table.h"
#include "investments/manual_rates.h"
#include "app/state/stream_value.h"
#include "investments/state/currency_state.h"
#include "investments/state/default_link_site.h"
#include "ui/accounts/form/currency_picker_field.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/settings/currency/currency_rates_panel.h"
#include "ui/settings/section_title.h"
#include "ui/settings/tests/currency_fixture.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

const QDate kMar1(2025, 3, 1);
const QDate kMar4(2025, 3, 4);
const QDate kMar5(2025, 3, 5);

class CurrencyQuotesTabTest : public testsupport::CurrencyFixture {
 protected:
  ~CurrencyQuotesTabTest() override { delete tab_.data(); }

  CurrencyQuotesTab& show() {
    auto* tab = new CurrencyQuotesTab(*container_, u"/bin/true"_s);
    auto* body = settingsTabBody(tab);
    body->resize(760, 900);
    body->show();
    tab_ = body;
    return *tab;
  }
  template <class T = QWidget>
  T* find(const QString& name) const {
    return tab_ ? tab_->findChild<T*>(name) : nullptr;
  }
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    return label != nullptr ? label->text() : u"<none>"_s;
  }
  CurrencySection& section() const { return *find<CurrencySection>(u"CurrencySection"_s); }
  void rate(qint64 from, qint64 to, QDate day, const char* value) {
    upsertExchangeRate(*db, ExchangeRatesCompanion::insert(from, to, day, *Decimal::parse(std::string_view(value))))
        .waitForFinished();
  }
  void typedRate(qint64 from, qint64 to, QDate day, const char* value) {
    (void)saveManualRate(*db, {.baseCurrencyId = 1,
                               .date = day,
                               .fromCurrencyId = from,
                               .rate = *Decimal::parse(std::string_view(value)),
                               .toCurrencyId = to})
        .result();
  }
  bool press(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    if (button == nullptr) return false;
    button->click();
    return true;
  }
  QString shortDay(QDate day) const { return LoftdeskDateFormat(DateOrder::monthFirst).shortDate(day); }
  QString namedDay(QDate day) const { return container_->read(loftdeskDateFormatProvider).named(day); }
  void screenshot(const char* name) {
    const testsupport::ScopedAppTheme applied(ThemeChoice().light());
    testsupport::saveScreenshot(*tab_, QString::fromUtf8(name));
  }

  QPointer<QWidget> tab_;
};

TEST_F(CurrencyQuotesTabTest, ADocumentWithoutCurrenciesHasNoBaseAndSaysSoOnUpdate) {
  show();
  ASSERT_TRUE(spinUntil([&] { return container_->read(currenciesStreamProvider).dataOrNull() != nullptr; }));
  auto* picker = find<CurrencyPickerField>(u"settings-base-currency"_s);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->box().currentIndex(), -1);
  EXPECT_EQ(text(u"settings-rates-status"_s), u"Never downloaded"_s);
  EXPECT_EQ(find(u"CurrencyRatesPanel"_s)->findChildren<QWidget*>(QRegularExpression(u"^rates-\\d+$"_s)).size(), 0);
  EXPECT_TRUE(text(u"settings-currency-note"_s).contains(u"api.frankfurter.app/ECB as a fallback"_s));
  screenshot("settings_currency_no_base");

  ASSERT_TRUE(press(u"settings-update-rates"_s));
  ASSERT_TRUE(spinUntil([&] { return !section().busy(); }));
  EXPECT_EQ(section().message(), u"Choose a base currency first."_s);
  EXPECT_TRUE(calls.empty());
}

TEST_F(CurrencyQuotesTabTest, AnUpdateRunIsWordedAndLocksTheButtonWhileItRuns) {
  threeCurrencies();
  typedRate(2, 1, kMar5, "1.2");
  show();
  ASSERT_TRUE(spinUntil([&] { return container_->read(defaultCurrencyProvider).has_value(); }));
  ASSERT_TRUE(spinUntil([&] {
    auto* picker = find<CurrencyPickerField>(u"settings-base-currency"_s);
    return picker != nullptr && picker->box().currentData().toString() == u"USD"_s;
  }));

  ASSERT_TRUE(press(u"settings-update-rates"_s));
  EXPECT_TRUE(section().busy());
  EXPECT_FALSE(find<QPushButton>(u"settings-update-rates"_s)->isEnabled());
  ASSERT_TRUE(spinUntil([&] { return !calls.empty(); }));
  section().updateRates();  // ignored while one runs
  calls.back()->addResult(FrankfurterResult{kMar5, {{u"EUR"_s, Decimal::fromUnscaled(11, 1)},
                                                    {u"GBP"_s, Decimal::fromUnscaled(8, 1)}}});
  calls.back()->finish();
  ASSERT_TRUE(spinUntil([&] { return !section().busy(); }));
  EXPECT_EQ(calls.size(), 1U);
  EXPECT_EQ(section().message(),
            u"Updated 1 of 2 rate(s) as of "_s + shortDay(kMar5) + u". Kept 1 rate you entered by hand."_s);
  EXPECT_EQ(text(u"settings-rates-message"_s), section().message());
  EXPECT_TRUE(find<QPushButton>(u"settings-update-rates"_s)->isEnabled());
  ASSERT_TRUE(spinUntil([&] { return text(u"settings-rates-status"_s) == u"Last updated "_s + shortDay(kMar5); }));

  // No answer at all.
  ASSERT_TRUE(press(u"settings-update-rates"_s));
  EXPECT_TRUE(section().message().isEmpty());
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 2; }));
  calls.back()->addResult(std::nullopt);
  calls.back()->finish();
  ASSERT_TRUE(spinUntil([&] { return !section().busy(); }));
  EXPECT_EQ(section().message(), u"Could not reach the exchange-rate service. Try again later."_s);
}

TEST_F(CurrencyQuotesTabTest, ARunThatEndsAfterTheTabClosedTouchesNothing) {
  threeCurrencies();
  const StateSubscription rates = container_->listen(exchangeRatesStreamProvider, [](const auto*, const auto&) {});
  show();
  ASSERT_TRUE(spinUntil([&] { return container_->read(defaultCurrencyProvider).has_value(); }));
  ASSERT_TRUE(press(u"settings-update-rates"_s));
  ASSERT_TRUE(spinUntil([&] { return !calls.empty(); }));
  delete tab_.data();
  calls.back()->addResult(FrankfurterResult{kMar5, {{u"EUR"_s, Decimal::fromUnscaled(11, 1)}}});
  calls.back()->finish();
  // The download still writes its rate; nothing of the gone section is touched.
  ASSERT_TRUE(spinUntil([&] {
    const auto* rows = container_->read(exchangeRatesStreamProvider).dataOrNull();
    return rows != nullptr && *rows && (*rows)->size() == 1;
  }));
  EXPECT_TRUE(tab_.isNull());
}

TEST_F(CurrencyQuotesTabTest, TheStatusNamesTheNewestDayTypedOrDownloaded) {
  threeCurrencies();
  rate(2, 1, kMar1, "1.1");
  show();
  ASSERT_TRUE(spinUntil([&] { return text(u"settings-rates-status"_s) == u"Last updated "_s + shortDay(kMar1); }));
  typedRate(1, 3, kMar4, "0.8");
  ASSERT_TRUE(spinUntil([&] { return text(u"settings-rates-status"_s) == u"Last updated "_s + shortDay(kMar4); }));
}

TEST_F(CurrencyQuotesTabTest, SwitchesReadOnWhileLoadingAndStoreEachToggle) {
  db->setSetting(u"fx.autoUpdate"_s, u"false"_s).waitForFinished();
  db->setSetting(u"accounts.addInvestmentValue"_s, u"maybe"_s).waitForFinished();
  show();
  auto* autoUpdate = find<QCheckBox>(u"fx-auto-update-switch"_s);
  auto* investments = find<QCheckBox>(u"add-investment-value-switch"_s);
  // On at first: the stored values are still loading.
  EXPECT_TRUE(autoUpdate->isChecked());
  EXPECT_TRUE(investments->isChecked());
  ASSERT_TRUE(spinUntil([&] { return !autoUpdate->isChecked(); }));
  EXPECT_TRUE(investments->isChecked());  // anything but "false" reads as on

  autoUpdate->click();
  investments->click();
  EXPECT_TRUE(autoUpdate->isChecked());
  EXPECT_FALSE(investments->isChecked());
  ASSERT_TRUE(spinUntil([&] {
    return setting("fx.autoUpdate") == u"true"_s && setting("accounts.addInvestmentValue") == u"false"_s;
  }));
}

TEST_F(CurrencyQuotesTabTest, PickingABaseCurrencyMakesItTheDocumentsBase) {
  threeCurrencies();
  show();
  ASSERT_TRUE(spinUntil([&] { return container_->read(defaultCurrencyProvider) == std::optional<qint64>(1); }));
  auto* picker = find<CurrencyPickerField>(u"settings-base-currency"_s);
  const int chf = picker->box().findData(u"CHF"_s);
  ASSERT_GE(chf, 0);
  picker->box().setCurrentIndex(chf);
  emit picker->box().activated(chf);
  ASSERT_TRUE(spinUntil([&] {
    const std::optional<qint64> base = container_->read(defaultCurrencyProvider);
    return base && *base > 3;
  }));
  ASSERT_TRUE(spinUntil([&] {
    auto* now = find<CurrencyPickerField>(u"settings-base-currency"_s);
    return now != nullptr && now->box().currentData().toString() == u"CHF"_s;
  }));
  ASSERT_TRUE(spinUntil([&] { return setting("document.defaultCurrencyId").has_value(); }));
}

TEST_F(CurrencyQuotesTabTest, TheLinkSiteShowsYahooUntilAnotherIsChosen) {
  show();
  auto* sites = find<QComboBox>(u"settings-link-site"_s);
  ASSERT_NE(sites, nullptr);
  EXPECT_EQ(sites->count(), 8);
  EXPECT_EQ(sites->currentText(), u"Yahoo Finance"_s);
  const int finviz = sites->findData(u"finviz"_s);
  sites->setCurrentIndex(finviz);
  emit sites->activated(finviz);
  EXPECT_EQ(container_->read(defaultLinkSiteProvider), u"finviz"_s);
  ASSERT_TRUE(spinUntil([&] { return setting("investments.defaultLinkSite") == u"finviz"_s; }));
}

TEST_F(CurrencyQuotesTabTest, TilesShowTheRateInUseAndOpenOnTheirRows) {
  threeCurrencies();
  sql(u"INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (4, 'ZZQ', 'Tokens', '', 0)"_s,
      "currencies");
  rate(2, 1, kMar4, "1.25");  // downloaded, newer
  typedRate(2, 1, kMar1, "1.5");
  rate(1, 3, kMar4, "0.8");  // stored from the base only
  show();
  ASSERT_TRUE(spinUntil([&] { return find(u"rates-4"_s) != nullptr && find(u"rates-2"_s) != nullptr; }));
  const auto tiles = find(u"CurrencyRatesPanel"_s)->findChildren<QWidget*>(QRegularExpression(u"^rates-\\d+$"_s));
  EXPECT_EQ(tiles.size(), 3);
  EXPECT_EQ(find(u"rates-1"_s), nullptr);  // the base
  EXPECT_EQ(text(u"rates-4-title"_s), u"ZZQ — Tokens  ·  Custom"_s);
  EXPECT_EQ(text(u"rates-4-subtitle"_s), u"No rate yet: amounts convert 1:1"_s);
  EXPECT_EQ(text(u"rates-2-title"_s), u"EUR — Euro"_s);
  // German number marks in this fixture.
  ASSERT_TRUE(spinUntil([&] { return text(u"rates-2-subtitle"_s) == u"1 EUR = 1,5 USD  ·  "_s + namedDay(kMar1); }));
  EXPECT_EQ(text(u"rates-3-subtitle"_s), u"1 GBP = 1,25 USD  ·  "_s + namedDay(kMar4));

  ASSERT_TRUE(press(u"rates-2-toggle"_s));
  ASSERT_TRUE(spinUntil([&] { return find(u"rates-2-add"_s) != nullptr; }));
  const auto rows = find(u"rates-2"_s)->findChildren<QWidget*>(QRegularExpression(u"^rates-2-row-\\d+$"_s));
  ASSERT_EQ(rows.size(), 2);
  const QString newer = rows[0]->objectName();
  const QString older = rows[1]->objectName();
  EXPECT_EQ(text(newer + u"-subtitle"_s), namedDay(kMar4) + u"  ·  Downloaded"_s);
  EXPECT_EQ(text(older + u"-subtitle"_s), namedDay(kMar1) + u"  ·  Entered by hand  ·  In use"_s);
  EXPECT_NE(find(older + u"-in-use"_s), nullptr);
  EXPECT_EQ(text(older + u"-line"_s), u"1 EUR = 1,5 USD"_s);
  screenshot("settings_currency_tile_open");

  // Deleting the typed rate hands the use back to the download, the tile staying open.
  ASSERT_TRUE(press(older + u"-delete"_s));
  ASSERT_TRUE(spinUntil([&] { return text(u"rates-2-subtitle"_s) == u"1 EUR = 1,25 USD  ·  "_s + namedDay(kMar4); }));
  EXPECT_EQ(find(older), nullptr);
  EXPECT_NE(find(newer + u"-in-use"_s), nullptr);
}

}  // namespace
}  // namespace pv
