#include "database/schema/schedule_children.h"

#include <gtest/gtest.h>

#include "core/tests/test_values.h"

namespace pv {
namespace {

using testing::dec;

ScheduleChildLine lineOf(const char* amount) {
  ScheduleChildLine line;
  line.amount = dec(amount);
  return line;
}

TEST(ScheduleChildren, NullEmptyAndEmptyObjectReadAsNothing) {
  for (const std::optional<QString>& stored :
       {std::optional<QString>{}, std::optional<QString>{QString()}, std::optional<QString>{QStringLiteral("{}")}}) {
    SCOPED_TRACE(stored ? stored->toStdString() : "NULL");
    const ScheduleChildrenRead read = readScheduleChildren(stored);
    ASSERT_TRUE(std::holds_alternative<ScheduleChildren>(read));
    EXPECT_TRUE(std::get<ScheduleChildren>(read).empty());
  }
}

TEST(ScheduleChildren, ReadsEveryLineKeyAndTheTags) {
  const ScheduleChildrenRead read = readScheduleChildren(QString::fromUtf8(
      R"({"s":[{"a":"-12.50","k":"cat","x":"acc","c":"Lunch — ok","f":"1+2","g":"3","u":7},{"a":"5"}],"t":["b","a"]})"));
  ASSERT_TRUE(std::holds_alternative<ScheduleChildren>(read));
  const ScheduleChildren& children = std::get<ScheduleChildren>(read);
  ASSERT_EQ(children.lines.size(), 2U);
  const ScheduleChildLine& first = children.lines[0];
  EXPECT_EQ(first.amount, dec("-12.5"));
  EXPECT_EQ(first.categoryUid, QStringLiteral("cat"));
  EXPECT_EQ(first.transferAccountUid, QStringLiteral("acc"));
  EXPECT_EQ(first.comment, QString::fromUtf8("Lunch — ok"));
  EXPECT_EQ(first.amountExpression, QStringLiteral("1+2"));
  EXPECT_EQ(first.transferAmountExpression, QStringLiteral("3"));
  EXPECT_EQ(first.u, 7);
  EXPECT_EQ(children.lines[1], lineOf("5"));
  EXPECT_EQ(children.tagUids, (std::vector<QString>{QStringLiteral("b"), QStringLiteral("a")}));
}

// Every one of these holds the schedule; none may throw.
TEST(ScheduleChildren, MalformedTextIsAnOutcomeNotAThrow) {
  const char* cases[] = {
      "not json",
      "[]",
      "null",
      R"({"s":{}})",
      R"({"s":[{}]})",                      // a line without "a"
      R"({"s":[{"a":12.5}]})",              // "a" as a number
      R"({"s":[{"a":"12,5"}]})",            // not decimal text
      R"({"s":[{"a":"1","k":3}]})",         // key of the wrong kind
      R"({"s":null})",
      R"({"t":null})",
      R"({"s":[{"a":null}]})",
      R"({"s":[{"a":"1","u":1.5}]})",
      R"({"s":[{"a":"1","u":18446744073709551615}]})",
      R"({"s":[{"a":"1","z":"?"}]})",       // unknown line key
      R"({"s":["1"]})",
      R"({"t":"a"})",
      R"({"t":[1]})",
      R"({"q":[]})",                        // unknown key
      R"({"s":[{"a":"1"}])",                // cut short
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    ScheduleChildrenRead read;
    ASSERT_NO_THROW(read = readScheduleChildren(QString::fromUtf8(text)));
    ASSERT_TRUE(std::holds_alternative<MalformedScheduleChildren>(read));
    EXPECT_FALSE(std::get<MalformedScheduleChildren>(read).reason.isEmpty());
  }
}

TEST(ScheduleChildren, NullLineMembersReadAsAbsent) {
  const ScheduleChildrenRead read = readScheduleChildren(QString::fromUtf8(
      R"({"s":[{"a":"2","k":null,"x":null,"c":null,"u":null,"f":null,"g":null}]})"));
  ASSERT_TRUE(std::holds_alternative<ScheduleChildren>(read));
  EXPECT_EQ(std::get<ScheduleChildren>(read).lines, (std::vector<ScheduleChildLine>{lineOf("2")}));
}

TEST(ScheduleChildren, WritesOnlyWhatThereIsWithTagsInTheirOrder) {
  EXPECT_EQ(writeScheduleChildren(ScheduleChildren{}), std::nullopt);

  ScheduleChildren children;
  ScheduleChildLine first = lineOf("-10.00");
  first.categoryUid = QStringLiteral("k1");
  first.u = 4;
  ScheduleChildLine second = lineOf("3");
  second.transferAccountUid = QStringLiteral("x1");
  second.comment = QStringLiteral("c");
  second.amountExpression = QStringLiteral("f");
  second.transferAmountExpression = QStringLiteral("g");
  children.lines = {first, second};
  children.tagUids = {QStringLiteral("tb"), QStringLiteral("ta")};
  EXPECT_EQ(writeScheduleChildren(children),
            QString::fromUtf8(R"({"s":[{"a":"-10","k":"k1"},{"a":"3","x":"x1","c":"c","f":"f","g":"g"}],"t":["tb","ta"]})"));

  ScheduleChildren tagsOnly;
  tagsOnly.tagUids = {QStringLiteral("t")};
  EXPECT_EQ(writeScheduleChildren(tagsOnly), QStringLiteral(R"({"t":["t"]})"));
}

TEST(ScheduleChildren, WrittenTextReadsBackTheSame) {
  ScheduleChildren children;
  ScheduleChildLine line = lineOf("0.01");
  line.comment = QString::fromUtf8("quote \" and ü");
  children.lines.push_back(line);
  children.tagUids = {QStringLiteral("a"), QStringLiteral("b")};
  const ScheduleChildrenRead read = readScheduleChildren(writeScheduleChildren(children));
  ASSERT_TRUE(std::holds_alternative<ScheduleChildren>(read));
  EXPECT_EQ(std::get<ScheduleChildren>(read), children);
}

// The wire form shared with sync: what each stored text decodes to.
TEST(WireScheduleChildren, DecodesTheColumnOrCallsItMalformed) {
  struct Case {
    std::optional<const char*> stored;
    bool readable;
    std::size_t lines;  // with an "s" list
    bool hasLines;
    bool hasTags;
  };
  const Case cases[] = {
      {std::nullopt, true, 0, false, false},
      {"", true, 0, false, false},
      {"{}", true, 0, false, false},
      {R"({"s":[]})", true, 0, true, false},
      {R"({"s":[{"a":"1"}],"t":["x"],"later":1})", true, 1, true, true},  // other keys are ignored
      {R"({"s":[{"a":"1","k":null,"c":null}]})", true, 1, true, false},
      {"[]", false, 0, false, false},
      {"not json", false, 0, false, false},
      {R"({"s":[{"a":12.5}]})", false, 0, false, false},  // "a" as a number
      {R"({"s":[{"a":"12,5"}]})", false, 0, false, false},
      {R"({"s":[{"c":"no amount"}]})", false, 0, false, false},
      {R"({"s":[{"a":"1","x":7}]})", false, 0, false, false},
      {R"({"s":[{"a":"1","u":"7"}]})", false, 0, false, false},
      {R"({"s":{}})", false, 0, false, false},
      {R"({"t":[1]})", false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("NULL"));
    const std::optional<QString> stored =
        c.stored ? std::optional<QString>(QString::fromUtf8(*c.stored)) : std::nullopt;
    const std::optional<WireChildren> decoded = decodeScheduleChildren(stored);
    ASSERT_EQ(decoded.has_value(), c.readable);
    if (!decoded) continue;
    EXPECT_EQ(decoded->s.has_value(), c.hasLines);
    EXPECT_EQ(decoded->t.has_value(), c.hasTags);
    EXPECT_EQ(decoded->s.value_or(std::vector<WireLine>{}).size(), c.lines);
  }
}

TEST(WireScheduleChildren, KeepsEveryLineFieldAndWritesThemBackInOrder) {
  const QString stored = QString::fromUtf8(
      R"({"s":[{"a":"-12.50","k":"cat","x":"acc","c":"Lunch — ok","u":7,"f":"1+2","g":"3"},{"a":"5"}],"t":["b","a"]})");
  const std::optional<WireChildren> decoded = decodeScheduleChildren(stored);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->s->size(), 2U);
  const WireLine& first = decoded->s->front();
  EXPECT_EQ(first.a, QStringLiteral("-12.50"));
  EXPECT_EQ(first.amount(), dec("-12.5"));
  EXPECT_EQ(first.k, QStringLiteral("cat"));
  EXPECT_EQ(first.x, QStringLiteral("acc"));
  EXPECT_EQ(first.c, QString::fromUtf8("Lunch — ok"));
  EXPECT_EQ(first.u, 7);
  EXPECT_EQ(first.f, QStringLiteral("1+2"));
  EXPECT_EQ(first.g, QStringLiteral("3"));
  EXPECT_EQ(decoded->s->back().c, QString()) << "an absent memo is empty";
  EXPECT_EQ(encodeScheduleChildren(*decoded), stored) << "member order, amount texts and tag order are kept";
}

TEST(WireScheduleChildren, EncodingLeavesOutEmptyListsAndClearsWhenNothingIsLeft) {
  WireChildren lines;
  lines.s = std::vector<WireLine>{WireLine{.a = QStringLiteral("4")}};
  lines.t = std::vector<QString>{};
  EXPECT_EQ(encodeScheduleChildren(lines), QStringLiteral(R"({"s":[{"a":"4"}]})"));
  WireChildren tags;
  tags.s = std::vector<WireLine>{};
  tags.t = std::vector<QString>{QStringLiteral("t1")};
  EXPECT_EQ(encodeScheduleChildren(tags), QStringLiteral(R"({"t":["t1"]})"));
  EXPECT_EQ(encodeScheduleChildren(WireChildren{.s = std::vector<WireLine>{}, .t = std::vector<QString>{}}),
            std::nullopt);
  EXPECT_EQ(encodeScheduleChildren(WireChildren{}), std::nullopt);
}

TEST(WireScheduleChildren, RewritesMapUidsAndFilterTagsOrSayNothingChanged) {
  const WireChildren stored = decodeScheduleChildren(QStringLiteral(
      R"({"s":[{"a":"4","k":"c1","c":"kept"},{"a":"6","x":"a1"}],"t":["t1","t2"]})")).value();
  const auto same = [](const QString& uid) { return uid; };
  EXPECT_EQ(rewriteScheduleChildren(stored, {.category = same, .account = same, .tag = same}), std::nullopt);
  EXPECT_EQ(rewriteScheduleChildren(stored, {.keepTag = [](const QString& uid) { return uid != QStringLiteral("t9"); }}),
            std::nullopt)
      << "deleting a tag the schedule does not carry";

  const std::optional<WireChildren> oneTag =
      rewriteScheduleChildren(stored, {.keepTag = [](const QString& uid) { return uid != QStringLiteral("t1"); }});
  ASSERT_TRUE(oneTag.has_value());
  EXPECT_EQ(oneTag->s, stored.s);
  EXPECT_EQ(oneTag->t, std::vector<QString>{QStringLiteral("t2")});

  const std::optional<WireChildren> merged = rewriteScheduleChildren(
      stored, {.category = [](const QString& uid) { return uid == QStringLiteral("c1") ? QStringLiteral("c2") : uid; },
               .account = [](const QString& uid) { return uid + QStringLiteral("-new"); }});
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(encodeScheduleChildren(*merged),
            QStringLiteral(R"({"s":[{"a":"4","k":"c2","c":"kept"},{"a":"6","x":"a1-new"}],"t":["t1","t2"]})"));

  const WireChildren tagsOnly{.t = std::vector<QString>{QStringLiteral("t1")}};
  const std::optional<WireChildren> renamed =
      rewriteScheduleChildren(tagsOnly, {.category = same, .tag = [](const QString&) { return QStringLiteral("t7"); }});
  ASSERT_TRUE(renamed.has_value());
  EXPECT_FALSE(renamed->s.has_value()) << "a null line list stays null";
  EXPECT_EQ(renamed->t, std::vector<QString>{QStringLiteral("t7")});
}

}  // namespace
}  // namespace pv
