#include "database/access/document_protection_watch.h"

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv {

Watch<bool> watchProtectedOnAnotherDevice(AppDatabase& database, const QString& deviceId) {
  return database.watches().watch<bool>({QStringLiteral("document_protections")}, [deviceId](Connection& connection) {
    Statement statement = connection.prepare(
        "SELECT EXISTS (SELECT 1 FROM \"document_protections\" WHERE \"deleted_at\" IS NULL "
        "AND \"protected\" = 1 AND \"device_id\" <> ?)");
    statement.bind(1, SqlValue(deviceId));
    (void)statement.step();
    return statement.row().integer(0) != 0;
  });
}

}  // namespace pv
