// What the bank aggregator's cloud side answers: byte 0 picks the reader,
// the rest is its text.
//   0: a "PlaidCreateLinkToken" answer: a PlaidLinkResult whose two texts
//      are the body's, or PlaidAnswerError; the error text and code readers
//      never throw and give the body's "error" and "code" texts or none.
//   1: an item document on the store's wire (its accounts sealed to a key
//      this device does not hold): listed, never failing, with a status.
//   2: a batch document on the store's wire: a batch or PlaidAnswerError;
//      one that does not open is legacy exactly without a format, and has
//      no contents.
//   3: a link session document: one status, never failing.
//   4: one aggregator transaction as JSON: none, a transaction with an id,
//      or PlaidAnswerError.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

#include "cloud/store/firestore_values.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"
#include "import/feeds/aggregator/plaid_inbox_source.h"
#include "import/feeds/aggregator/plaid_link_service.h"
#include "import/feeds/aggregator/plaid_session_status.h"
#include "import/feeds/aggregator/plaid_transaction.h"

namespace {

using pv::fuzz::check;

std::optional<pv::FirestoreFields> wireFields(std::string_view text) {
  const pv::OrderedJson json = pv::parseOrderedJson(text);
  if (json.is_discarded()) return std::nullopt;
  return pv::decodeFields(json);
}

void readAnswer(const QByteArray& body, const QString& shown) {
  const nlohmann::json parsed = pv::parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  const auto textOf = [&parsed](const char* name) -> std::optional<QString> {
    if (!parsed.is_object() || !parsed.contains(name) || !parsed[name].is_string()) return std::nullopt;
    return QString::fromStdString(parsed[name].get<std::string>());
  };
  check(pv::plaidErrorMessage(body) == textOf("error"), "another error text", shown);
  check(pv::plaidErrorCode(body) == textOf("code"), "another error code", shown);
  try {
    const pv::PlaidLinkResult result = pv::readPlaidLinkTokenAnswer(body);
    check(textOf("linkToken") == result.linkToken && textOf("hostedLinkUrl") == result.hostedLinkUrl,
          "a result that is not the body's texts", shown);
  } catch (const pv::PlaidAnswerError&) {
  }
}

void readItem(const pv::FirestoreFields& fields, const QString& shown) {
  const pv::PlaidInboxOpenContext keyless{QStringLiteral("u1"), nullptr, nullptr};
  const pv::PlaidInboxItem item = pv::plaidInboxItemOf(QStringLiteral("u1"), QStringLiteral("item-1"), fields, keyless);
  check(!item.status.isEmpty(), "an item without a status", shown);
  check(item.accounts.isEmpty(), "accounts opened without a key", shown);
}

void readBatch(const pv::FirestoreFields& fields, const QString& shown) {
  const pv::PlaidInboxOpenContext keyless{QStringLiteral("u1"), nullptr, nullptr};
  try {
    const pv::PlaidInboxBatch batch =
        pv::plaidInboxBatchOf(QStringLiteral("u1"), QStringLiteral("item-1"), QStringLiteral("b1"), fields, keyless);
    check(batch.state != pv::PlaidBatchState::opened, "a batch opened without a key", shown);
    const pv::FirestoreValue* format = fields.find(QStringLiteral("format"));
    check((batch.state == pv::PlaidBatchState::legacy) == (format == nullptr || format->isAbsent()),
          "legacy is not the same as having no format", shown);
    check(batch.txns.isEmpty() && batch.removed.isEmpty() && batch.modifiedIds.empty() && batch.unusable == 0,
          "contents of a batch that did not open", shown);
  } catch (const pv::PlaidAnswerError&) {
  }
}

void readTransaction(std::string_view text, const QString& shown) {
  const pv::OrderedJson json = pv::parseOrderedJson(text);
  if (json.is_discarded()) return;
  try {
    const std::optional<pv::PlaidTxn> txn = pv::mapPlaidTransaction(json);
    if (!txn) return;
    check(!txn->transactionId.isEmpty() && txn->info.fitId == txn->transactionId, "a transaction without its id", shown);
    check(!txn->pendingTransactionId || !txn->pendingTransactionId->isEmpty(), "an empty pending id", shown);
    check(txn->info.date.isValid(), "a transaction without a day", shown);
  } catch (const pv::PlaidAnswerError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  const std::string_view text(bytes.constData() + 1, size - 1);
  pv::fuzz::guarded([&] {
    switch (data[0] % 5) {
      case 0: readAnswer(bytes.mid(1), shown); break;
      case 1:
        if (const auto fields = wireFields(text)) readItem(*fields, shown);
        break;
      case 2:
        if (const auto fields = wireFields(text)) readBatch(*fields, shown);
        break;
      case 3:
        if (const auto fields = wireFields(text)) (void)pv::plaidSessionStatusOf(*fields);
        break;
      default: readTransaction(text, shown); break;
    }
  });
  return 0;
}
