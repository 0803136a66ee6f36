#include <gmock/gmock.h>

#include <QStringList>

#include "reports/favourites/favorite_report_list.h"

namespace pv {
namespace {

using ::testing::ElementsAre;

FavoriteReport favorite(const char* name, ReportKind kind = ReportKind::payee,
                        ReportCriteria criteria = startCriteria()) {
  return {QString::fromUtf8(name), kind, std::move(criteria)};
}

FavoriteReports listOf(std::initializer_list<const char*> names) {
  FavoriteReports list = FavoriteReportList::empty();
  for (const char* name : names) list = list->add(favorite(name)).first;
  return list;
}

QString wrap(const char* items) {
  return QStringLiteral("{\"v\":1,\"items\":[") + QString::fromUtf8(items) + QStringLiteral("]}");
}

const char* kDefaults =
    R"({"period":"CURRENT_YEAR","periodChosen":false,"useDateFilter":true,"useAccountsFilter":false,)"
    R"("accountIds":[],"useCategoriesFilter":false,"categoryIds":[],"usePayeesFilter":false,"payeeIds":[],)"
    R"("useTagsFilter":false,"tagIds":[],"text":"","includeTransfers":false,"includeClosedAccounts":true,)"
    R"("showSubTotals":null,"hideZeroRows":false})";

TEST(FavoriteReportJson, WritesEveryKeyInOrderAndReadsItBack) {
  const ReportCriteria criteria = makeCriteria(
      {.period = Period(PeriodType::customDates, QDate(2024, 1, 2), QDate(2024, 3, 4)),
       .periodChosen = true,
       .useAccountsFilter = true,
       .accountIds = {9, 2, 5},
       .tagIds = {3},
       .text = QString::fromUtf8(" caf\u00E9 \"x\" "),
       .showSubTotals = false});
  const FavoriteReports list = FavoriteReportList::empty()->add(favorite("Q1", ReportKind::budgetSubcategory, criteria)).first;
  const QString text = list->encode();
  EXPECT_EQ(text,
            QString::fromUtf8(
                R"({"v":1,"items":[{"name":"Q1","kind":"budgetSubcategory","criteria":{"period":"CUSTOM_DATES|2024-01-02|2024-03-04",)"
                R"("periodChosen":true,"useDateFilter":true,"useAccountsFilter":true,"accountIds":[2,5,9],)"
                R"("useCategoriesFilter":false,"categoryIds":[],"usePayeesFilter":false,"payeeIds":[],"useTagsFilter":false,)"
                R"("tagIds":[3],"text":" café \"x\" ","includeTransfers":false,"includeClosedAccounts":true,)"
                R"("showSubTotals":false,"hideZeroRows":false}}]})"));
  const FavoriteReports back = FavoriteReportList::decode(text);
  ASSERT_EQ(back->favorites().size(), 1u);
  EXPECT_EQ(back->favorites()[0], list->favorites()[0]);
  EXPECT_EQ(back->encode(), text);

