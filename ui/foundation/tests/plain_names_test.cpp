// Names from the document in the shared controls, read back as painted: a
// name that looks like markup is painted as written in labels, tooltips,
// message boxes, the trash and the notices, and a long one cannot push a
// notice's action out of the window, whose time waits while it is pointed at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>

#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/foundation/tests/drawn_text.h"
#include "ui/foundation/tests/finished_future.h"
#include "ui/foundation/tests/painted_controls.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testsupport::kMarkupName;
using testsupport::paintedTexts;
using testsupport::paintsMarkupRead;
using testsupport::paintsWhole;

// What a place that reads markup by itself (a tooltip) shows of a text.
QString shownByAutoText(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

// Acts on the next modal window once it is up.
void onNextModal(std::function<void(QWidget&)> act) {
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

TEST(PlainNames, LabelsTooltipsAndMessageBoxesShowTheNameAsWritten) {
  QWidget window;
  window.resize(600, 200);
  QLabel* label = plainLabel(kMarkupName, &window);
  label->resize(500, 40);
  window.show();
  EXPECT_TRUE(paintsWhole(*label, kMarkupName)) << testsupport::paintedRuns(*label);
  EXPECT_FALSE(paintsMarkupRead(window));

  for (const QString& text : {kMarkupName, QStringLiteral("Bills & Co"), QStringLiteral("Line one\nline two")}) {
    EXPECT_EQ(shownByAutoText(plainAutoText(text)), text) << text.toStdString();
  }
  EXPECT_EQ(plainAutoText(QStringLiteral("Bills & Co")), QStringLiteral("Bills & Co"));  // as it was

  QMessageBox box;
  setPlainTexts(box, QStringLiteral("Delete ") + kMarkupName, kMarkupName);
  box.show();
  const QStringList painted = paintedTexts(box);
  EXPECT_TRUE(painted.contains(QStringLiteral("Delete ") + kMarkupName)) << testsupport::paintedRuns(box);
  EXPECT_TRUE(painted.contains(kMarkupName)) << testsupport::paintedRuns(box);
  EXPECT_FALSE(paintsMarkupRead(box));
}

// The trash lists the name and asks about it as written.
TEST(PlainNames, TheTrashPaintsTheNameAndAsksAboutItAsWritten) {
  std::function<void(const std::vector<TrashItem>&)> tell;
  std::vector<qint64> purged;
  TrashDialog dialog({.title = QStringLiteral("Deleted Payees"),
                      .items = [&tell](std::function<void(const std::vector<TrashItem>&)> onValue,
                                       std::function<void(std::exception_ptr)>) {
                        tell = std::move(onValue);
                        return std::shared_ptr<void>(nullptr, [&tell](void*) { tell = nullptr; });
                      },
                      .purge = [&purged](qint64 id) {
                        purged.push_back(id);
                        return testsupport::finishedFuture();
                      },
                      .restore = [](qint64) { return testsupport::finishedFuture(); }});
  dialog.show();
  ASSERT_TRUE(tell);
  tell({{7, kMarkupName}});
  EXPECT_TRUE(paintsWhole(dialog, kMarkupName)) << testsupport::paintedRuns(dialog);

  QString body;
  bool readAsMarkup = true;
  onNextModal([&](QWidget& question) {
    if (auto* box = qobject_cast<QMessageBox*>(&question)) body = box->text();
    readAsMarkup = paintsMarkupRead(question);
    testsupport::saveScreenshot(question, QStringLiteral("trash_confirm_markup"));
    question.findChild<QPushButton*>(QStringLiteral("trash-confirm-cancel"))->click();
  });
  testsupport::pressTrashControl(dialog, 7, trash_control::purge);
  ASSERT_TRUE(testsupport::spinUntil([&] { return !body.isEmpty() && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(body, QStringLiteral("\"") + kMarkupName + QStringLiteral("\" will be deleted forever and cannot be recovered."));
  EXPECT_FALSE(readAsMarkup);
  EXPECT_TRUE(purged.empty());
}

class Notices : public ::testing::Test {
 protected:
  Notices() {
    window.resize(420, 300);
    window.show();
  }
  SnackBar& undoNotice(const QString& name) {
    (void)host->show({.message = name + QStringLiteral(" moved to trash"),
                      .duration = 5s,
                      .actionLabel = QStringLiteral("Undo"),
                      .onAction = [] {},
                      .floating = true});
    return *host->current();
  }
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  QWidget window;
  SnackBarHost* host = new SnackBarHost(&window, clock);
};

TEST_F(Notices, TheMovedToTrashNoticePaintsTheNameAsWritten) {
  SnackBar& bar = undoNotice(kMarkupName);
  EXPECT_TRUE(paintsWhole(bar, kMarkupName + QStringLiteral(" moved to trash"))) << testsupport::paintedRuns(bar);
  EXPECT_FALSE(paintsMarkupRead(bar));
}

TEST_F(Notices, ALongNameIsCutAndTheActionStaysInTheWindow) {
  const QString name(300, u'W');
  SnackBar& bar = undoNotice(name);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  testsupport::saveScreenshot(window, QStringLiteral("undo_notice_long_name"));
  auto* undo = bar.findChild<QToolButton*>(QStringLiteral("snackBarAction"));
  ASSERT_NE(undo, nullptr);
  const QRect shown(undo->mapTo(&window, QPoint(0, 0)), undo->size());
  EXPECT_TRUE(window.rect().contains(shown)) << shown.x() << " + " << shown.width() << " in " << window.width();
  bool cut = false;
  for (const QString& run : paintedTexts(bar)) cut = cut || (run.startsWith(QStringLiteral("WWW")) && run.contains(u'\u2026'));
  EXPECT_TRUE(cut) << testsupport::paintedRuns(bar);
  EXPECT_TRUE(paintsWhole(bar, QStringLiteral("moved to trash"))) << testsupport::paintedRuns(bar);
}

}  // namespace
}  // namespace pv
