#include "database/stamps/natural_key_inserts.h"

#include "core/natural_key_uid.h"
#include "database/database.h"
#include "database/dates_correction_result.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/stamps/document_uid_key_store.h"

namespace pv {
namespace {

// The row's uid when the row exists and its uid is opaque.
std::optional<QString> opaqueUidOf(Connection& connection, const char* table, qint64 id) {
  Statement statement = connection.prepare(QStringLiteral("SELECT uid FROM %1 WHERE id = ?").arg(QLatin1String(table)));
  statement.bind(1, id);
  if (!statement.step() || statement.row().isNull(0)) return std::nullopt;
  QString uid = statement.row().text(0);
  if (!isOpaqueUid(uid)) return std::nullopt;
  return uid;
}

std::optional<DocumentUidKeyBytes> insertKey(AppDatabase& database, TransactionContext& tx) {
  if (!hadCleanDatesCorrection(database)) return std::nullopt;
  return DocumentUidKeyStore(database).readDocumentUidKey(tx);
}

// `make` over the key and the parent row's uid, when both are there.
template <class Make>
std::optional<QString> onOpaqueParent(AppDatabase& database, TransactionContext& tx, const char* table, qint64 id,
                                      Make make) {
  const std::optional<DocumentUidKeyBytes> key = insertKey(database, tx);
  if (!key.has_value()) return std::nullopt;
  const std::optional<QString> parent = opaqueUidOf(tx.connection(), table, id);
  if (!parent.has_value()) return std::nullopt;
  return make(key->bytes(), *parent);
}

}  // namespace

bool isOpaqueUid(QStringView uid) {
  if (uid.size() != 32) return false;
  for (const QChar ch : uid) {
    const char16_t c = ch.unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

bool hadCleanDatesCorrection(const AppDatabase& database) {
  const std::optional<DatesCorrectionResult> result = database.datesCorrection().lastResult();
  return result.has_value() && isCleanDatesCorrection(*result);
}

std::optional<QString> priceUidForInsert(AppDatabase& database, TransactionContext& tx, qint64 investmentId,
                                         QDate day) {
  return onOpaqueParent(database, tx, "investments", investmentId,
                        [&](const QByteArray& key, const QString& parent) { return priceUid(key, day, parent); });
}

std::optional<QString> budgetMonthUidForInsert(AppDatabase& database, TransactionContext& tx, qint64 categoryId,
                                               QDate month) {
  return onOpaqueParent(database, tx, "categories", categoryId, [&](const QByteArray& key, const QString& parent) {
    return budgetMonthUid(key, parent, month);
  });
}

std::optional<QString> reconciliationUidForInsert(AppDatabase& database, TransactionContext& tx, qint64 accountId,
                                                  QDate day, const Decimal& endingBalance) {
  return onOpaqueParent(database, tx, "accounts", accountId, [&](const QByteArray& key, const QString& parent) {
    return reconciliationUid(key, parent, day, endingBalance);
  });
}

std::optional<QString> rateUidForInsert(AppDatabase& database, TransactionContext& tx, qint64 fromCurrencyId,
                                        qint64 toCurrencyId, QDate day) {
  const std::optional<DocumentUidKeyBytes> key = insertKey(database, tx);
  if (!key.has_value()) return std::nullopt;
  Statement codes = tx.connection().prepare(
      "SELECT f.code AS fc, t.code AS tc FROM currencies f, currencies t WHERE f.id = ? AND t.id = ?");
  codes.bind(1, fromCurrencyId).bind(2, toCurrencyId);
  if (!codes.step()) return std::nullopt;
  return rateUid(key->bytes(), day, codes.row().text(0), codes.row().text(1));
}

}  // namespace pv
