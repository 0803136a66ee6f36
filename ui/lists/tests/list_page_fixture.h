// What the list page tests share: a temporary document in a state graph, a
// window with a message area holding the page, and a hand for the modal
// dialogs the page opens.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "app/state/undo_stack.h"
#include "app/tests/test_documents.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/tests/repair_test_support.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"

namespace pv::testsupport {

// Acts on the next modal dialog once it is up (the page opens them from
// its event loop, often inside a nested one).
inline void onNextModal(std::function<void(QWidget&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*modal);
  });
  timer->start();
}

class ListPageFixture {
 public:
  ListPageFixture() {
    ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
  }
  virtual ~ListPageFixture() { testing::expectSoundDocument(*db); }

  void exec(const QString& sql) { testing::execute(*db, sql); }
  void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
  // As a write of the application would, telling the watches of `tables`.
  void execTelling(const char* sql, std::vector<QString> tables) {
    db->run<void>([sql = QString::fromUtf8(sql), tables](Connection& connection) {
        connection.execute(sql);
        for (const QString& table : tables) connection.noteWritten(table);
      }).waitForFinished();
  }
  void openDocument() { container.controller(documentManagerProvider).setSession({db, QStringLiteral("list.pvdb")}); }

  // `page` in the window, themed, shown.
  template <class Page>
  Page* show(Page* page, int width = 900) {
    themed.emplace(AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false));
    page->setParent(window.get());
    layout->addWidget(page);
    window->resize(width, 640);
    window->show();
    return page;
  }
  [[nodiscard]] QString barMessage() const {
    const SnackBar* bar = host->current();
    return bar != nullptr ? bar->content().message : QString();
  }
  [[nodiscard]] std::shared_ptr<const UndoEntry> pendingUndo() { return container.read(undoProvider); }
  // Runs the pending undo and waits for it.
  bool undo() {
    const std::shared_ptr<const UndoEntry> entry = container.controller(undoProvider).consumeForUndo();
    if (!entry) return false;
    QFuture<void> undone = entry->undo();
    return spinUntil([&] { return undone.isFinished(); });
  }

  TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("list.pvdb");
  StateContainer container;
  std::optional<ScopedAppTheme> themed;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QVBoxLayout* layout = new QVBoxLayout(window.get());
  SnackBarHost* host = new SnackBarHost(window.get(), std::make_shared<FakeClock>());
};

}  // namespace pv::testsupport
