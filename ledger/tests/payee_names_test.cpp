#include <gtest/gtest.h>

#include <QLocale>

#include <vector>

#include "database/tests/qt_printing.h"
#include "ledger/payees/payee_names.h"
#include "ledger/payees/payee_tidy_plan.h"
#include "ledger/tests/payee_text.h"

namespace pv {
namespace {

using testsupport::u;

struct NormalizeCase {
  const char* name;
  bool dropRegionCode;
  const char* expected;
};

TEST(PayeeNames, NormalizeStripsBankNoise) {
  const NormalizeCase cases[] = {
      {"SQ *BLUE BOTTLE COFFEE", false, "BLUE BOTTLE COFFEE"},
      {"POS DEBIT CHECKCARD 0412 STARBUCKS #1234 SEATTLE WA", false, "STARBUCKS SEATTLE WA"},
      {"POS DEBIT CHECKCARD 0412 STARBUCKS #1234 SEATTLE WA", true, "STARBUCKS SEATTLE"},
      {"CHECK CARD 03/14 WHOLE FOODS MARKET 10234 XXXX1234", false, "WHOLE FOODS MARKET"},
      {"ACH Debit: COMCAST Ref: 12345", false, "COMCAST"},
      {"Recurring VISA purchase Spotify USA 12MAR", false, "Spotify USA"},
      {"Trader Joe's #552 Card ending in 4321", false, "Trader Joe's"},
      {"Shell Oil 123456 Austin TX", false, "Shell Oil Austin TX"},
      {"Shell Oil 123456 Austin TX", true, "Shell Oil Austin"},
      {"  Corner   Shop  ", false, "Corner Shop"},
      {"Shop WA", true, "Shop WA"},  // two tokens keep the region code
      {"Cafe 123 A1234 12AB 2024 0412 12345X", false, "Cafe 123 A1234 12AB"},
      {"POS SQ *COFFEE", false, "SQ *COFFEE"},  // the processor prefix is looked for before the bank words only
      {"Uber *Trip 2024-03-14 auth: X9Y8", false, "Uber *Trip"},
      // All noise: the collapsed name comes back.
      {"#4455", false, "#4455"},
      {"12345", false, "12345"},
      {"  #4455 ", false, "#4455"},
      {"", false, ""},
      {" \t ", true, ""},
  };
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalizePayeeName(u(c.name), c.dropRegionCode), u(c.expected));
  }
}

// The rules count white space, digits, word boundaries and case as
// ECMAScript does without its Unicode flag, not as PCRE2 or QChar do.
TEST(PayeeNames, NormalizeKeepsEcmaScriptClasses) {
  const NormalizeCase cases[] = {
      {"SQ\u00A0*\u00A0BLUE\u3000BOTTLE\uFEFF", false, "BLUE BOTTLE"},   // Unicode spaces are white space
      {"Corner\u2009\u202FShop", false, "Corner Shop"},
      {"Corner\u0085Shop", false, "Corner\u0085Shop"},                     // NEL is not
      {"\u017Fq *BLUE BOTTLE", false, "\u017Fq *BLUE BOTTLE"},              // long s is no "s" under ignore-case
      {"CHEC\u212ACARD Store", false, "CHEC\u212ACARD Store"},              // nor the Kelvin sign a "k"
      {"Shop \u0661\u0662\u0663\u0664\u0665", false, "Shop \u0661\u0662\u0663\u0664\u0665"},  // digits are ASCII
      {"\u00C9COLE #12", false, "\u00C9COLE"},
  };
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalizePayeeName(u(c.name), c.dropRegionCode), u(c.expected));
  }
  // A lone surrogate is one more code unit, not a reason to skip the rules.
  const QString lone = QStringLiteral("SQ *BLUE ") + QChar(0xD800) + QStringLiteral(" #12");
  EXPECT_EQ(normalizePayeeName(lone), QStringLiteral("BLUE ") + QChar(0xD800));
  EXPECT_EQ(normalizePayeeName(QString::fromUtf8("SQ *Caf\u00E9 \U0001F600 #12")),
            QString::fromUtf8("Caf\u00E9 \U0001F600"));
}

