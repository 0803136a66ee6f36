// The stamped-writes fixture with what natural-key uids need: a clean dates
// correction, a current synchronised document and its uid key, given on
// request so that a test can also run without them.
#pragma once

#include <QString>

#include "database/dates_correction_result.h"
#include "database/stamps/document_uid_key_store.h"
#include "database_doubles.h"
#include "stamped_document.h"

namespace pv::testing {

class KeyedDocument : public StampedDocument {
 protected:
  // 32 lowercase hex digits ending in `n`: a uid natural keys are made of.
  static QString opaque(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

  void giveUidKey() {
    db->datesCorrection().record(DatesCorrectionResult::nothingToDo, std::nullopt);
    exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync.documentUid', ?)"), {SqlValue(documentUid)});
    DocumentUidKeyStore(*db).saveDocumentUidKey(true, documentUid, DocumentUidKeyBytes(uidKey)).waitForFinished();
  }

  // The uid the column itself would give the next row.
  QString nextRandomUid() const {
    return QStringLiteral("%1").arg(tables.defaults.issued() + 1, 32, 10, QLatin1Char('0'));
  }

  qint64 count(const QString& sql, std::vector<SqlValue> arguments = {}) {
    return integer(sql, std::move(arguments)).value_or(-1);
  }

  const QString documentUid = QStringLiteral("d0c0000000000000000000000000000a");
  const QByteArray uidKey = sampleKey();
};

}  // namespace pv::testing
