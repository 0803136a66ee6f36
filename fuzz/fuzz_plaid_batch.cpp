// The content of an opened bank-feed batch, as the bytes the envelope
// holds: read as a JSON object, its "txns" mapped one by one, its
// "removed" and "modifiedIds" kept where they are non-empty texts.
// Checked against the content itself:
//   - anything but a JSON object is PlaidOpenException (cannotOpen "json");
//   - the listing fails with PlaidAnswerError exactly when an entry with a
//     usable "transaction_id" has one of "name", "merchant_name", "date",
//     "account_id" or "check_number" of another kind than text or null;
//   - otherwise every entry is a transaction or counted unusable, each
//     transaction keeps its entry's id as its own and its statement id, has
//     a valid day and no empty pending id, and its amount is the entry's
//     with the sign turned (a number or a decimal text; else zero);
//   - the withdrawn and modified ids are exactly the lists' non-empty texts.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>
#include <string>

#include "core/json_text.h"
#include "fuzz/fuzz_support.h"
#include "import/feeds/aggregator/plaid_envelope.h"
#include "import/feeds/aggregator/plaid_inbox_source.h"

namespace {

using pv::fuzz::check;

constexpr const char* kTextMembers[] = {"name", "merchant_name", "date", "account_id", "check_number"};

bool hasUsableId(const pv::OrderedJson& entry) {
  const auto id = entry.find("transaction_id");
  return id != entry.end() && id->is_string() && !id->get<std::string>().empty();
}

bool mistyped(const pv::OrderedJson& entry) {
  if (!entry.is_object() || !hasUsableId(entry)) return false;
  for (const char* name : kTextMembers) {
    const auto member = entry.find(name);
    if (member != entry.end() && !member->is_null() && !member->is_string()) return true;
  }
  return false;
}

QStringList textsOf(const pv::OrderedJson& content, const char* name) {
  QStringList texts;
  const auto list = content.find(name);
  if (list == content.end() || !list->is_array()) return texts;
  for (const pv::OrderedJson& each : *list) {
    if (each.is_string() && !each.get<std::string>().empty()) texts.append(QString::fromStdString(each.get<std::string>()));
  }
  return texts;
}

void readContent(const QByteArray& bytes, const QString& shown) {
  pv::OrderedJson content;
  try {
    content = pv::plaidContentObject(bytes);
  } catch (const pv::PlaidOpenException& failure) {
    check(failure.reason() == pv::PlaidOpenFailure::cannotOpen && failure.detail() == QStringLiteral("json"),
          "content refused for another reason", shown);
    return;
  }
  check(content.is_object(), "content that is not an object", shown);
  const auto txns = content.find("txns");
  const bool listed = txns != content.end() && txns->is_array();
  bool anyMistyped = false;
  if (listed) {
    for (const pv::OrderedJson& entry : *txns) anyMistyped = anyMistyped || mistyped(entry);
  }
  pv::PlaidInboxBatch batch;
  try {
    pv::readPlaidBatchContent(content, batch);
  } catch (const pv::PlaidAnswerError&) {
    check(anyMistyped, "a listing failed without a mistyped member", shown);
    return;
  }
  check(!anyMistyped, "a mistyped member that did not fail the listing", shown);
  const qsizetype entries = listed ? static_cast<qsizetype>(txns->size()) : 0;
  check(batch.txns.size() + batch.unusable == entries, "entries lost or invented", shown);
  if (listed) {
    qsizetype next = 0;
    for (const pv::OrderedJson& entry : *txns) {
      if (!entry.is_object() || !hasUsableId(entry)) continue;
      const pv::PlaidTxn& txn = batch.txns.at(next++);
      check(txn.transactionId == QString::fromStdString(entry["transaction_id"].get<std::string>()) &&
                txn.info.fitId == txn.transactionId,
            "a transaction under another id", shown);
      check(txn.info.date.isValid(), "a transaction without a day", shown);
      check(!txn.pendingTransactionId || !txn.pendingTransactionId->isEmpty(), "an empty pending id", shown);
      check(!txn.info.isTransfer && txn.info.category.isEmpty() && txn.info.status.isEmpty() && txn.info.splits.isEmpty(),
            "a transaction with a category, status, split or transfer", shown);
      const auto amount = entry.find("amount");
      if (amount != entry.end() && amount->is_string()) {
        const std::optional<pv::Decimal> given =
            pv::Decimal::parse(QString::fromStdString(amount->get<std::string>()).trimmed());
        check(txn.info.amount == (given ? -*given : pv::Decimal()), "an amount that is not the text's, turned", shown);
      } else if (amount == entry.end() || !amount->is_number()) {
        check(txn.info.amount == pv::Decimal(), "an amount without a number", shown);
      }
    }
    check(next == batch.txns.size(), "more transactions than usable entries", shown);
  }
  check(batch.removed == textsOf(content, "removed"), "other withdrawn ids", shown);
  const QStringList modified = textsOf(content, "modifiedIds");
  check(batch.modifiedIds == std::set<QString>(modified.cbegin(), modified.cend()), "other modified ids", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] { readContent(bytes, shown); });
  return 0;
}