TEST(PayeeNames, NormalizeCopesWithVeryLongNames) {
  const QString words = QStringLiteral("POS Coffee 12345 ref-").repeated(2000);
  const QString hyphens = QStringLiteral("ref-").repeated(2000);
  const QString spaces = QStringLiteral(" ").repeated(20000);
  for (const QString& name : {words, hyphens, spaces + QStringLiteral("Shop") + spaces}) {
    const QString cleaned = normalizePayeeName(name, true);
    EXPECT_FALSE(cleaned.isEmpty());
    EXPECT_LE(cleaned.size(), name.size());
  }
  EXPECT_EQ(normalizePayeeName(spaces + QStringLiteral("Shop") + spaces), QStringLiteral("Shop"));
}

TEST(PayeeNames, GroupKeyIgnoresCasePunctuationAndSpacing) {
  struct Case {
    const char* a;
    const char* b;
    const char* key;
  };
  const Case cases[] = {
      {"Joe's Diner", "JOE S DINER", "joe s diner"},
      {"Caf\u00E9 Nero", "CAF\u00C9-NERO", "caf\u00E9 nero"},
      {"  A&B  ", "a b", "a b"},
      {"\u2014", "...", ""},
      {"IRMAK", "irmak", "irmak"},            // whatever the default locale
      {"\u0130STANBUL", "i stanbul", "i stanbul"},  // full lower-casing: İ is i and a combining dot
  };
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(payeeGroupKey(u(c.a)), u(c.key));
    EXPECT_EQ(payeeGroupKey(u(c.b)), u(c.key));
  }
  QLocale::setDefault(before);
}

TEST(PayeeNames, ReasonTextForms) {
  EXPECT_EQ(toString(PayeeTidyReason::unchanged), QStringLiteral("PayeeTidyReason.unchanged"));
  EXPECT_EQ(toString(PayeeTidyReason::normalized), QStringLiteral("PayeeTidyReason.normalized"));
  EXPECT_EQ(toString(PayeeTidyReason::rule), QStringLiteral("PayeeTidyReason.rule"));
}

PayeeTidyGroup group(const char* name, qint64 transactions, PayeeTidyReason reason = PayeeTidyReason::unchanged) {
  PayeeTidyGroup g(u(name), reason, {});
  g.transactionCount = transactions;
  return g;
}

std::vector<PayeeSuggestion> suggestionsOf(std::vector<PayeeTidyGroup> groups) {
  PayeeTidyPlan plan;
  plan.groups = std::move(groups);
  return suggestPayeeClusters(plan);
}

TEST(PayeeNames, SuggestionsNeedThreeGroupsSharingTwoWords) {
  const std::vector<PayeeTidyGroup> amazon = {group("Amazon Mktplace US", 5), group("AMAZON MKTPLACE PMTS", 9),
                                              group("Amazon Mktplace Bill", 9)};
  const std::vector<PayeeSuggestion> found = suggestionsOf(amazon);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (PayeeSuggestion{QStringLiteral("amazon mktplace"), QStringLiteral("AMAZON MKTPLACE"),
                                       {u("Amazon Mktplace US"), u("AMAZON MKTPLACE PMTS"), u("Amazon Mktplace Bill")},
                                       23}));

  EXPECT_TRUE(suggestionsOf({amazon[0], amazon[1]}).empty());
  // A rule group never joins, nor a name that normalises to one word, nor
  // two words with no letter or digit.
  EXPECT_TRUE(suggestionsOf({amazon[0], amazon[1], group("Amazon Mktplace", 1, PayeeTidyReason::rule)}).empty());
  EXPECT_TRUE(suggestionsOf({amazon[0], amazon[1], group("AMAZON #12", 1)}).empty());
  EXPECT_TRUE(suggestionsOf({group("Shop", 1), group("SHOP", 2), group("shop", 3)}).empty());
  EXPECT_TRUE(suggestionsOf({group("&& ++ Shop", 1), group("&& ++ Store", 2), group("&& ++ Mart", 3)}).empty());
}

TEST(PayeeNames, SuggestionsComeInCodeUnitOrderOfKey) {
  std::vector<PayeeTidyGroup> groups;
  for (const char* first : {"Zulu", "\u00C9clair", "Alpha"}) {
    for (const char* third : {"One", "Two", "Three"}) {
      groups.push_back(group((QByteArray(first) + " Bar " + third).constData(), 1));
    }
  }
  std::vector<QString> keys;
  for (const PayeeSuggestion& s : suggestionsOf(groups)) keys.push_back(s.key);
  EXPECT_EQ(keys, (std::vector<QString>{u("alpha bar"), u("zulu bar"), u("\u00E9clair bar")}));
}

}  // namespace
}  // namespace pv
