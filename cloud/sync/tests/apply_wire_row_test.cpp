// Row application over a real document: one table of (local state, incoming
// record) to (outcome, resulting rows), then hostile names, the retry of a
// parked child and the children decided from both devices' sides.
#include "cloud/sync/apply_wire_row.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <functional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cloud/sync/incoming_days.h"
#include "cloud/sync/retry_parked.h"
#include "cloud/sync/syncable_row_io.h"
#include "cloud/sync/tests/sync_document.h"
#include "cloud/sync/transaction_children.h"
#include "cloud/sync/wire_row.h"
#include "database/engine/transaction_context.h"

namespace pv {
namespace {

// 2024-03-31 10:00 UTC, a canonical day.
constexpr qint64 kDay = 1711879200;

// The outcome's text, with its resend when it asks for one.
QString describe(const ApplyOutcome& outcome) {
  QString text = outcome.toString();
  if (outcome.resend()) {
    text += QStringLiteral(" +resend");
    if (outcome.deleted()) text += QStringLiteral(" deleted");
    if (outcome.stampSecs()) text += QStringLiteral(" @") + QString::number(*outcome.stampSecs());
  }
  return text;
}

struct Incoming {
  const char* type;
  const char* uid;
  const char* row;
  qint64 stampMillis;
  bool deleted = false;
};

class ApplyWireRowTest : public testsupport::SyncDocument {
 protected:
  ApplyWireRowTest() {
    exec("INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Food', 'c1', 1), (2, 'Rent', 'c2', 1)");
    exec("INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'trip', 'g1', 1), (2, 'work', 'g2', 1)");
    exec("INSERT INTO currencies (id, code, name, uid, updated_at) VALUES (1, 'USD', 'Dollar', 'cu1', 1), "
         "(2, 'EUR', 'Euro', 'cu2', 1)");
  }

  ApplyOutcome apply(const Incoming& incoming) {
    return db->transaction<ApplyOutcome>([&](TransactionContext& tx) {
        IncomingDays days = IncomingDays::load(*db, tx);
        const ApplyContext context{*db, days, QString::fromLatin1(testsupport::kTestDocumentUid),
                                   [this](const QString& uid, qint64 stamp) { return echoMarks.contains({uid, stamp}); }};
        return applyWireRow(context, tx, incoming.deleted, QString::fromLatin1(incoming.type),
                            QString::fromLatin1(incoming.uid), parseOrderedJsonOrThrow(incoming.row),
                            incoming.stampMillis);
      }).result();
  }

  // Every row of a query: columns joined with "|", rows with ";", NULL as
  // "null".
  QString rows(const QString& sql) {
    return db->run<QString>([sql](Connection& c) {
        Statement statement = c.prepare(sql);
        QStringList lines;
        while (statement.step()) {
          QStringList fields;
          for (int i = 0; i < statement.columnCount(); ++i) {
            fields << (statement.row().isNull(i) ? QStringLiteral("null") : statement.row().text(i));
          }
          lines << fields.join(u'|');
        }
        return lines.join(u';');
      }).result();
  }

