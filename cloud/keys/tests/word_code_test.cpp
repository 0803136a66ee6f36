#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include "cloud/keys/words/bip39_words.h"
#include "cloud/keys/words/word_code.h"

namespace pv {
namespace {

// The list as shipped upstream: 2048 lines whose SHA-256 is pinned.
TEST(Bip39Words, AreTheUpstreamEnglishList) {
  const QStringList& words = bip39EnglishWords();
  ASSERT_EQ(words.size(), 2048);
  const QByteArray file = (words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1();
  EXPECT_EQ(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex(),
            QByteArray("2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda"));
  EXPECT_EQ(bip39WordIndex(u"abandon"), 0);
  EXPECT_EQ(bip39WordIndex(u"zoo"), 2047);
  EXPECT_EQ(bip39WordIndex(u"zo"), -1);
  EXPECT_EQ(bip39WordIndex(u""), -1);
}

TEST(WordCode, NormalisesTypedText) {
  struct Case {
    QString typed;
    QString normal;
  };
  const Case cases[] = {
      {QStringLiteral("Abandon, Ability!"), QStringLiteral("abandon ability")},
      {QStringLiteral("  zoo\t\n zoo  "), QStringLiteral("zoo zoo")},
      {QStringLiteral("abc1def"), QStringLiteral("abc def")},
      {QStringLiteral("caf\u00e9 \u00c9t\u00e9"), QStringLiteral("caf t")},
      {QStringLiteral("!?- "), QString()},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    EXPECT_EQ(normalizeWordCode(c.typed), c.normal);
  }
}

TEST(WordCode, CompletesOnlyUnambiguousPrefixesOfFourLettersOrMore) {
  struct Case {
    const char* typed;
    const char* completed;
  };
  const Case cases[] = {
      {"abando abou", "abandon about"},
      {"aba", "aba"},            // shorter than four letters
      {"abcd", "abcd"},          // no list word starts with it
      {"abov", "above"},
      {"acti", "action"},
      {"capt captainx", "captain captainx"},
      {"abandon abil", "abandon ability"},
      {"woo", "woo"},            // short, though wood and wool start with it
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(completeWordCode(QString::fromLatin1(c.typed)), QString::fromLatin1(c.completed));
  }
}

TEST(WordCode, MatchesTypedCodesAgainstTheExpectedOne) {
  const QString expected = QStringLiteral("abandon ability able about above absent");
  EXPECT_TRUE(wordCodesMatch(expected, QStringLiteral("ABANDO, Abil; able abou abov ABSEN!")));
  EXPECT_TRUE(wordCodesMatch(expected, QStringLiteral(" abandon\tability  able about above absent ")));
  EXPECT_FALSE(wordCodesMatch(expected, QStringLiteral("abandon ability able about above")));
  EXPECT_FALSE(wordCodesMatch(expected, QStringLiteral("abandon ability abl about above absent")));
  EXPECT_FALSE(wordCodesMatch(expected, QStringLiteral("abandon ability able above about absent")));
}

}  // namespace
}  // namespace pv
