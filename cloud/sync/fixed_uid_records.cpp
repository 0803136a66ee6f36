#include "cloud/sync/fixed_uid_records.h"

#include <nlohmann/json.hpp>

#include "cloud/keys/codec/document_uid_key_record.h"
#include "core/natural_key_uid.h"
#include "database/access/money/base_currency_choice.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/stamps/document_uid_key_store.h"
#include "database/tables/currencies_table.h"

namespace pv {
namespace {

const DocumentUidKeyRecord kDocumentUidKeyRecord;
const BaseCurrencyRecord kBaseCurrencyRecord;

qint64 wholeSeconds(qint64 stampMillis) { return stampMillis / 1000; }

std::optional<QString> textMember(const OrderedJson& row, const char* name) {
  const auto found = row.find(name);
  if (found == row.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get_ref<const std::string&>());
}

}  // namespace

FixedUidRecord::~FixedUidRecord() = default;

QString DocumentUidKeyRecord::recordType() const { return QString::fromLatin1(kDocumentUidKeyRecordType); }

QString DocumentUidKeyRecord::recordUid() const { return QString::fromLatin1(kDocumentUidKeyRecordUid); }

std::optional<OrderedJson> DocumentUidKeyRecord::readRow(AppDatabase& db, TransactionContext& tx) const {
  const std::optional<DocumentUidKeyBytes> key = DocumentUidKeyStore(db).readDocumentUidKey(tx);
  if (!key) return std::nullopt;
  return documentUidKeyRow(key->bytes());
}

ApplyOutcome DocumentUidKeyRecord::apply(AppDatabase& db, TransactionContext& tx, const QString& documentUid,
                                         const OrderedJson& row, qint64 stampMillis) const {
  std::optional<QByteArray> parsed = parseDocumentUidKeyRow(row);
  if (!parsed) throw FixedRecordMalformed("k");
  const DocumentUidKeyBytes incoming(std::move(*parsed));
  const DocumentUidKeyStore store(db);
  const std::optional<DocumentUidKeyState> held = store.readDocumentUidKeyState(tx, documentUid);
  if (held) {
    const int order = compareDocumentUidKeys(incoming.bytes(), held->key.bytes());
    if (order == 0) {
      store.setDocumentUidKeyConfirmed(tx, true, documentUid);
      return ApplyOutcome::noop(NoopReason::identical);
    }
    if (order > 0) {
      // Ours sorts first: the other device takes it once it reads it again.
      store.setDocumentUidKeyConfirmed(tx, false, documentUid);
      return ApplyOutcome::noop(NoopReason::tieKeptLocal).withResend();
    }
  }
  store.saveDocumentUidKey(tx, true, documentUid, incoming.bytes());
  return ApplyOutcome::applied(wholeSeconds(stampMillis));
}

QString BaseCurrencyRecord::recordType() const { return QString::fromLatin1(kBaseCurrencyRecordType); }

QString BaseCurrencyRecord::recordUid() const { return QString::fromLatin1(kBaseCurrencyRecordUid); }

std::optional<OrderedJson> BaseCurrencyRecord::readRow(AppDatabase& db, TransactionContext& tx) const {
  if (!explicitBaseCurrencyStamp(db, tx)) return std::nullopt;
  const std::optional<Currency> currency = baseCurrencyRow(db, tx);
  if (!currency) return std::nullopt;
  OrderedJson row = OrderedJson::object();
  row["$w"] = 2;
  row["code"] = currency->code.toStdString();
  row["name"] = currency->name.toStdString();
  row["symbol"] = currency->symbol.toStdString();
  row["decimals"] = currency->decimalPlaces;
  return row;
}

BaseCurrencyChoiceRow checkBaseCurrencyRow(const OrderedJson& row) {
  if (!row.is_object()) throw FixedRecordMalformed("code");
  BaseCurrencyChoiceRow checked;
  const std::optional<QString> code = textMember(row, "code");
  if (!code || code->isEmpty() || code->size() > 8) throw FixedRecordMalformed("code");
  checked.code = *code;
  const std::optional<QString> name = textMember(row, "name");
  if (!name) throw FixedRecordMalformed("name");
  checked.name = *name;
  if (const auto symbol = row.find("symbol"); symbol != row.end() && !symbol->is_null()) {
    if (!symbol->is_string()) throw FixedRecordMalformed("name");
    checked.symbol = QString::fromStdString(symbol->get_ref<const std::string&>());
  }
  const auto decimals = row.find("decimals");
  if (decimals == row.end() || !decimals->is_number_integer()) throw FixedRecordMalformed("decimals");
  // Unsigned and signed integers alike; a huge unsigned one is out of range.
  if (decimals->is_number_unsigned() ? decimals->get<std::uint64_t>() > 4
                                     : (decimals->get<std::int64_t>() < 0 || decimals->get<std::int64_t>() > 4)) {
    throw FixedRecordMalformed("decimals");
  }
  checked.decimals = static_cast<int>(decimals->get<std::int64_t>());
  return checked;
}

ApplyOutcome BaseCurrencyRecord::apply(AppDatabase& db, TransactionContext& tx, const QString& /*documentUid*/,
                                       const OrderedJson& row, qint64 stampMillis) const {
  const BaseCurrencyChoiceRow incoming = checkBaseCurrencyRow(row);
  const qint64 stamp = wholeSeconds(stampMillis);
  if (const std::optional<qint64> local = explicitBaseCurrencyStamp(db, tx)) {
    if (stamp < *local) {
      queueBaseCurrencyAt(db, tx, *local);
      return ApplyOutcome::noop(NoopReason::lwwLost);
    }
    if (stamp == *local) {
      const std::optional<Currency> current = baseCurrencyRow(db, tx);
      if (current && current->code == incoming.code) return ApplyOutcome::noop(NoopReason::identical);
      if (current && current->code < incoming.code) {
        queueBaseCurrencyAt(db, tx, *local);
        return ApplyOutcome::noop(NoopReason::tieKeptLocal);
      }
    }
  }
  std::optional<qint64> currencyId = lowestCurrencyIdWithCode(db, tx, incoming.code);
  if (!currencyId) currencyId = addCurrencyRow(db, tx, incoming.code, incoming.decimals, incoming.name, incoming.symbol);
  adoptBaseCurrency(db, tx, *currencyId, stamp);
  return ApplyOutcome::applied(stamp);
}

const FixedUidRecord* fixedUidRecordOf(const QString& recordType) {
  if (recordType == QLatin1String(kDocumentUidKeyRecordType)) return &kDocumentUidKeyRecord;
  if (recordType == QLatin1String(kBaseCurrencyRecordType)) return &kBaseCurrencyRecord;
  return nullptr;
}

}  // namespace pv