  std::set<std::pair<QString, qint64>> echoMarks;
};

struct Case {
  const char* name;
  std::vector<const char*> setup;
  Incoming incoming;
  const char* outcome;
  std::vector<std::pair<const char*, const char*>> rows;  // query, its rows
  std::vector<std::pair<const char*, qint64>> echoMarks{};
};

const char* const kCursorsHigh =
    "INSERT INTO settings (key, value) VALUES ('sync.cursor.accounts', '5000'), ('sync.cursor.transactions', '5000'), "
    "('sync.cursor.portfolios', '5000'), ('sync.cursor.exchange_rates', '5000')";
const char* const kLocalAccount =
    "INSERT INTO accounts (id, name, uid, updated_at, comment) VALUES (5, 'Savings', 'b5', 100, '')";
const char* const kLocalTransaction =
    "INSERT INTO transactions (id, account_id, date, type, amount, uid, updated_at) "
    "VALUES (10, 1, 1711879200, 0, '30', 't10', 100)";
const char* const kLocalLines =
    "INSERT INTO transaction_splits (transaction_id, category_id, amount, comment, uid, updated_at) "
    "VALUES (10, 1, '10', '', 's1', 90), (10, 2, '20', '', 's2', 90)";
const char* const kLocalTag = "INSERT INTO transaction_tags (transaction_id, tag_id, uid, updated_at) VALUES (10, 1, 'l1', 90)";
const char* const kGoneCategory =
    "INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, parked_at_secs) "
    "VALUES ('cgone', 'Category', 1000, '{}', 'tombstoneOfNothing', 1)";
const char* const kGoneAccount =
    "INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, parked_at_secs) "
    "VALUES ('agone', 'Account', 1000, '{}', 'tombstoneOfNothing', 1)";
const char* const kLocalRate =
    "INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at) "
    "VALUES (3, 1, 2, 1711879200, '0.9', 'x3', 100)";

const char* const kParked = "SELECT record_uid, reason, detail FROM sync_pending_apply ORDER BY record_uid";
const char* const kLines =
    "SELECT category_id, transfer_account_id, amount, comment, updated_at FROM transaction_splits "
    "WHERE transaction_id = 10 ORDER BY amount";
const char* const kTags = "SELECT tag_id, updated_at FROM transaction_tags WHERE transaction_id = 10 ORDER BY tag_id";
const char* const kAccount5 = "SELECT name, comment, updated_at, deleted_at FROM accounts WHERE uid = 'b5'";

// A transaction row at 200 s of 30 on account a1; `extra` is spliced in.
#define TX_ROW(extra) R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "30", "updated_at": 200, "deleted_at": null, "$refs": {"account_id": "a1"})" extra "}"
#define TX_TIE(extra) R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "30", "updated_at": 100, "deleted_at": null, "$refs": {"account_id": "a1"})" extra "}"

const std::vector<Case> kCases = {
    // Deletions.
    {"a deletion of nothing leaves a gone marker",
     {},
     {"Account", "nope", R"({"uid": "nope", "$w": 2})", 5000, true},
     "ApplyOutcome(ApplyKind.noop, NoopReason.tombstoneOfNothing)",
     {{kParked, "nope|tombstoneOfNothing|null"}}},
    {"a deletion at the local deletion's second is applied already",
     {kCursorsHigh, "INSERT INTO accounts (name, uid, updated_at, deleted_at) VALUES ('Old', 'b6', 90, 100)"},
     {"Account", "b6", R"({"uid": "b6", "$w": 2})", 100999, true},
     "ApplyOutcome(ApplyKind.noop, NoopReason.tombstoneAlreadyApplied)",
     {{"SELECT updated_at, deleted_at FROM accounts WHERE uid = 'b6'", "90|100"}}},
    {"a deletion at the second of a live row with a queued change keeps it",
     {kCursorsHigh, kLocalAccount,
      "INSERT INTO pending_changes (record_uid, record_type, updated_at) VALUES ('b5', 'Account', 100)"},
     {"Account", "b5", R"({"uid": "b5", "$w": 2})", 100000, true},
     "ApplyOutcome(ApplyKind.noop, NoopReason.tieKeptLocal)",
     {{kAccount5, "Savings||100|null"}}},
    {"a deletion one second later deletes softly",
     {kLocalAccount},
     {"Account", "b5", R"({"uid": "b5", "$w": 2})", 101000, true},
     "ApplyOutcome(ApplyKind.applied, stamp: 101)",
     {{kAccount5, "Savings||101|101"}}},
    {"an older deletion loses to the live row",
     {kLocalAccount},
     {"Account", "b5", R"({"uid": "b5", "$w": 2})", 99000, true},
     "ApplyOutcome(ApplyKind.noop, NoopReason.lwwLost) +resend @100",
     {{kAccount5, "Savings||100|null"}}},

    // Last writer wins.
    {"a row one second older loses",
     {kLocalAccount},
     {"Account", "b5", R"({"$w": 2, "name": "Other", "updated_at": 99})", 99000},
     "ApplyOutcome(ApplyKind.noop, NoopReason.lwwLost) +resend @100",
     {{kAccount5, "Savings||100|null"}}},
    {"a row older than a local deletion asks to resend the deletion",
     {"INSERT INTO accounts (name, uid, updated_at, deleted_at) VALUES ('Old', 'b6', 90, 120)"},
     {"Account", "b6", R"({"$w": 2, "name": "Other", "updated_at": 110})", 110000},
     "ApplyOutcome(ApplyKind.noop, NoopReason.lwwLost) +resend deleted @120",
     {{"SELECT name, deleted_at FROM accounts WHERE uid = 'b6'", "Old|120"}}},
    {"equal values at the same second are identical; 1999 ms is still that second",
     {kCursorsHigh, "INSERT INTO accounts (id, name, uid, updated_at) VALUES (5, 'Savings', 'b5', 1)"},
     {"Account", "b5", R"({"$w": 2, "name": "Savings", "updated_at": 1, "$refs": {"portfolio_id": "p1"}})", 1999},
     "ApplyOutcome(ApplyKind.noop, NoopReason.identical)",
     {{"SELECT name, updated_at FROM accounts WHERE uid = 'b5'", "Savings|1"}}},
    {"one differing value at the same second with nothing unpushed updates",
     {kCursorsHigh, kLocalAccount},
     {"Account", "b5", R"({"$w": 2, "name": "Renamed", "comment": "", "updated_at": 100, "$refs": {"portfolio_id": "p1"}})", 100000},
     "ApplyOutcome(ApplyKind.applied, stamp: 100)",
     {{kAccount5, "Renamed||100|null"}}},
    {"an unpushed local change wins the tie",
     {kLocalAccount},  // cursor 0: the local version is later
     {"Account", "b5", R"({"$w": 2, "name": "Renamed", "updated_at": 100})", 100000},
     "ApplyOutcome(ApplyKind.noop, NoopReason.tieKeptLocal)",
     {{kAccount5, "Savings||100|null"}}},
    {"a row the pull itself wrote has no unpushed change",
     {kLocalAccount},
     {"Account", "b5", R"({"$w": 2, "name": "Renamed", "comment": "", "updated_at": 100})", 100000},
     "ApplyOutcome(ApplyKind.applied, stamp: 100)",
     {{kAccount5, "Renamed||100|null"}},
     {{"b5", 100}}},
    {"a later row updates and keeps the sender's stamps",
     {kLocalAccount},
     {"Account", "b5", R"({"$w": 2, "name": "Renamed", "comment": "", "updated_at": 150, "deleted_at": null})", 150000},
     "ApplyOutcome(ApplyKind.applied, stamp: 150)",
     {{kAccount5, "Renamed||150|null"}}},
    {"a local value the record lacks asks for a resend",
     {"INSERT INTO accounts (id, name, uid, updated_at, comment) VALUES (5, 'Savings', 'b5', 100, 'kept')"},
     {"Account", "b5", R"({"$w": 2, "name": "Renamed", "updated_at": 150})", 150000},
     "ApplyOutcome(ApplyKind.applied, stamp: 150) +resend",
     {{kAccount5, "Renamed|kept|150|null"}}},

    // Format and names.
    {"$w 1 is an older format",
     {},
     {"Account", "b9", R"({"$w": 1, "name": "A"})", 5000},
     "ApplyOutcome(ApplyKind.parked, olderFormat)",
     {{kParked, "b9|olderFormat|w=1"}, {"SELECT count(*) FROM accounts WHERE uid = 'b9'", "0"}}},
    {"an absent $w is an older format",
     {},
     {"Account", "b9", R"({"name": "A"})", 5000},
     "ApplyOutcome(ApplyKind.parked, olderFormat)",
     {{kParked, "b9|olderFormat|w=null"}}},
    {"an upper-case name is malformed",
     {},
     {"Account", "b9", R"({"$w": 2, "name": "A", "Name": "B"})", 5000},
     "ApplyOutcome(ApplyKind.parked, malformed)",
     {{kParked, "b9|malformed|null"}, {"SELECT count(*) FROM accounts WHERE uid = 'b9'", "0"}}},
    {"a hyphen in a name is malformed",
     {},
     {"Account", "b9", R"({"$w": 2, "name": "A", "sort-order": 1})", 5000},
     "ApplyOutcome(ApplyKind.parked, malformed)",
     {{kParked, "b9|malformed|null"}}},
    {"a column this schema lacks is dropped and id is ignored",
     {},
     {"Account", "b9", R"({"$w": 2, "id": 77, "name": "A", "future_column": 3, "updated_at": 40, "$refs": {"portfolio_id": "p1"}})", 40000},
     "ApplyOutcome(ApplyKind.applied, stamp: 40)",
     {{"SELECT id <> 77, name, portfolio_id FROM accounts WHERE uid = 'b9'", "1|A|1"}, {kParked, ""}}},
    {"a reference among the plain values is ignored",
     {},
     {"Transaction", "t9", TX_ROW(R"(, "account_id": 999)"), 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200)",
     {{"SELECT account_id FROM transactions WHERE uid = 't9'", "1"}}},

    // References.
    {"a missing NOT NULL reference parks a new row",
     {},
     {"Transaction", "t9", R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "1"})", 200000},
     "ApplyOutcome(ApplyKind.parked, missingRequiredRef)",
     {{kParked, "t9|missingRequiredRef|transactions.account_id"}}},
    {"a missing NOT NULL reference leaves an existing row's column",
     {kLocalTransaction},
     {"Transaction", "t10", R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "31", "updated_at": 200})", 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200)",
     {{"SELECT account_id, amount FROM transactions WHERE uid = 't10'", "1|31"}}},
    {"a parent that has not arrived parks the row",
     {},
     {"Transaction", "t9", R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "1", "$refs": {"account_id": "nope"}})", 200000},
     "ApplyOutcome(ApplyKind.parked, missingParent)",
     {{kParked, "t9|missingParent|accounts:nope"}}},
    {"a gone optional parent is written as null with a relink",
     {kGoneCategory},
     {"Transaction", "t9", TX_ROW(R"(, "$refs": {"account_id": "a1", "category_id": "cgone"})"), 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200)",
     {{"SELECT category_id FROM transactions WHERE uid = 't9'", "null"},
      {"SELECT child_table, child_uid, fk_column, parent_uid FROM sync_pending_relink", "transactions|t9|category_id|cgone"},
      {kParked, "cgone|tombstoneOfNothing|null"}}},
    {"a gone required parent parks the row",
     {kGoneAccount},
     {"Transaction", "t9", R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "1", "$refs": {"account_id": "agone"}})", 200000},
     "ApplyOutcome(ApplyKind.parked, parentGone)",
     {{kParked, "agone|tombstoneOfNothing|null;t9|parentGone|accounts:agone"}}},
    {"a reference that is no text is malformed",
     {},
     {"Transaction", "t9", R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "1", "$refs": {"account_id": 1}})", 200000},
     "ApplyOutcome(ApplyKind.parked, malformed)",
     {{kParked, "t9|malformed|transactions.account_id"}}},
    {"a currency reference without a code is malformed",
     {},
     {"Account", "b9", R"({"$w": 2, "name": "A", "$refs": {"portfolio_id": "p1", "currency_id": {"name": "x"}}})", 5000},
     "ApplyOutcome(ApplyKind.parked, malformed)",
     {{kParked, "b9|malformed|accounts.currency_id"}}},
    {"a currency code the currencies table cannot hold is malformed",
     {},
     {"Account", "b9", R"({"$w": 2, "name": "A", "$refs": {"portfolio_id": "p1", "currency_id": {"code": "ABCDEFGHI"}}})", 5000},
     "ApplyOutcome(ApplyKind.parked, malformed)",
     {{kParked, "b9|malformed|accounts.currency_id"}, {"SELECT count(*) FROM currencies", "2"}}},
    {"a currency reference finds its code",
     {},
     {"Account", "b9", R"({"$w": 2, "name": "A", "$refs": {"portfolio_id": "p1", "currency_id": {"code": "EUR"}}})", 5000},
     "ApplyOutcome(ApplyKind.applied, stamp: 5)",
     {{"SELECT currency_id FROM accounts WHERE uid = 'b9'", "2"}}},
    {"a currency of an unknown code is created",
     {},
     {"Account", "b9", R"({"$w": 2, "name": "A", "$refs": {"portfolio_id": "p1", "currency_id": {"code": "XQZ"}}})", 5000},
     "ApplyOutcome(ApplyKind.applied, stamp: 5)",
     {{"SELECT c.code, c.name, c.symbol, c.decimal_places, length(c.uid) FROM accounts a "
       "JOIN currencies c ON c.id = a.currency_id WHERE a.uid = 'b9'",
       "XQZ|XQZ||2|32"}}},
    {"a constraint failure parks the record and leaves nothing, the new currency neither",
     {},
     {"Account", "b9", R"({"$w": 2, "name": null, "$refs": {"portfolio_id": "p1", "currency_id": {"code": "XQZ"}}})", 5000},
     "ApplyOutcome(ApplyKind.parked, constraint)",
     {{kParked, "b9|constraint|NOT NULL constraint failed: accounts.name"},
      {"SELECT count(*) FROM accounts WHERE uid = 'b9'", "0"},
      {"SELECT count(*) FROM currencies", "2"}}},
    {"a parent that arrives relinks its waiting children",
     {"INSERT INTO transactions (account_id, date, type, amount, uid, updated_at) VALUES (1, 1711879200, 0, '1', 't7', 1)",
      "INSERT INTO sync_pending_relink (child_table, child_uid, fk_column, parent_uid) "
      "VALUES ('transactions', 't7', 'category_id', 'c9')"},
     {"Category", "c9", R"({"$w": 2, "name": "Late", "updated_at": 10})", 10000},
     "ApplyOutcome(ApplyKind.applied, stamp: 10)",
     {{"SELECT c.uid FROM transactions t JOIN categories c ON c.id = t.category_id WHERE t.uid = 't7'", "c9"},
      {"SELECT count(*) FROM sync_pending_relink", "0"}}},

    // Parked copies.
    {"an apply clears the parked copies that are not newer",
     {"INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, parked_at_secs) "
      "VALUES ('b9', 'Account', 4000, '{}', 'constraint', 4)"},
     {"Account", "b9", R"({"$w": 2, "name": "A", "$refs": {"portfolio_id": "p1"}})", 5000},
     "ApplyOutcome(ApplyKind.applied, stamp: 5)",
     {{kParked, ""}}},
    {"a newer parked copy stays",
     {"INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, parked_at_secs) "
      "VALUES ('b9', 'Account', 6000, '{}', 'constraint', 6)"},
     {"Account", "b9", R"({"$w": 2, "name": "A", "$refs": {"portfolio_id": "p1"}})", 5000},
     "ApplyOutcome(ApplyKind.applied, stamp: 5)",
     {{kParked, "b9|constraint|null"}}},

    // Types.
    {"an unknown type is parked",
     {},
     {"Gadget", "z1", R"({"$w": 2})", 5000},
     "ApplyOutcome(ApplyKind.parked, unknownType)",
     {{kParked, "z1|unknownType|Gadget"}}},
    {"a deletion of an unknown type is parked as a deletion",
     {},
     {"Gadget", "z1", R"({"uid": "z1", "$w": 2})", 5000, true},
     "ApplyOutcome(ApplyKind.parked, unknownType)",
     {{"SELECT row_json FROM sync_pending_apply", R"({"uid":"z1","$w":2,"$deleted":true})"}}},
    {"a fixed-uid record as a deletion is ignored",
     {},
     {"BaseCurrency", "d4ebf478d00bdeb1b7c349b8e680de8f", R"({"$w": 2})", 5000, true},
     "ApplyOutcome(ApplyKind.noop, NoopReason.fixedRecordIgnored)",
     {{kParked, ""}}},
    {"a malformed fixed-uid record is parked naming its member",
     {},
     {"DocumentUidKey", "fa5b9a4497c2219b7c7a7c9fb38d5ed0", R"({"$w": 2, "k": 5})", 5000},
     "ApplyOutcome(ApplyKind.parked, malformed)",
     {{kParked, "fa5b9a4497c2219b7c7a7c9fb38d5ed0|malformed|k"}}},

    // The main portfolio.
    {"the main portfolio takes over row 1 when it has no uid",
     {"UPDATE portfolios SET uid = NULL WHERE id = 1"},
     {"Portfolio", "pm", R"({"$w": 2, "name": "Shared", "updated_at": 20, "$wellKnown": "portfolio.main"})", 20000},
     "ApplyOutcome(ApplyKind.applied, stamp: 20)",
     {{"SELECT id, uid, name, updated_at FROM portfolios", "1|pm|Shared|20"}}},
    {"the main portfolio is inserted when row 1 has a uid",
     {},
     {"Portfolio", "pm", R"({"$w": 2, "name": "Shared", "updated_at": 20, "$wellKnown": "portfolio.main"})", 20000},
     "ApplyOutcome(ApplyKind.applied, stamp: 20)",
     {{"SELECT uid, name FROM portfolios ORDER BY id", "p1|Main;pm|Shared"}}},

    // The typed mark of exchange rates.
    {"an applied rate carries its typed mark",
     {kLocalRate},
     {"ExchangeRate", "x3", R"({"$w": 2, "date": 1711879200, "rate": "0.9", "updated_at": 200, "$typed": true, "$refs": {"from_currency_id": {"code": "USD"}, "to_currency_id": {"code": "EUR"}}})", 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200)",
     {{"SELECT value FROM settings WHERE key = 'fx.manualRateKeys'", R"(["1:2:2024-03-31"])"}}},
    {"a deleted rate loses its typed mark",
     {kLocalRate, R"(INSERT INTO settings (key, value) VALUES ('fx.manualRateKeys', '["1:2:2024-03-31"]'))"},
     {"ExchangeRate", "x3", R"({"uid": "x3", "$w": 2})", 200000, true},
     "ApplyOutcome(ApplyKind.applied, stamp: 200)",
     {{"SELECT count(*) FROM settings WHERE key = 'fx.manualRateKeys'", "0"}}},
    {"a rate without $typed leaves the mark",
     {kLocalRate, R"(INSERT INTO settings (key, value) VALUES ('fx.manualRateKeys', '["1:2:2024-03-31"]'))"},
     {"ExchangeRate", "x3", R"({"$w": 2, "date": 1711879200, "rate": "0.8", "updated_at": 200})", 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200)",
     {{"SELECT value FROM settings WHERE key = 'fx.manualRateKeys'", R"(["1:2:2024-03-31"])"},
      {"SELECT rate FROM exchange_rates WHERE uid = 'x3'", "0.8"}}},

    // Natural keys.
    {"a new reconciliation of a local one's key takes it over",
     {"INSERT INTO reconciliations (account_id, date, ending_balance, uid, updated_at) "
      "VALUES (1, 1711879200, '100.50', 'r-old', 50)"},
     {"Reconciliation", "0123456789abcdef0123456789abcd01",
      R"({"$w": 2, "date": 1711879200, "ending_balance": "100.5", "updated_at": 60, "$refs": {"account_id": "a1"}})", 60000},
     "ApplyOutcome(ApplyKind.applied, stamp: 60)",
     {{"SELECT uid, ending_balance, updated_at FROM reconciliations", "0123456789abcdef0123456789abcd01|100.5|60"}}},

    // Children of transactions.
    {"$children that do not parse are malformed",
     {},
     {"Transaction", "t9", TX_ROW(R"(, "$children": {"s": [{"a": 5}]})"), 200000},
     "ApplyOutcome(ApplyKind.parked, malformed)",
     {{kParked, "t9|malformed|$children"}}},
    {"a new transaction is written with its lines and tags",
     {},
     {"Transaction", "t9", TX_ROW(R"(, "$children": {"s": [{"a": "10", "k": "c1", "u": 150}, {"a": "20", "x": "a1", "c": "rent"}], "t": ["g2"]})"), 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200)",
     {{"SELECT s.category_id, s.transfer_account_id, s.amount, s.comment, s.updated_at FROM transaction_splits s "
       "JOIN transactions t ON t.id = s.transaction_id WHERE t.uid = 't9' ORDER BY s.amount",
       "1|null|10||150;null|1|20|rent|200"},
      {"SELECT l.tag_id, l.updated_at FROM transaction_tags l JOIN transactions t ON t.id = l.transaction_id "
       "WHERE t.uid = 't9'",
       "2|200"}}},
    {"a line whose category is gone is written without one",
     {kGoneCategory},
     {"Transaction", "t9", TX_ROW(R"(, "$children": {"s": [{"a": "30", "k": "cgone"}]})"), 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200)",
     {{"SELECT s.category_id, s.amount FROM transaction_splits s JOIN transactions t ON t.id = s.transaction_id "
       "WHERE t.uid = 't9'",
       "null|30"}}},
    {"a line whose category has not arrived parks the transaction, which leaves nothing",
     {},
     {"Transaction", "t9", TX_ROW(R"(, "$children": {"s": [{"a": "30", "k": "clate"}]})"), 200000},
     "ApplyOutcome(ApplyKind.parked, missingParent)",
     {{kParked, "t9|missingParent|categories:clate"}, {"SELECT count(*) FROM transactions WHERE uid = 't9'", "0"}}},
    {"local tags the record lacks ask for a resend when the row fits",
     {kLocalTransaction, kLocalTag},
     {"Transaction", "t10", TX_ROW(R"(, "uid": "t10", "$children": {"s": [{"a": "30", "k": "c1"}]})"), 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200) +resend",
     {{kLines, "1|null|30||200"}, {kTags, "1|90"}}},
    {"local lines that no longer add up are not sent back",
     {kLocalTransaction, kLocalLines},
     {"Transaction", "t10", R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "31", "updated_at": 200, "$refs": {"account_id": "a1"}})", 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200)",
     {{kLines, "1|null|10||90;2|null|20||90"}}},
    {"local lines that add up are sent back",
     {kLocalTransaction, kLocalLines},
     {"Transaction", "t10", R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "30", "comment": "new", "updated_at": 200, "$refs": {"account_id": "a1"}})", 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200) +resend",
     {{"SELECT comment FROM transactions WHERE uid = 't10'", "new"}}},
    {"an empty list of lines deletes every local split",
     {kLocalTransaction, kLocalLines},
     {"Transaction", "t10", TX_ROW(R"(, "$children": {"s": []})"), 200000},
     "ApplyOutcome(ApplyKind.applied, stamp: 200)",
     {{kLines, ""}}},
    {"at a tie, lines in another order with trailing zeros are the same",
     {kCursorsHigh, kLocalTransaction, kLocalLines},
     {"Transaction", "t10", TX_TIE(R"(, "comment": "", "$children": {"s": [{"a": "20.00", "k": "c2"}, {"a": "10", "k": "c1"}]})"), 100000},
     "ApplyOutcome(ApplyKind.noop, NoopReason.identical)",
     {{kLines, "1|null|10||90;2|null|20||90"}}},
    {"at a tie, lines that add up beat lines that do not",
     {kCursorsHigh, kLocalTransaction,
      "INSERT INTO transaction_splits (transaction_id, amount, uid, updated_at) VALUES (10, '7', 's1', 900)"},
     {"Transaction", "t10", TX_TIE(R"(, "$children": {"s": [{"a": "30", "k": "c1", "u": 10}]})"), 100000},
     "ApplyOutcome(ApplyKind.applied, stamp: 100)",
     {{kLines, "1|null|30||10"}}},
    {"at a tie, an empty incoming tag list loses to local tags",
     {kCursorsHigh, kLocalTransaction, kLocalTag},
     {"Transaction", "t10", TX_TIE(R"(, "$children": {"t": []})"), 100000},
     "ApplyOutcome(ApplyKind.noop, NoopReason.tieKeptLocal) +resend",
     {{kTags, "1|90"}}},
    {"at a tie, local lines and incoming tags both win and the row is sent back",
     {kCursorsHigh, kLocalTransaction, kLocalLines, kLocalTag},
     {"Transaction", "t10", TX_TIE(R"(, "$children": {"s": [{"a": "30"}], "t": ["g2"]})"), 100000},
     "ApplyOutcome(ApplyKind.applied, stamp: 100) +resend",
     {{kLines, "1|null|10||90;2|null|20||90"}, {kTags, "2|100"}}},
    {"at a tie, incoming tags absent keep the local tags",
     {kCursorsHigh, kLocalTransaction, kLocalTag},
     {"Transaction", "t10", TX_TIE(R"(, "comment": "", "$children": {"s": []})"), 100000},
     "ApplyOutcome(ApplyKind.noop, NoopReason.identical)",
     {{kTags, "1|90"}}},
};

