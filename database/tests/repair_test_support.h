// Small helpers for tests of the open-time repairs: raw statements and single
// values on a database's worker, the document's own checks, and the lines
// logged under one category.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/sql_value.h"
#include "database/engine/statement.h"

namespace pv::testing {

// Every row of `sql`, each as its values described and joined by "|".
inline QStringList describedRows(Connection& connection, const QString& sql) {
  Statement select = connection.prepare(sql);
  QStringList out;
  while (select.step()) {
    QStringList values;
    for (int i = 0; i < select.row().columnCount(); ++i) values << describeSqlValue(select.row().value(i));
    out << values.join(QStringLiteral("|"));
  }
  return out;
}

inline QStringList describedRows(AppDatabase& db, const QString& sql) {
  return db.run<QStringList>([sql](Connection& connection) { return describedRows(connection, sql); }).result();
}

inline void execute(AppDatabase& db, const QString& sql) {
  db.run<void>([sql](Connection& connection) { connection.execute(sql); }).waitForFinished();
}

// The first column of the first row; none for no row or a NULL.
inline std::optional<QString> textOf(AppDatabase& db, const QString& sql) {
  return db
      .run<std::optional<QString>>([sql](Connection& connection) -> std::optional<QString> {
        Statement statement = connection.prepare(sql);
        if (!statement.step() || statement.row().isNull(0)) return std::nullopt;
        return statement.row().text(0);
      })
      .result();
}

inline qint64 integerOf(AppDatabase& db, const QString& sql) {
  return db
      .run<qint64>([sql](Connection& connection) {
        Statement statement = connection.prepare(sql);
        return statement.step() ? statement.row().integer(0) : qint64{-1};
      })
      .result();
}

// The document's own checks, with which repair and migration tests end:
// SQLite's integrity check reads "ok" and its foreign-key check finds no row.
// A closed database is passed over.
inline void expectSoundDocument(Connection& connection) {
  EXPECT_EQ(describedRows(connection, QStringLiteral("PRAGMA integrity_check")),
            describedRows(connection, QStringLiteral("SELECT 'ok'")));
  EXPECT_EQ(describedRows(connection, QStringLiteral("PRAGMA foreign_key_check")), QStringList());
}

inline void expectSoundDocument(AppDatabase& db) {
  if (db.isClosed()) return;
  db.run<void>([](Connection& connection) { expectSoundDocument(connection); }).waitForFinished();
}

// Collects the messages logged under one category while it lives.
class CapturedLog {
 public:
  explicit CapturedLog(std::string category) {
    const std::lock_guard lock(state().mutex);
    state().category = std::move(category);
    state().messages.clear();
    state().previous = qInstallMessageHandler(&CapturedLog::handle);
  }
  ~CapturedLog() {
    const std::lock_guard lock(state().mutex);
    qInstallMessageHandler(state().previous);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  [[nodiscard]] std::vector<QString> messages() const {
    const std::lock_guard lock(state().mutex);
    return state().messages;
  }

 private:
  struct State {
    std::mutex mutex;
    std::string category;
    std::vector<QString> messages;
    QtMessageHandler previous = nullptr;
  };
  static State& state() {
    static State shared;
    return shared;
  }
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    const std::lock_guard lock(state().mutex);
    if (context.category != nullptr && state().category == context.category) state().messages.push_back(message);
  }
};

}  // namespace pv::testing
