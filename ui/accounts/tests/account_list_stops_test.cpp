#include "ui/accounts/list/account_list_stops.h"

#include <gtest/gtest.h>

#include <vector>

namespace pv {
namespace {

Account account(qint64 id, const char* name) {
  Account a;
  a.id = id;
  a.name = QString::fromLatin1(name);
  return a;
}

AccountSection section(const char* key, std::vector<Account> shown) {
  AccountSection s;
  s.key = QString::fromLatin1(key);
  s.title = s.key;
  s.accounts = shown;
  s.shown = std::move(shown);
  return s;
}

class AccountListStopsTest : public ::testing::Test {
 protected:
  std::vector<AccountSection> sections{section("type:bank", {account(1, "Checking"), account(2, "Savings")}),
                                       section("type:cash", {}), section("type:credit", {account(3, "Card")})};
};

TEST_F(AccountListStopsTest, HeadersThenTheRowsOfOpenSections) {
  std::vector<QString> ids;
  for (const AccountListStop& stop : accountListStops(sections, {QStringLiteral("type:credit"),
                                                                 QStringLiteral("gone")})) {
    ids.push_back(stop.id);
  }
  // A fold of a section no longer there is harmless.
  EXPECT_EQ(ids, (std::vector<QString>{"h:type:bank", "r:1", "r:2", "h:type:cash", "h:type:credit"}));
  // The untitled section has no header and never folds.
  const std::vector<AccountListStop> all =
      accountListStops({section("all", {account(5, "A")})}, {QStringLiteral("all")});
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].id, QStringLiteral("r:5"));
  EXPECT_EQ(all[0].accountId, std::optional<qint64>(5));
}

TEST_F(AccountListStopsTest, KeysMoveTheCursorFoldSectionsAndOpenRows) {
  const std::set<QString> none;
  const std::vector<AccountListStop> stops = accountListStops(sections, none);
  const struct {
    const char* name;
    std::optional<QString> cursor;
    ListKey key;
    bool handled;
    std::optional<QString> after;
    std::optional<qint64> opens;
    std::optional<QString> folds;
    bool collapse;
  } cases[] = {
      {"down without cursor: first", std::nullopt, ListKey::down, true, "h:type:bank", {}, {}, false},
      {"up without cursor: first, not last", std::nullopt, ListKey::up, true, "h:type:bank", {}, {}, false},
      {"down", "r:1", ListKey::down, true, "r:2", {}, {}, false},
      {"down on the last stays", "r:3", ListKey::down, true, "r:3", {}, {}, false},
      {"up on the first stays", "h:type:bank", ListKey::up, true, "h:type:bank", {}, {}, false},
      {"a stop that went starts again", "r:99", ListKey::down, true, "h:type:bank", {}, {}, false},
      {"enter on a row opens it", "r:2", ListKey::enter, true, "r:2", 2, {}, false},
      {"enter on a header folds it", "h:type:cash", ListKey::enter, true, "h:type:cash", {}, "type:cash", true},
      {"left on a row folds and goes to the header", "r:2", ListKey::left, true, "h:type:bank", {}, "type:bank",
       true},
      {"right unfolds, the cursor stays", "r:1", ListKey::right, true, "r:1", {}, "type:bank", false},
      {"enter without cursor", std::nullopt, ListKey::enter, false, {}, {}, {}, false},
      {"left without cursor", std::nullopt, ListKey::left, false, {}, {}, {}, false},
      {"another key", "r:1", ListKey::other, false, {}, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListKeyOutcome outcome = listKeyOutcome(stops, sections, none, c.cursor, c.key);
    EXPECT_EQ(outcome.handled, c.handled);
    if (!c.handled) continue;
    EXPECT_EQ(outcome.cursor, c.after);
    EXPECT_EQ(outcome.openAccount, c.opens);
    EXPECT_EQ(outcome.section, c.folds);
    if (c.folds.has_value()) {
      EXPECT_EQ(outcome.collapse, c.collapse);
    }
  }
  // Enter on a folded header unfolds it.
  EXPECT_FALSE(listKeyOutcome(stops, sections, {QStringLiteral("type:cash")}, QStringLiteral("h:type:cash"),
                              ListKey::enter)
                   .collapse);
  // Left and Right do nothing in the untitled section; no stops, nothing.
  const std::vector<AccountSection> all{section("all", {account(5, "A")})};
  EXPECT_FALSE(listKeyOutcome(accountListStops(all, none), all, none, QStringLiteral("r:5"), ListKey::left).handled);
  EXPECT_FALSE(listKeyOutcome({}, {}, none, std::nullopt, ListKey::down).handled);
}

TEST(AccountListDrops, ZonesTakeWhatTheirMovesAllow) {
  const AccountListDrag account{AccountListDrag::Kind::account, 4};
  const AccountListDrag group{AccountListDrag::Kind::group, 7};
  const DropZone ownRow{DropZone::Kind::row, 7, 4};
  const DropZone otherRow{DropZone::Kind::row, 7, 5};
  const DropZone ownHeader{DropZone::Kind::header, 7, std::nullopt};
  const DropZone otherHeader{DropZone::Kind::header, std::nullopt, std::nullopt};  // "Other accounts"
  const DropZone total{DropZone::Kind::total, 7, std::nullopt};
  EXPECT_FALSE(dropAccepted(account, ownRow, true, true)) << "not on its own row";
  EXPECT_TRUE(dropAccepted(account, otherRow, true, true));
  EXPECT_TRUE(dropAccepted(account, total, true, false));
  EXPECT_TRUE(dropAccepted(account, ownHeader, true, false));
  EXPECT_FALSE(dropAccepted(account, otherRow, false, true)) << "no row zones without account moves";
  EXPECT_FALSE(dropAccepted(group, ownHeader, true, true)) << "not on its own header";
  EXPECT_TRUE(dropAccepted(group, otherHeader, false, true));
  EXPECT_FALSE(dropAccepted(group, otherRow, true, true)) << "groups only on headers";
  EXPECT_FALSE(dropAccepted(group, otherHeader, true, false));
  EXPECT_TRUE(dropZoneExists(DropZone::Kind::header, false, true));
  EXPECT_FALSE(dropZoneExists(DropZone::Kind::total, false, true));

  for (const AccountListDrag& drag : {account, group}) {
    const std::optional<AccountListDrag> back = decodeAccountListDrag(encodeAccountListDrag(drag));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->kind, drag.kind);
    EXPECT_EQ(back->id, drag.id);
  }
  for (const char* bad : {"", "account", "account:x", "row:3"}) {
    EXPECT_FALSE(decodeAccountListDrag(QByteArray(bad)).has_value()) << bad;
  }
}

}  // namespace
}  // namespace pv