class ApplyWireRowCases : public ApplyWireRowTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ApplyWireRowCases, GivesTheOutcomeAndTheRows) {
  const Case& c = GetParam();
  for (const char* sql : c.setup) exec(QString::fromUtf8(sql));
  for (const auto& [uid, stamp] : c.echoMarks) echoMarks.insert({QString::fromLatin1(uid), stamp});
  EXPECT_EQ(describe(apply(c.incoming)).toStdString(), c.outcome);
  for (const auto& [query, expected] : c.rows) EXPECT_EQ(rows(QString::fromUtf8(query)).toStdString(), expected) << query;
}

INSTANTIATE_TEST_SUITE_P(Table, ApplyWireRowCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char* c = param.param.name; *c != '\0'; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return std::to_string(param.index) + "_" + name;
                         });

// Names from the wire never change the schema or another table: a value or a
// record type that is no safe identifier parks, a reference under a hostile
// name is never read, and the rows elsewhere stay as they were.
TEST_F(ApplyWireRowTest, HostileNamesLeaveTheSchemaAndOtherTablesAlone) {
  exec(kLocalTransaction);
  const QString schemaQuery = QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  const QString schema = rows(schemaQuery);
  const QString others = rows(QStringLiteral("SELECT * FROM transactions")) + rows(QStringLiteral("SELECT * FROM accounts"));
  const std::vector<Incoming> hostile = {
      {"Account", "h1", R"({"$w": 2, "name\"; DROP TABLE transactions; --": "x"})", 5000},
      {"Account", "h2", R"({"$w": 2, "name = 'x' WHERE 1; --": "x"})", 5000},
      {"Account", "h3", R"({"$w": 2, "name": "x", "\"name\"": "y"})", 5000},
      {"Account", "h4", R"({"$w": 2, "name": "x', 'y'); DROP TABLE accounts; --", "$refs": {"portfolio_id": "p1"}})", 5000},
      {"Account", "h5", R"({"$w": 2, "name": "x", "$refs": {"portfolio_id": "p1", "currency_id\"; DROP TABLE currencies; --": "y"}})", 5000},
      {"accounts; DROP TABLE accounts", "h6", R"({"$w": 2, "name": "x"})", 5000},
      {"Account", "h7", R"({"$w": 2, "naMe": "x"})", 5000},
      {"Account", "h8", R"({"$w": 2, "n\u0430me": "x"})", 5000},
  };
  for (const Incoming& incoming : hostile) (void)apply(incoming);
  EXPECT_EQ(rows(schemaQuery), schema);
  EXPECT_EQ(rows(QStringLiteral("SELECT * FROM transactions")) + rows(QStringLiteral("SELECT * FROM accounts WHERE uid NOT LIKE 'h%'")),
            others);
  EXPECT_EQ(rows(QStringLiteral("SELECT uid, name FROM accounts WHERE uid LIKE 'h%' ORDER BY uid")),
            "h4|x', 'y'); DROP TABLE accounts; --;h5|x");
  EXPECT_EQ(rows(QStringLiteral("SELECT record_uid, reason FROM sync_pending_apply ORDER BY record_uid")),
            "h1|malformed;h2|malformed;h3|malformed;h6|unknownType;h7|malformed;h8|malformed");
}