  // Only "period": every other key at its default, showSubTotals none.
  const FavoriteReports minimal =
      FavoriteReportList::decode(wrap(R"({"name":"m","kind":"account","criteria":{"period":"TODAY","extra":1}})"));
  ASSERT_EQ(minimal->favorites().size(), 1u);
  EXPECT_EQ(*minimal->favorites()[0].criteria, (ReportFilterCriteria{.period = Period(PeriodType::today)}));
  EXPECT_TRUE(minimal->encode().contains(QStringLiteral("\"showSubTotals\":null")));
  EXPECT_FALSE(minimal->encode().contains(QStringLiteral("extra")));
}

TEST(FavoriteReportJson, UnreadableEntriesAreKeptAndWrittenBackAfterTheFavourites) {
  const QString criteria = QString::fromUtf8(kDefaults);
  const auto entry = [&](const char* name, const char* kind, const QString& c) {
    return QStringLiteral("{\"name\":\"%1\",\"kind\":\"%2\",\"criteria\":%3}")
        .arg(QString::fromUtf8(name), QString::fromUtf8(kind), c);
  };
  const QString customWithoutEnd = QString(criteria).replace(QStringLiteral("CURRENT_YEAR"), QStringLiteral("CUSTOM_DATES|2024-01-01|"));
  const QStringList bad{
      entry("a", "Payee", criteria),                                                    // kind in the wrong case
      entry("  ", "payee", criteria),                                                   // blank name
      entry("b", "payee", QString(criteria).replace(QStringLiteral("\"accountIds\":[]"), QStringLiteral("\"accountIds\":[\"1\"]"))),
      entry("c", "payee", QString(criteria).replace(QStringLiteral("\"accountIds\":[]"), QStringLiteral("\"accountIds\":[3.0]"))),
      entry("d", "payee", customWithoutEnd),
      entry("e", "payee", QString(criteria).replace(QStringLiteral("CURRENT_YEAR"), QStringLiteral("current_year"))),
      entry("f", "payee", QString(criteria).replace(QStringLiteral("\"hideZeroRows\":false"), QStringLiteral("\"hideZeroRows\":\"no\""))),
      entry("g", "payee", QString(criteria).replace(QStringLiteral("\"text\":\"\""), QStringLiteral("\"text\":null"))),
      entry("h", "payee", QStringLiteral("{\"useDateFilter\":true}")),
      QStringLiteral("[1, 2.50, {\"z\":1,\"a\":[]}]"),
  };
  const QString good = entry("Shown", "payee", criteria);
  const QString repeated = entry("Shown", "account", criteria);
  const QString stored = wrap((bad.join(u',') + u',' + good + u',' + repeated).toUtf8().constData());
  const FavoritesReading reading = FavoriteReportList::read(stored);
  EXPECT_FALSE(reading.unreadable);
  EXPECT_THAT(reading.list->names(), ElementsAre(QStringLiteral("Shown")));
  EXPECT_EQ(reading.list->keptEntryCount(), bad.size() + 1);
  EXPECT_FALSE(reading.list->hasNothingToStore());

  // A save writes the favourites first, then each kept entry as read.
  const FavoriteReports added = reading.list->add(favorite("New")).first;
  const QString written = added->encode();
  const QString expectedStart = QStringLiteral("{\"v\":1,\"items\":[") + good + u',';
  EXPECT_TRUE(written.startsWith(expectedStart)) << written.toStdString();
  // Same keys in the same order; only spacing and the form of numbers differ.
  const QString lastKept = QStringLiteral("[1,2.5,{\"z\":1,\"a\":[]}]");
  EXPECT_TRUE(written.endsWith(lastKept + u',' + repeated + QStringLiteral("]}")))
      << written.toStdString();
  EXPECT_EQ(FavoriteReportList::decode(written)->keptEntryCount(), bad.size() + 1);
  // Removing every favourite still stores the kept entries.
  EXPECT_FALSE(added->remove(QStringLiteral("Shown"))->remove(QStringLiteral("New"))->hasNothingToStore());
}

TEST(FavoriteReportJson, TextThatDoesNotReadGivesTheEmptyListMarkedUnreadable) {
  const struct {
    const char* name;
    std::optional<QString> text;
    bool unreadable;
  } cases[] = {
      {"none", std::nullopt, false},
      {"blank", QStringLiteral("  \n"), false},
      {"not json", QStringLiteral("{\"v\":1,"), true},
      {"not an object", QStringLiteral("[1]"), true},
      {"other version", QStringLiteral("{\"v\":2,\"items\":[]}"), true},
      {"no version", QStringLiteral("{\"items\":[]}"), true},
      {"items not an array", QStringLiteral("{\"v\":1,\"items\":{}}"), true},
      {"too deep", wrap((QString(40, u'[') + QString(40, u']')).toUtf8().constData()), true},
      {"brackets in a string", wrap(("\"" + std::string(100, '[') + "\"").c_str()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FavoritesReading reading = FavoriteReportList::read(c.text);
    EXPECT_EQ(reading.unreadable, c.unreadable);
    EXPECT_TRUE(reading.list->favorites().empty());
  }
  // A list read from another version's text stores only what is added.
  const FavoriteReports fresh =
      FavoriteReportList::decode(QStringLiteral("{\"v\":2,\"items\":[]}"))->add(favorite("Only")).first;
  EXPECT_EQ(FavoriteReportList::decode(fresh->encode())->names(), QStringList{QStringLiteral("Only")});
  EXPECT_EQ(fresh->keptEntryCount(), 0u);
}

TEST(FavoriteReportList, AddingFollowsTheNamingRules) {
  const FavoriteReports list = listOf({"Rent", "Food"});
  const auto [trimmed, added] = list->add(favorite("  Fuel  "));
  EXPECT_EQ(added, FavoriteAddOutcome::added);
  EXPECT_THAT(trimmed->names(), ElementsAre("Rent", "Food", "Fuel"));

  const auto [same, exists] = list->add(favorite(" Rent"));
  EXPECT_EQ(exists, FavoriteAddOutcome::exists);
  EXPECT_EQ(same, list);
  const auto [blank, empty] = list->add(favorite(" \t"));
  EXPECT_EQ(empty, FavoriteAddOutcome::empty);
  EXPECT_EQ(blank, list);

  const auto [replaced, outcome] = list->add(favorite("Rent", ReportKind::account), true);
  EXPECT_EQ(outcome, FavoriteAddOutcome::replaced);
  EXPECT_THAT(replaced->names(), ElementsAre("Rent", "Food"));
  EXPECT_EQ(replaced->favorites()[0].kind, ReportKind::account);
  // Case counts: a second favourite.
  EXPECT_EQ(list->add(favorite("rent")).second, FavoriteAddOutcome::added);

  EXPECT_EQ(list->named(QStringLiteral(" Food ")), list->favorites()[1]);
  EXPECT_EQ(list->named(QStringLiteral("  ")), std::nullopt);
  EXPECT_EQ(list->remove(QStringLiteral(" Food")), list);
  EXPECT_THAT(list->remove(QStringLiteral("Food"))->names(), ElementsAre("Rent"));
  EXPECT_TRUE(list->remove(QStringLiteral("Food"))->remove(QStringLiteral("Rent"))->hasNothingToStore());
}

TEST(FavoriteReportList, RenamingFollowsTheNamingRules) {
  const FavoriteReports list = listOf({"A", "B", "C"});
  const struct {
    const char* from;
    const char* to;
    bool overwrite;
    FavoriteRenameOutcome outcome;
    QStringList names;
  } cases[] = {
      {"B", " Bee ", false, FavoriteRenameOutcome::renamed, {"A", "Bee", "C"}},
      {"B", "  B ", false, FavoriteRenameOutcome::unchanged, {"A", "B", "C"}},
      {"B", "C", false, FavoriteRenameOutcome::exists, {"A", "B", "C"}},
      {"B", "C", true, FavoriteRenameOutcome::replaced, {"A", "C"}},
      {"C", "A", true, FavoriteRenameOutcome::replaced, {"B", "A"}},
      {"B", " ", false, FavoriteRenameOutcome::empty, {"A", "B", "C"}},
      {"Z", " ", false, FavoriteRenameOutcome::missing, {"A", "B", "C"}},
      {" B", "X", false, FavoriteRenameOutcome::missing, {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    const auto [next, outcome] = list->rename(QString::fromUtf8(c.from), QString::fromUtf8(c.to), c.overwrite);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(next->names(), c.names);
    const bool changed = c.outcome == FavoriteRenameOutcome::renamed || c.outcome == FavoriteRenameOutcome::replaced;
    EXPECT_EQ(next == list, !changed);
  }
  // The renamed favourite keeps its place, kind and criteria.
  const FavoriteReports renamed = list->rename(QStringLiteral("C"), QStringLiteral("A"), true).first;
  EXPECT_EQ(renamed->favorites()[1], list->favorites()[2].withName(QStringLiteral("A")));
}

}  // namespace
}  // namespace pv
