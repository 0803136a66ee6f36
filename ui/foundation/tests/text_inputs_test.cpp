#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "database/migration/bank_catalog.h"
#include "database/tables/banks_table.h"
#include "screenshots.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/name_fields.h"
#include "ui/foundation/inputs/password_field.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/inputs/week_start.h"
#include "app/preferences/system_region.h"
#include "app/state/catalog_source.h"

namespace pv {
namespace {

TEST(PasswordField, StartsHiddenAndTheEyeButtonFlipsItWithItsTooltip) {
  PasswordField field(QStringLiteral("Show password"), QStringLiteral("Hide password"));
  field.setText(QStringLiteral("secret"));
  EXPECT_TRUE(field.obscured());
  EXPECT_EQ(field.echoMode(), QLineEdit::Password);
  EXPECT_TRUE(field.inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
  EXPECT_EQ(field.toggle()->toolTip(), QStringLiteral("Show password"));
  field.toggle()->trigger();
  EXPECT_FALSE(field.obscured());
  EXPECT_EQ(field.echoMode(), QLineEdit::Normal);
  EXPECT_TRUE(field.inputMethodHints().testFlag(Qt::ImhNoPredictiveText)) << "suggestions stay off";
  EXPECT_EQ(field.toggle()->toolTip(), QStringLiteral("Hide password"));
  EXPECT_EQ(field.text(), QStringLiteral("secret"));
  field.toggle()->trigger();
  EXPECT_TRUE(field.obscured());
}

TEST(NameAutocompleteField, SuggestsByContainmentAndKeepsANewName) {
  const QStringList names{QStringLiteral("Groceries"), QStringLiteral("Rent"), QStringLiteral("Grocery Outlet")};
  EXPECT_EQ(nameSuggestions(names, QStringLiteral("  ")), names);
  EXPECT_EQ(nameSuggestions(names, QStringLiteral(" GROC ")),
            (QStringList{QStringLiteral("Groceries"), QStringLiteral("Grocery Outlet")}));
  EXPECT_TRUE(nameSuggestions(names, QStringLiteral("zzz")).isEmpty());

  QLineEdit* ready = nullptr;
  QString selected;
  NameAutocompleteField field({.label = QStringLiteral("Payee"),
                               .initialText = QStringLiteral("R"),
                               .names = names,
                               .onFieldReady = [&ready](QLineEdit& f) { ready = &f; },
                               .onSelected = [&selected](const QString& s) { selected = s; },
                               .validator = [](const QString& t) -> std::optional<QString> {
                                 if (t.trimmed().isEmpty()) return QStringLiteral("Name is required.");
                                 return std::nullopt;
                               }});
  ASSERT_EQ(ready, &field.field());
  EXPECT_EQ(ready->text(), QStringLiteral("R"));
  field.show();
  field.field().setFocus();
  QTest::keyClicks(&field.field(), QStringLiteral("oc"));
  ASSERT_EQ(field.field().suggestions().size(), 2u);
  field.field().pick(1);
  EXPECT_EQ(selected, QStringLiteral("Grocery Outlet"));
  EXPECT_EQ(ready->text(), QStringLiteral("Grocery Outlet"));

  ready->setText(QStringLiteral("Brand new payee"));
  EXPECT_TRUE(field.validate()) << "a name not among the names is the field's text";
  ready->clear();
  EXPECT_FALSE(field.validate());
  testsupport::saveScreenshot(field, QStringLiteral("name_autocomplete_field"));
}

Bank bank(qint64 id, const char* name, const char* catalogId = nullptr) {
  Bank b;
  b.id = id;
  b.name = QString::fromUtf8(name);
  if (catalogId != nullptr) b.catalogId = QString::fromLatin1(catalogId);
  b.country = QStringLiteral("US");
  return b;
}

std::vector<QString> namesOf(const std::vector<BankPick>& picks) {
  std::vector<QString> names;
  for (const BankPick& p : picks) names.push_back(p.name);
  return names;
}

TEST(BankPickerOptions, DocumentBanksStartingThenContainingThenNewCatalogueBanks) {
  const std::vector<Bank> banks{bank(1, "Second First Credit"), bank(2, "First Union", "fu"),
                                bank(3, "  first american "), bank(4, "Other")};
  const std::vector<BankCatalogEntry> catalogue{{QStringLiteral("c1"), QStringLiteral("FIRST UNION"), QStringLiteral("US")},
                                                {QStringLiteral("c2"), QStringLiteral("First Bank"), QStringLiteral("GB")},
                                                {QStringLiteral("c3"), QStringLiteral("other"), QStringLiteral("US")}};
  const std::vector<BankPick> picks = bankPickerOptions(banks, catalogue, QStringLiteral(" First"));
  EXPECT_EQ(namesOf(picks), (std::vector<QString>{QStringLiteral("  first american "), QStringLiteral("First Union"),
                                                  QStringLiteral("Second First Credit"), QStringLiteral("First Bank")}));
  EXPECT_EQ(picks[1], (BankPick{2, QStringLiteral("fu"), QStringLiteral("First Union"), QStringLiteral("US")}));
  EXPECT_EQ(picks[3], (BankPick{std::nullopt, QStringLiteral("c2"), QStringLiteral("First Bank"), QStringLiteral("GB")}));
  EXPECT_EQ(namesOf(bankPickerOptions(banks, {}, QString())),
            (std::vector<QString>{QStringLiteral("  first american "), QStringLiteral("First Union"),
                                  QStringLiteral("Other"), QStringLiteral("Second First Credit")}));

  std::vector<BankCatalogEntry> many;
  for (int i = 0; i < 60; ++i) many.push_back({QString::number(i), QStringLiteral("Bank %1").arg(i), {}});
  EXPECT_EQ(bankPickerOptions(banks, many, QString()).size(), 50u) << "cut to 50";
}

class FixedCatalog final : public CatalogSource {
 public:
  std::vector<BankCatalogEntry> searchBanks(const QString& query, int limit) override {
    queries.emplace_back(query, limit);
    return {{QStringLiteral("c9"), QStringLiteral("Firstmark"), QStringLiteral("CA")}};
  }
  std::vector<std::pair<QString, int>> queries;
};

TEST(BankPicker, ReportsTheTypedNameAtOnceAndAPickedSuggestionWhole) {
  FixedCatalog catalog;
  std::vector<std::optional<BankPick>> reported;
  BankPicker picker(catalog, {bank(7, "First Union", "fu")},
                    [&reported](const std::optional<BankPick>& p) { reported.push_back(p); });
  picker.show();
  picker.field().setFocus();
  QTest::keyClicks(&picker.field(), QStringLiteral(" f"));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], std::nullopt) << "a blank text is no bank";
  EXPECT_EQ(reported[1], (BankPick{.name = QStringLiteral("f")}));
  EXPECT_EQ(catalog.queries.back(), (std::pair<QString, int>{QStringLiteral(" f"), 20}));
  ASSERT_EQ(namesOf(picker.options()), (std::vector<QString>{QStringLiteral("First Union"), QStringLiteral("Firstmark")}));
  picker.field().pick(0);
  EXPECT_EQ(picker.field().text(), QStringLiteral("First Union"));
  EXPECT_EQ(reported.back(), (BankPick{7, QStringLiteral("fu"), QStringLiteral("First Union"), QStringLiteral("US")}));
  testsupport::saveScreenshot(picker, QStringLiteral("bank_picker"));
}

TEST(WeekStart, FirstDayByRegionWithRetiredCodesMapped) {
  const struct {
    const char* country;
    std::optional<int> day;
  } cases[] = {{"US", 0}, {"us", 0}, {"GB", 1}, {"EG", 6}, {"MV", 5}, {"SA", 0}, {"DE", 1},
               {"DD", 1}, {"BU", 0}, {"bu", 1}, {"YD", 0}, {"zr", 1}, {"FR", 1}, {"AE", 6},
               {"XX", 1}, {"", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.country);
    EXPECT_EQ(firstDayOfWeekIndexFor(Locale{QStringLiteral("en"), QString::fromLatin1(c.country)}), c.day);
  }
  EXPECT_EQ(firstDayOfWeekIndexFor(std::nullopt), std::nullopt);
  // Without a region the language's convention counts, Sunday as 0.
  EXPECT_EQ(firstDayOfWeekIndexOr(std::nullopt, QLocale(QLocale::English, QLocale::UnitedStates)), 0);
  EXPECT_EQ(firstDayOfWeekIndexOr(std::nullopt, QLocale(QLocale::German, QLocale::Germany)), 1);
  EXPECT_EQ(firstDayOfWeekIndexOr(Locale{QStringLiteral("en"), QString()}, QLocale(QLocale::Arabic, QLocale::Egypt)),
            6);
  EXPECT_EQ(firstDayOfWeekIndexOr(Locale{QStringLiteral("de"), QStringLiteral("US")}, QLocale(QLocale::German)), 0)
      << "the region wins over the language";
}

DatePickerParts march2026() {
  return {QDate(2000, 1, 1), QDate(2026, 3, 1), QDate(2030, 12, 31), QStringLiteral("From")};
}

TEST(DatePicker, WeeksStartOnTheRegionsDayAndOnlyTheFirstColumnChanges) {
  const LoftdeskDateFormat monthFirst(DateOrder::monthFirst);
  LoftdeskDatePicker plain(march2026(), OrderedDateDelegate(monthFirst), std::nullopt);
  const struct {
    std::optional<int> index;
    Qt::DayOfWeek first;
  } cases[] = {{0, Qt::Sunday}, {6, Qt::Saturday}, {5, Qt::Friday}, {1, Qt::Monday}};
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.index);
    LoftdeskDatePicker picker(march2026(), OrderedDateDelegate(monthFirst), c.index);
    EXPECT_EQ(picker.calendar().firstDayOfWeek(), c.first);
    EXPECT_EQ(picker.calendar().locale(), plain.calendar().locale()) << "every other text is the locale's";
    EXPECT_EQ(picker.input().placeholderText(), plain.input().placeholderText());
  }
  EXPECT_EQ(plain.calendar().firstDayOfWeek(), plain.calendar().locale().firstDayOfWeek());
}

