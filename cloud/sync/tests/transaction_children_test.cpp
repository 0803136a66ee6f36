// The decision over a transaction's children at a tie, as a table of
// (incoming, local) children and amounts, each also decided from the other
// device's side.
#include "cloud/sync/transaction_children.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_text.h"

namespace pv {
namespace {

WireChildren children(const char* json) { return *parseWireChildren(parseOrderedJsonOrThrow(json)); }

ChildDecision mirrored(ChildDecision decision) {
  switch (decision) {
    case ChildDecision::localWins:
      return ChildDecision::incomingWins;
    case ChildDecision::incomingWins:
      return ChildDecision::localWins;
    case ChildDecision::same:
      break;
  }
  return ChildDecision::same;
}

struct DecisionCase {
  const char* name;
  const char* incoming;
  const char* incomingAmount;
  const char* local;
  const char* localAmount;
  ChildDecision lines;
  ChildDecision tags;
  bool symmetric = true;  // false where the incoming side says nothing of a part
};

using enum ChildDecision;

const DecisionCase kDecisionCases[] = {
    {"lines in another order with trailing zeros", R"({"s": [{"a": "20.00", "k": "c2"}, {"a": "10", "k": "c1", "u": 7}]})",
     "30", R"({"s": [{"a": "10", "k": "c1"}, {"a": "20", "k": "c2"}]})", "30", same, same},
    {"incoming lines that add up against local ones that do not, whatever the stamps",
     R"({"s": [{"a": "30", "u": 1}]})", "-30", R"({"s": [{"a": "29", "u": 900}]})", "-30", incomingWins, same},
    {"both consistent, the incoming newest line 100 s later", R"({"s": [{"a": "30", "k": "c1", "u": 200}]})", "30",
     R"({"s": [{"a": "30", "k": "c2", "u": 100}]})", "30", incomingWins, same},
    {"both consistent at equal newest stamps: the greater text", R"({"s": [{"a": "30", "k": "c1", "u": 100}]})", "30",
     R"({"s": [{"a": "30", "k": "c2", "u": 100}]})", "30", localWins, same},
    {"neither consistent: the newer newest line", R"({"s": [{"a": "1", "u": 5}]})", "30", R"({"s": [{"a": "2"}]})", "30",
     incomingWins, same},
    {"each side against its own amount", R"({"s": [{"a": "30"}]})", "40", R"({"s": [{"a": "31"}]})", "31", localWins,
     same},
    {"incoming tags absent", R"({"s": []})", "30", R"({"t": ["g1"]})", "30", same, same, false},
    {"incoming tags empty against local tags", R"({"t": []})", "30", R"({"t": ["g1"]})", "30", same, localWins},
    {"tags in another order", R"({"t": ["g2", "g1"]})", "30", R"({"t": ["g1", "g2"]})", "30", same, same},
    {"the greater tag text", R"({"t": ["g2"]})", "30", R"({"t": ["g1", "g3"]})", "30", same, incomingWins},
};

TEST(TransactionChildrenTest, DecidesEachPartTheSameFromBothSides) {
  for (const DecisionCase& c : kDecisionCases) {
    SCOPED_TRACE(c.name);
    const WireChildren incoming = children(c.incoming);
    const WireChildren local = children(c.local);
    const Decimal incomingAmount = *Decimal::parse(std::string_view(c.incomingAmount));
    const Decimal localAmount = *Decimal::parse(std::string_view(c.localAmount));
    const ChildDecisions decided = decideChildren(incoming, incomingAmount, local, localAmount);
    EXPECT_EQ(toString(decided.lines), toString(c.lines));
    EXPECT_EQ(toString(decided.tags), toString(c.tags));
    if (!c.symmetric) continue;
    const ChildDecisions reverse = decideChildren(local, localAmount, incoming, incomingAmount);
    EXPECT_EQ(toString(reverse.lines), toString(mirrored(c.lines)));
    EXPECT_EQ(toString(reverse.tags), toString(mirrored(c.tags)));
  }
}

TEST(TransactionChildrenTest, CanonicalTextsIgnoreOrderStampsAndFormulas) {
  EXPECT_EQ(canonicalLines(children(R"({"s": [{"a": "2.50", "c": "x", "u": 3, "f": "=1+1"}, {"a": "1", "k": "c", "x": "a"}]})").s.value()),
            QStringLiteral("1\u0001c\u0001a\u0001\u00022.5\u0001\u0001\u0001x"));
  EXPECT_EQ(canonicalLines({WireLine{.a = QStringLiteral("abc")}}), QStringLiteral("abc\u0001\u0001\u0001"));
  EXPECT_EQ(canonicalTags({QStringLiteral("b"), QStringLiteral("a")}), QStringLiteral("a\u0002b"));
  EXPECT_EQ(canonicalTags({}), QString());
}

}  // namespace
}  // namespace pv
