#include "core/uid.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>
#include <vector>

namespace pv {
namespace {

// Hands out the given bytes in order, so hex output can be checked exactly.
class ScriptedRandom final : public SecureRandom {
 public:
  explicit ScriptedRandom(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  void fill(std::span<unsigned char> out) const override {
    for (unsigned char& b : out) b = bytes_[next_++ % bytes_.size()];
  }

 private:
  std::vector<unsigned char> bytes_;
  mutable std::size_t next_ = 0;
};

bool isUid(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
  return pattern.match(text).hasMatch();
}

TEST(NewUid, IsThirtyTwoLowercaseHexDigitsZeroPadded) {
  ScriptedRandom random({0x00, 0x0a, 0xff, 0x10, 0x01, 0xab, 0x7f, 0x80, 0x09, 0xc3, 0x5e, 0xe5,
                         0x0f, 0xf0, 0x42, 0x99});
  EXPECT_EQ(newUid(random), QStringLiteral("000aff1001ab7f8009c35ee50ff04299"));
}

TEST(NewUid, DrawsFreshBytesEveryTime) {
  std::set<QString> seen;
  for (int i = 0; i < 1000; ++i) {
    const QString uid = newUid();
    ASSERT_TRUE(isUid(uid)) << uid.toStdString();
    seen.insert(uid);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(DerivedUid, IsTheHeadOfSha256OverNulJoinedParts) {
  struct Case {
    const char* prefix;
    QStringList parts;
    const char* expected;
  };
  const Case cases[] = {
      {"docprotection", {QStringLiteral("abc")}, "352549031eb25b37e959113c51288092"},
      {"sched", {}, "fcce4108ea679f58257505f2830a5113"},
      // A single empty part adds one zero byte, so it differs from no parts.
      {"sched", {QString()}, "41463807fcadb82d65ff8e4104634e79"},
      {"bank:catalog",
       {QStringLiteral("Crédit Agricole"), QStringLiteral("FR")},
       "191d2a0f73eee79c03869f81c9da3f55"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(derivedUid(QString::fromUtf8(c.prefix), c.parts), QLatin1String(c.expected));
  }
}

// "a", "b" and the single part "a\0b" would hash the same bytes: the latter
// is refused, naming the text that holds the NUL.
TEST(DerivedUid, RefusesNulInThePrefixOrAPart) {
  const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
  for (const auto& [prefix, parts] :
       {std::pair{QStringLiteral("sched"), QStringList{QStringLiteral("x"), withNul}},
        std::pair{withNul, QStringList{QStringLiteral("x")}}}) {
    try {
      (void)derivedUid(prefix, parts);
      ADD_FAILURE() << "no refusal";
    } catch (const ArgumentValueError& e) {
      EXPECT_EQ(e.field(), "parts");
      EXPECT_EQ(e.rule(), "must not contain a NUL");
      EXPECT_EQ(e.value(), withNul.toStdString());
    }
  }
}

}  // namespace
}  // namespace pv
