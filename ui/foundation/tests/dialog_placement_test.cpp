// Dialogs sit centred on their window as they show and grow, until moved.
#include "ui/foundation/design/dialog_placement.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QTest>

namespace pv {
namespace {

int offCentre(const QWidget& dialog, const QWidget& window) {
  return (dialog.frameGeometry().center() - window.frameGeometry().center()).manhattanLength();
}

TEST(DialogPlacement, ADialogOpenedOverAPageIsCentredOnItsWindowUntilTheUserMovesIt) {
  DialogPlacement placement(nullptr);
  QWidget window;
  window.setGeometry(40, 30, 700, 520);
  auto* page = new QWidget(&window);
  page->setGeometry(0, 0, 200, 520);  // the dialog's opener sits at the window's left edge
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QPointer<QDialog> dialog = new QDialog(dialogParent(page));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  EXPECT_EQ(dialog->parentWidget(), &window);
  dialog->resize(240, 120);
  dialog->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_LE(offCentre(*dialog, window), 2);

  // Moves and resizes of a shown window take effect at once: the follower
  // acts inside the resize.
  dialog->resize(320, 400);  // the content came in
  EXPECT_LE(offCentre(*dialog, window), 2);

  const QPoint dragged = dialog->pos() + QPoint(30, -20);  // put elsewhere
  dialog->move(dragged);
  ASSERT_EQ(dialog->pos(), dragged);
  dialog->resize(300, 300);
  ASSERT_EQ(dialog->size(), QSize(300, 300));
  EXPECT_EQ(dialog->pos(), dragged) << "a dialog put elsewhere stays where it was put";
  dialog->close();
}

}  // namespace
}  // namespace pv
