#include "ui/foundation/design/literal_text.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "ui/foundation/tests/drawn_text.h"

namespace pv {
namespace {

using testsupport::drawnText;
using testsupport::grabsMnemonic;

// Every kind of control that reads "&" as a mnemonic marker draws the text
// as written and grabs no shortcut: one ampersand, two, at either end.
TEST(LiteralText, EveryMarkedControlDrawsTheTextAsWritten) {
  const QString texts[] = {QStringLiteral("Detach & Mint New Identity"), QStringLiteral("Tom && Jerry"),
                           QStringLiteral("&Leading"), QStringLiteral("Trailing&"), QStringLiteral("No ampersand")};
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    QWidget window;

    QPushButton push(&window);
    QCheckBox check(&window);
    QToolButton tool(&window);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{&push, &check, &tool}) {
      setLiteralText(*button, text);
      EXPECT_EQ(drawnText(*button), text) << button->metaObject()->className();
      EXPECT_FALSE(grabsMnemonic(button->text()));
    }

    QMenuBar bar(&window);
    QMenu* top = addLiteralMenu(bar, text);
    EXPECT_EQ(drawnText(bar, *top->menuAction()), text);
    QAction* item = addLiteralAction(*top, text);
    EXPECT_EQ(drawnText(*top, *item), text);
    QAction* withIcon = addLiteralAction(*top, QIcon(), text);
    EXPECT_EQ(drawnText(*top, *withIcon), text);
    QMenu* sub = addLiteralMenu(*top, text);
    EXPECT_EQ(drawnText(*top, *sub->menuAction()), text);
    QAction standalone;
    setLiteralText(standalone, text);
    top->addAction(&standalone);
    EXPECT_EQ(drawnText(*top, standalone), text);
    QMenu titled;
    setLiteralTitle(titled, text);
    top->addMenu(&titled);
    EXPECT_EQ(drawnText(*top, *titled.menuAction()), text);
    for (const QAction* action : top->actions()) EXPECT_FALSE(grabsMnemonic(action->text()));

    QTabWidget tabs(&window);
    tabs.addTab(new QWidget, QString());
    setLiteralTabText(tabs, 0, text);
    QTabBar bare(&window);
    bare.addTab(QString());
    setLiteralTabText(bare, 0, text);
    for (QTabBar* bar2 : {tabs.tabBar(), &bare}) {
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar2);
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(face->child(0)->text(QAccessible::Name), text);
      EXPECT_FALSE(grabsMnemonic(bar2->tabText(0)));
    }

    // A buddy label draws its text, and the field it names reads it.
    QLineEdit field(&window);
    QLabel* label = literalBuddyLabel(text, &field, &window);
    EXPECT_EQ(label->buddy(), &field);
    EXPECT_EQ(drawnText(*label), text);
    EXPECT_EQ(drawnText(field), text);
    EXPECT_FALSE(grabsMnemonic(label->text()));
  }
}

}  // namespace
}  // namespace pv