// A child parked for its parent is applied by the retry once the parent has
// arrived, through the same operation.
TEST_F(ApplyWireRowTest, TheRetryAppliesAParkedChildAfterItsParent) {
  const RetryResult result = db->transaction<RetryResult>([&](TransactionContext& tx) {
      IncomingDays days = IncomingDays::load(*db, tx);
      const ApplyContext context{*db, days, QString::fromLatin1(testsupport::kTestDocumentUid), {}};
      const auto incoming = [&](const char* type, const char* uid, const char* row, qint64 stamp) {
        return applyWireRow(context, tx, false, QString::fromLatin1(type), QString::fromLatin1(uid),
                            parseOrderedJsonOrThrow(row), stamp);
      };
      EXPECT_EQ(incoming("Transaction", "t9", R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "1", "$refs": {"account_id": "a2"}})", 1500).kind(),
                ApplyKind::parked);
      EXPECT_EQ(incoming("Account", "a2", R"({"$w": 2, "name": "Late", "updated_at": 3, "$refs": {"portfolio_id": "p1"}})", 3000).kind(),
                ApplyKind::applied);
      return retryParkedApplies(*db, tx, parkedApplyOperation(context));
    }).result();
  ASSERT_EQ(result.applied.size(), 1U);
  EXPECT_EQ(result.applied.front().recordUid, "t9");
  EXPECT_EQ(rows(QStringLiteral("SELECT a.uid FROM transactions t JOIN accounts a ON a.id = t.account_id WHERE t.uid = 't9'")),
            "a2");
  EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM sync_pending_apply")), "0");
}