TEST(DatePicker, TypedDatesFollowTheDateOrderInForce) {
  struct Case {
    DateOrder order;
    const char* shown;
    const char* hint;
    const char* typed;
    std::optional<QDate> read;
  };
  const Case cases[] = {
      {DateOrder::dayFirst, "01/03/2026", "dd/mm/yyyy", "01/03/2026", QDate(2026, 3, 1)},
      {DateOrder::dayFirst, "01/03/2026", "dd/mm/yyyy", "03/01/26", std::nullopt},
      {DateOrder::dayFirst, "01/03/2026", "dd/mm/yyyy", "2026-03-01", std::nullopt},
      {DateOrder::monthFirst, "03/01/2026", "mm/dd/yyyy", "03/01/2026", QDate(2026, 3, 1)},
      {DateOrder::monthFirst, "03/01/2026", "mm/dd/yyyy", "31/01/2026", std::nullopt},
      {DateOrder::monthFirst, "03/01/2026", "mm/dd/yyyy", "01/03/2026", QDate(2026, 1, 3)},
      {DateOrder::yearFirst, "2026-03-01", "yyyy-mm-dd", "2026-03-01", QDate(2026, 3, 1)},
      {DateOrder::yearFirst, "2026-03-01", "yyyy-mm-dd", "2031-01-01", std::nullopt},  // past the last day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LoftdeskDatePicker picker(march2026(), OrderedDateDelegate(LoftdeskDateFormat(c.order)), 1);
    EXPECT_EQ(picker.input().text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(picker.input().placeholderText(), QString::fromLatin1(c.hint));
    picker.input().clear();
    QTest::keyClicks(&picker.input(), QString::fromLatin1(c.typed));
    EXPECT_EQ(picker.chosen(), c.read);
    EXPECT_EQ(picker.findChild<QPushButton*>(QStringLiteral("date-picker-ok"))->isEnabled(), c.read.has_value());
    if (c.read.has_value()) {
      EXPECT_EQ(picker.calendar().selectedDate(), *c.read);
    }
  }
  LoftdeskDatePicker shown(march2026(), OrderedDateDelegate(LoftdeskDateFormat(DateOrder::dayFirst)), 1);
  shown.show();
  testsupport::saveScreenshot(shown, QStringLiteral("date_picker_day_first"));
}

TEST(PickedDay, KeepsTheStoredMomentWhenItsOwnDayIsPickedAgain) {
  const QDateTime stored(QDate(2026, 3, 1), QTime(14, 30));
  EXPECT_EQ(pickedDay(QDate(2026, 3, 1), stored), stored);
  EXPECT_EQ(pickedDay(QDate(2026, 3, 2), stored), QDate(2026, 3, 2).startOfDay());
  EXPECT_EQ(pickedDay(QDate(2026, 3, 2), std::nullopt), QDate(2026, 3, 2).startOfDay());
}

}  // namespace
}  // namespace pv
