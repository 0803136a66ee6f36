#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "database/access/money/currencies_and_rates.h"
#include "app/state/entity_streams.h"
#include "database/engine/result_row.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "app/state/stream_value.h"
#include "investments/state/currency_state.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/settings/currency/custom_currency_dialog.h"
#include "ui/settings/currency/rate_dialog.h"
#include "ui/settings/tests/currency_fixture.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

Currency currency(qint64 id, const char* code) {
  Currency row;
  row.id = id;
  row.code = QString::fromLatin1(code);
  row.decimalPlaces = 2;
  return row;
}

class CurrencyDialogsTest : public testsupport::CurrencyFixture {
 protected:
  CurrencyDialogsTest() { threeCurrencies(); }

  std::vector<ExchangeRate> liveRates() {
    EXPECT_TRUE(spinUntil([&] { return container_->read(exchangeRatesStreamProvider).dataOrNull() != nullptr; }));
    const auto* rows = container_->read(exchangeRatesStreamProvider).dataOrNull();
    return rows != nullptr && *rows ? **rows : std::vector<ExchangeRate>();
  }
  StateSubscription keepRates_ = container_->listen(exchangeRatesStreamProvider, [](const auto*, const auto&) {});

  void screenshot(QWidget& dialog, const char* name) {
    const testsupport::ScopedAppTheme applied(ThemeChoice().light());
    testsupport::saveScreenshot(dialog, QString::fromUtf8(name));
  }
};

TEST_F(CurrencyDialogsTest, TheRateDialogChecksTheRateAndSavesItTyped) {
  QPointer<RateDialog> dialog = new RateDialog(*container_, currency(2, "EUR"), currency(1, "USD"), std::nullopt);
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), u"Add exchange rate"_s);
  QLabel* prefix = dialog->findChild<QLabel*>(u"rate-prefix"_s);
  EXPECT_EQ(prefix->text(), u"1 EUR = "_s);

  const std::pair<QString, QString> refused[] = {
      {u""_s, u"Rate is required."_s},
      {u"0"_s, u"Rate must not be zero."_s},
      {u"abc"_s, u"Rate must be a valid number."_s},
  };
  for (const auto& [typed, words] : refused) {
    dialog->rateField().setText(typed);
    dialog->save();
    EXPECT_TRUE(dialog->errorLabel().isVisible()) << typed.toStdString();
    EXPECT_EQ(dialog->errorLabel().text(), words) << typed.toStdString();
  }
  screenshot(*dialog, "settings_rate_dialog_error");
  EXPECT_TRUE(liveRates().empty());

  // Typed the other way round (German marks): 1 USD = 0,8 EUR is 1,25 USD per EUR.
  dialog->flip(false);
  EXPECT_EQ(prefix->text(), u"1 USD = "_s);
  dialog->rateField().setText(u"0,8"_s);
  dialog->flip(true);
  EXPECT_EQ(dialog->rateField().text(), u"1,25"_s);
  dialog->flip(false);
  dialog->setDay(QDate(2025, 3, 2));
  dialog->save();
  ASSERT_TRUE(spinUntil([&] { return dialog.isNull() || dialog->result() == QDialog::Accepted; }));
  std::vector<ExchangeRate> rows;
  ASSERT_TRUE(spinUntil([&] { return (rows = liveRates()).size() == 1; }));
  EXPECT_EQ(rows[0].date, QDate(2025, 3, 2));
  const ManualRateKeys keys = loadManualRateKeys(*db).result();
  EXPECT_TRUE(keys.contains(manualRateKey(rows[0].fromCurrencyId, rows[0].toCurrencyId, rows[0].date)));
  delete dialog.data();
}

TEST_F(CurrencyDialogsTest, ARefusedSaveKeepsTheTypedValuesAndSaysWhy) {
  // A pair that is not the base and one other: the data layer refuses it.
  QPointer<RateDialog> dialog = new RateDialog(*container_, currency(1, "USD"), currency(1, "USD"), std::nullopt);
  dialog->show();
  dialog->rateField().setText(u"1,5"_s);
  dialog->save();
  ASSERT_TRUE(spinUntil([&] { return dialog->errorLabel().isVisible(); }));
  EXPECT_TRUE(dialog->errorLabel().text().startsWith(u"Could not save this rate: "_s));
  EXPECT_EQ(dialog->rateField().text(), u"1,5"_s);
  EXPECT_TRUE(dialog->findChild<QPushButton*>(u"rate-save"_s)->isEnabled());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(liveRates().empty());
  delete dialog.data();
}

