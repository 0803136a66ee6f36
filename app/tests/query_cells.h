// What a query returns, as text for tests to compare.
#pragma once

#include <QString>
#include <QStringList>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv::testsupport {

// Every row: a row's cells joined by '|', the rows by '/'.
inline QString queryCells(AppDatabase& db, const QString& sql) {
  return db.run<QString>([sql](Connection& c) {
             QStringList out;
             Statement select = c.prepare(sql);
             while (select.step()) {
               QStringList row;
               for (int i = 0; i < select.row().columnCount(); ++i) row << select.row().text(i);
               out << row.join(u'|');
             }
             return out.join(u'/');
           })
      .result();
}

// The first row's first cell; empty where there is no row.
inline QString queryText(AppDatabase& db, const QString& sql) {
  return db.run<QString>([sql](Connection& c) {
             Statement select = c.prepare(sql);
             return select.step() ? select.row().text(0) : QString();
           })
      .result();
}

}  // namespace pv::testsupport
