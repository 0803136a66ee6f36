// Runs one statement on a test document and waits for it.
#pragma once

#include <QString>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"

namespace pv::testsupport {

inline void runSql(AppDatabase& db, const char* sql) {
  const QString text = QString::fromUtf8(sql);
  db.run<void>([text](Connection& c) { c.prepare(text).run(); }).waitForFinished();
}

}  // namespace pv::testsupport
