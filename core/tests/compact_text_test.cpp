#include "core/compact_text.h"

#include <gtest/gtest.h>

#include <QHash>

#include <string>
#include <utility>
#include <vector>

namespace pv {
namespace {

// Each form the text takes (empty, inline, one byte a character, UTF-16)
// reads back, compares and copies as the QString it was made from.
TEST(CompactText, HoldsEveryTextAsTheQStringItWasMadeFrom) {
  const std::vector<QString> texts{QString(),
                                   QStringLiteral("1"),
                                   QStringLiteral("seven c"),
                                   QStringLiteral("eight ch"),
                                   QStringLiteral("Memo 333333"),
                                   QStringLiteral("Café"),
                                   QStringLiteral("Café crème brûlée"),
                                   QStringLiteral("€"),
                                   QStringLiteral("Rent € and 😀"),
                                   QString(QChar(u'\0')) + QStringLiteral("after"),
                                   QString(300, QLatin1Char('x'))};
  for (const QString& text : texts) {
    const CompactText compact(text);
    EXPECT_EQ(compact.toString(), text);
    EXPECT_EQ(compact.size(), text.size());
    EXPECT_EQ(compact.isEmpty(), text.isEmpty());
    EXPECT_EQ(CompactText::fromUtf8(text.toStdString()).toString(), text);
    EXPECT_EQ(qHash(compact), qHash(text));
    QString appended = QStringLiteral(">");
    compact.appendTo(appended);
    EXPECT_EQ(appended, QStringLiteral(">") + text);

    CompactText copy = compact;
    EXPECT_TRUE(copy == compact);
    CompactText moved = std::move(copy);
    EXPECT_TRUE(moved == text);
    EXPECT_TRUE(copy.isEmpty());  // NOLINT: a moved-from text is empty
    copy = moved;
    EXPECT_TRUE(copy == QStringView(text));
    for (const QString& other : texts) {
      EXPECT_EQ(compact == CompactText(other), text == other) << text.toStdString() << " / " << other.toStdString();
      EXPECT_EQ(compact == other, text == other);
    }
  }
  EXPECT_TRUE(CompactText(QStringLiteral("Café")) == QLatin1StringView("Caf\xe9"));
}

// Bytes that are not UTF-8 read as QString::fromUtf8 reads them.
TEST(CompactText, ReadsBrokenUtf8AsQStringDoes) {
  for (const std::string& bytes : {std::string("\xff\xfe"), std::string("ab\xc3"), std::string("\xed\xa0\x80x")}) {
    EXPECT_EQ(CompactText::fromUtf8(bytes).toString(), QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
  }
}

}  // namespace
}  // namespace pv
