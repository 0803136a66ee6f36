// The fixture of the ledger's tests over a document: a fresh database file,
// raw statements on its worker and its rows as text.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>

#include "app/tests/test_documents.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv::testsupport {

// The rows of `sql` joined by ",", each row's cells by "|"; "-" for NULL.
inline QString rowCells(AppDatabase& db, const QString& sql) {
  return db
      .run<QString>([sql](Connection& c) {
        Statement statement = c.prepare(sql);
        QStringList out;
        while (statement.step()) {
          QStringList row;
          for (int i = 0; i < statement.columnCount(); ++i) {
            row << (statement.row().isNull(i) ? QStringLiteral("-") : statement.row().text(i));
          }
          out << row.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char(','));
      })
      .result();
}

class LedgerDocumentTest : public ::testing::Test {
 protected:
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  QString cells(const QString& sql) { return rowCells(*db, sql); }

  TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("ledger-editing.pvdb");
};

}  // namespace pv::testsupport