// A parked deletion comes back from the retry as a deletion once its type
// and row are known here.
TEST_F(ApplyWireRowTest, TheRetryAppliesAParkedDeletionAsADeletion) {
  exec(kLocalAccount);
  exec("INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, parked_at_secs) "
       "VALUES ('b5', 'Account', 150000, '{\"uid\":\"b5\",\"$w\":2,\"$deleted\":true}', 'unknownType', 150)");
  const RetryResult result = db->transaction<RetryResult>([&](TransactionContext& tx) {
      IncomingDays days = IncomingDays::load(*db, tx);
      const ApplyContext context{*db, days, QString::fromLatin1(testsupport::kTestDocumentUid), {}};
      return retryParkedApplies(*db, tx, parkedApplyOperation(context));
    }).result();
  ASSERT_EQ(result.applied.size(), 1U);
  EXPECT_EQ(rows(QString::fromLatin1(kAccount5)), "Savings||150|150");
  EXPECT_EQ(rows(QString::fromLatin1(kParked)), "");
}

// The savepoint of one record's write: whatever fails, nothing of the body
// stays; a constraint failure comes back as its text, any other error is
// thrown on, and a body that declines is rolled back too.
TEST_F(ApplyWireRowTest, TheGuardedWriteLeavesNothingOfAFailedBody) {
  const auto guardedInsert = [this](std::function<void(Connection&)> after, bool keep) {
    return db->transaction<std::optional<QString>>([&](TransactionContext& tx) {
        Connection& c = tx.connection();
        return guarded(c, [&] {
          c.execute("INSERT INTO tags (name, uid) VALUES ('inside', 'gx')");
          after(c);
          return keep;
        });
      }).result();
  };
  const auto insideCount = [this] { return rows(QStringLiteral("SELECT count(*) FROM tags WHERE uid = 'gx'")); };

  EXPECT_EQ(guardedInsert([](Connection& c) { c.execute("INSERT INTO tags (name, uid) VALUES (NULL, 'gy')"); }, true),
            QStringLiteral("NOT NULL constraint failed: tags.name"));
  EXPECT_EQ(insideCount(), "0");
  EXPECT_THROW((void)guardedInsert([](Connection&) { throw std::runtime_error("disk on fire"); }, true),
               std::runtime_error);
  EXPECT_EQ(insideCount(), "0");
  EXPECT_EQ(guardedInsert([](Connection&) {}, false), std::nullopt);
  EXPECT_EQ(insideCount(), "0");
  EXPECT_EQ(guardedInsert([](Connection&) {}, true), std::nullopt);
  EXPECT_EQ(insideCount(), "1");
}

