#include "database/access/document_settings.h"

#include "database/database.h"

namespace pv {

QFuture<std::optional<QString>> documentSetting(AppDatabase& db, const QString& key) { return db.getSetting(key); }

QFuture<void> setDocumentSetting(AppDatabase& db, const QString& key, const QString& value) {
  return db.setSetting(key, value);
}

}  // namespace pv