TEST_F(CurrencyDialogsTest, EditingADownloadedRateReplacesItWithATypedOne) {
  upsertExchangeRate(*db, ExchangeRatesCompanion::insert(1, 2, QDate(2025, 3, 1), Decimal::fromUnscaled(9, 1)))
      .waitForFinished();
  std::vector<ExchangeRate> before;
  ASSERT_TRUE(spinUntil([&] { return (before = liveRates()).size() == 1; }));
  QPointer<RateDialog> dialog = new RateDialog(*container_, currency(2, "EUR"), currency(1, "USD"), before[0]);
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), u"Edit exchange rate"_s);
  EXPECT_EQ(dialog->rateField().text(), u"1,111111"_s);
  EXPECT_EQ(dialog->day(), QDate(2025, 3, 1));
  dialog->rateField().setText(u"1,2"_s);
  dialog->save();
  ASSERT_TRUE(spinUntil([&] {
    const std::vector<ExchangeRate> rows = liveRates();
    return rows.size() == 1 && rows[0].rate != before[0].rate;
  }));
  const ExchangeRate after = liveRates()[0];
  EXPECT_TRUE(loadManualRateKeys(*db).result().contains(manualRateKey(after.fromCurrencyId, after.toCurrencyId, after.date)));
  delete dialog.data();
}

TEST(CustomCodeValidator, UpperCasesKeepsLettersAndMovesTheCaret) {
  const CustomCodeValidator validator;
  struct Case {
    QString typed;
    int pos;
    QString kept;
    int keptPos;
    QValidator::State state;
  };
  const Case cases[] = {
      {u"ab1c"_s, 3, u"ABC"_s, 2, QValidator::Acceptable},
      {u"a"_s, 1, u"A"_s, 1, QValidator::Intermediate},
      {u"abcdef"_s, 6, u"ABCDE"_s, 5, QValidator::Acceptable},
      {u"1"_s, 1, u""_s, 0, QValidator::Intermediate},
      {u"XAU"_s, 3, u"XAU"_s, 3, QValidator::Acceptable},
  };
  for (const Case& c : cases) {
    QString input = c.typed;
    int pos = c.pos;
    EXPECT_EQ(validator.validate(input, pos), c.state) << c.typed.toStdString();
    EXPECT_EQ(input, c.kept) << c.typed.toStdString();
    EXPECT_EQ(pos, c.keptPos) << c.typed.toStdString();
  }
}

TEST_F(CurrencyDialogsTest, TheCustomCodeKeepsOnlyLettersUpperCased) {
  CustomCurrencyDialog dialog(*container_);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  dialog.codeField().setFocus();
  QTest::keyClicks(&dialog.codeField(), u"ab1c"_s);
  EXPECT_EQ(dialog.codeField().text(), u"ABC"_s);
  QTest::keyClicks(&dialog.codeField(), u"defg"_s);
  EXPECT_EQ(dialog.codeField().text(), u"ABCDE"_s);
}

TEST_F(CurrencyDialogsTest, TheCustomCurrencyDialogShowsItsProblemsAndAddsAGoodOne) {
  ASSERT_TRUE(spinUntil([&] { return container_->read(currenciesStreamProvider).dataOrNull() != nullptr; }));
  QPointer<CustomCurrencyDialog> dialog = new CustomCurrencyDialog(*container_);
  dialog->show();
  auto* codeError = dialog->findChild<QLabel*>(u"custom-code-error"_s);
  auto* nameError = dialog->findChild<QLabel*>(u"custom-name-error"_s);
  struct Case {
    QString code;
    QString name;
    QString codeWords;
    QString nameWords;
  };
  // Each problem's words are the service's (investments' currency settings).
  const Case cases[] = {
      {u"A"_s, u"Token"_s, u"Use 2 to 5 capital letters."_s, u""_s},
      {u"ABC"_s, u"  "_s, u""_s, u"Enter a name."_s},
  };
  for (const Case& c : cases) {
    dialog->codeField().setText(c.code);
    dialog->nameField().setText(c.name);
    dialog->save();
    EXPECT_EQ(codeError->isVisible() ? codeError->text() : QString(), c.codeWords) << c.code.toStdString();
    EXPECT_EQ(nameError->isVisible() ? nameError->text() : QString(), c.nameWords) << c.code.toStdString();
  }
  screenshot(*dialog, "settings_custom_currency_error");
  EXPECT_EQ(db->transaction<qint64>([](TransactionContext& tx) {
                Statement count = tx.connection().prepare(u"SELECT COUNT(*) FROM currencies"_s);
                return count.step() ? count.row().integer(0) : qint64{-1};
              }).result(),
            3);

  dialog->codeField().setText(u"ZZQ"_s);
  dialog->nameField().setText(u" Tokens "_s);
  dialog->save();
  ASSERT_TRUE(spinUntil([&] {
    const auto* rows = container_->read(currenciesStreamProvider).dataOrNull();
    return rows != nullptr && std::ranges::any_of(*rows, [](const Currency& c) { return c.code == u"ZZQ"_s; });
  }));
  ASSERT_TRUE(spinUntil([&] { return dialog.isNull() || dialog->result() == QDialog::Accepted; }));

  // The same code again: the document already has it.
  CustomCurrencyDialog again(*container_);
  again.show();
  again.codeField().setText(u"ZZQ"_s);
  again.nameField().setText(u"More"_s);
  again.save();
  EXPECT_EQ(again.findChild<QLabel*>(u"custom-code-error"_s)->text(), u"This document already has a currency ZZQ."_s);
  delete dialog.data();
}

}  // namespace
}  // namespace pv