// The canonical children of a transaction as stored.
struct Pair {
  const char* name;
  const char* first;   // $children of one device
  const char* second;  // $children of the other
};

const std::vector<Pair> kPairs = {
    {"lines of the same newest stamp", R"({"s": [{"a": "30", "k": "c1", "u": 5}]})", R"({"s": [{"a": "30", "k": "c2", "u": 5}]})"},
    {"a newer line", R"({"s": [{"a": "30", "k": "c1", "u": 5}]})", R"({"s": [{"a": "30", "k": "c2", "u": 105}]})"},
    {"consistent against not", R"({"s": [{"a": "30", "k": "c1", "u": 5}]})", R"({"s": [{"a": "12", "k": "c2", "u": 900}]})"},
    {"neither consistent", R"({"s": [{"a": "3", "u": 5}]})", R"({"s": [{"a": "4", "u": 5}]})"},
    {"tags", R"({"t": ["g1"]})", R"({"t": ["g2"]})"},
    {"tags against none", R"({"t": ["g1", "g2"]})", R"({"t": []})"},
    {"lines against tags", R"({"s": [{"a": "30", "k": "c1", "u": 5}], "t": ["g2"]})", R"({"s": [{"a": "10", "u": 5}, {"a": "20", "u": 5}], "t": ["g1"]})"},

};

