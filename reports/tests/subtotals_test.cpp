#include "reports/grid/subtotals.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace pv {
namespace {

struct Entry {
  QString group;
  QString name;
  Decimal value;
  bool shown = true;
};

// One text per line: the row's name, or "sum:" and the names it covers.
QStringList linesOf(const std::vector<SubtotalLine<Entry>>& lines) {
  QStringList out;
  for (const SubtotalLine<Entry>& line : lines) {
    if (const auto* row = std::get_if<RowLine<Entry>>(&line)) {
      out.append(row->row.name);
    } else {
      QStringList names;
      for (const Entry& entry : std::get<SubtotalOf<Entry>>(line).rows) names.append(entry.name);
      out.append(QStringLiteral("sum:") + names.join(QLatin1Char(',')));
    }
  }
  return out;
}

QStringList bySize(const std::vector<Entry>& entries) {
  const auto value = [](const Entry& e) { return e.value; };
  return linesOf(withSubtotals<Entry>(
      entries, [](const Entry& e) { return e.group; }, groupsBySize(value),
      rowsBySize(value, [](const Entry& e) { return e.name; }), [](const Entry& e) { return e.shown; }));
}

TEST(WithSubtotals, GroupsAndRowsBySizeWithASubtotalAfterEachGroupOfTwoOrMore) {
  const struct {
    const char* what;
    std::vector<Entry> entries;
    QStringList expected;
  } cases[] = {
      {"a single row of 60 outweighs 30 and 20 and gets no subtotal",
       {{"Food", "f30", 30}, {"Home", "h60", 60}, {"Food", "f20", 20}},
       {"h60", "f30", "f20", "sum:f30,f20"}},
      {"magnitudes decide: -100 before 80",
       {{"In", "i80", 80}, {"Out", "o-100", -100}},
       {"o-100", "i80"}},
      {"two hidden of three: one row line, the subtotal covers all three",
       {{"G", "a", 1, false}, {"G", "b", 5}, {"G", "c", 3, false}},
       {"b", "sum:b,c,a"}},
      {"a group whose rows are all hidden makes no line",
       {{"Hidden", "x", 9, false}, {"Hidden", "y", 8, false}, {"Seen", "s", 1}},
       {"s"}},
      {"equal sizes go by name: the capital first, a later name after both",
       {{"G", "apple", 5}, {"G", "Banana", -5}, {"G", "Apple", 5}, {"G", "banana", 5}},
       {"Apple", "apple", "Banana", "banana", "sum:Apple,apple,Banana,banana"}},
      {"equal groups go by group name", {{"b", "b1", 2}, {"B", "B1", -2}, {"a", "a1", 2}}, {"a1", "B1", "b1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bySize(c.entries), c.expected);
  }
}

TEST(WithSubtotals, BothSortsAreStable) {
  const std::vector<Entry> entries{{"Late", "l1", 1}, {"Early", "e1", 1}, {"Late", "l2", 1}, {"Early", "e2", 1},
                                   {"Late", "l3", 1}};
  const auto lines = withSubtotals<Entry>(
      entries, [](const Entry& e) { return e.group; },
      [](const QString&, const std::vector<Entry>&, const QString&, const std::vector<Entry>&) { return 0; },
      [](const Entry&, const Entry&) { return 0; }, [](const Entry&) { return true; });
  EXPECT_EQ(linesOf(lines), (QStringList{"l1", "l2", "l3", "sum:l1,l2,l3", "e1", "e2", "sum:e1,e2"}))
      << "groups in the order first met, rows in input order";
}

TEST(CompareNames, LowerCasedCodeUnitsThenTheTextsAsTheyAre) {
  const struct {
    QString a;
    QString b;
    int sign;
  } cases[] = {
      {"Apple", "apple", -1},
      {"apple", "Apple", 1},
      {"apple", "Banana", -1},
      {"Same", "Same", 0},
      {QString(), "a", -1},
      // No locale: "Á" lower-cases past every ASCII letter.
      {"Zebra", "Ábaco", -1},
      {"ÉCLAIR", "eclair", 1},
      // Code units, not code points: a surrogate (U+D83D...) before U+FF41.
      {QStringLiteral("\U0001F600"), QStringLiteral("\uFF21"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.toStdString() + " / " + c.b.toStdString());
    const int order = compareNames(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.sign);
  }
}

}  // namespace
}  // namespace pv
