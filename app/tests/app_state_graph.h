// The app state tests' fixture: two test documents, each with two portfolios
// and an account, and a container that shows one of them.
#pragma once

#include <gtest/gtest.h>

#include <QFuture>
#include <QString>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "event_loop.h"
#include "test_documents.h"

namespace pv {

class AppStateGraph : public ::testing::Test {
 protected:
  AppStateGraph() { testsupport::ensureApplication(); }

  std::shared_ptr<AppDatabase> open(const char* name) {
    std::shared_ptr<AppDatabase> db = documents.open(name);
    exec(*db, "INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1), "
              "(2, 'Second', 'p2', 1)");
    exec(*db, "INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Cash', 'a1', 1)");
    return db;
  }

  static void exec(AppDatabase& db, const QString& sql) {
    db.run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }

  void show(const std::shared_ptr<AppDatabase>& db, const char* path) {
    container.controller(documentManagerProvider).setSession({db, QString::fromLatin1(path)});
  }

  // An undo settles on the event loop.
  static void finish(const QFuture<void>& undoing) {
    ASSERT_TRUE(testsupport::spinUntil([&] { return undoing.isFinished(); }));
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> first = open("first.pvdb");
  std::shared_ptr<AppDatabase> second = open("second.pvdb");
  // Declared last: its values end before the documents close.
  StateContainer container;
};

}  // namespace pv