// Each pair decided from both devices' sides, each holding its own side and
// receiving the other at the same second, ends with the same children on
// both.
TEST_F(ApplyWireRowTest, ChildrenAtATieEndTheSameFromBothSides) {
  exec(kCursorsHigh);
  const auto rowWith = [](const char* children) {
    return std::string(R"({"$w": 2, "date": 1711879200, "type": 0, "amount": "30", "updated_at": 100, )"
                       R"("$refs": {"account_id": "a1"}, "$children": )") +
           children + "}";
  };
  int next = 100;
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(pair.name);

    // Device A holds `first` and receives `second`; device B the reverse.
    std::vector<QString> uids;
    for (const char* side : {pair.first, pair.second}) {
      const QString uid = QStringLiteral("tx%1").arg(next++);
      uids.push_back(uid);
      const std::string row = rowWith(side);
      const std::string other = rowWith(side == pair.first ? pair.second : pair.first);
      ASSERT_EQ(apply({"Transaction", qPrintable(uid), row.c_str(), 100000}).kind(), ApplyKind::applied);
      (void)apply({"Transaction", qPrintable(uid), other.c_str(), 100000});
    }
    const auto canonical = [&](const QString& uid) {
      return db->transaction<QString>([&](TransactionContext& tx) {
          const qint64 id = *localIdOfUid(tx.connection(), QStringLiteral("transactions"), uid);
          const WireChildren children = readLocalChildren(tx, id, false);
          return canonicalLines(*children.s) + u'/' + canonicalTags(*children.t);
        }).result();
    };
    EXPECT_EQ(canonical(uids[0]), canonical(uids[1]));
  }
}

}  // namespace
}  // namespace pv
