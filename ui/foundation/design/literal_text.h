// Placing a text as written on the widgets that read "&" as the marker of a
// keyboard mnemonic (buttons, check boxes, actions and menu titles, tabs,
// labels with a buddy): each "&" is doubled, so "Detach & Mint New Identity"
// or a portfolio named "Bills & Co" is drawn with its ampersand and grabs no
// shortcut. Every text from the catalogue or from the user's data goes on
// such a widget through these; a text whose mnemonic is meant is set as is.
// A label without a buddy draws "&" as it stands and takes its text plainly.
//
// Drawn as written also means never as markup: a label, a message box or a
// tooltip reads a text that starts like HTML ("<b>bold</b>") as rich text,
// so a payee of that name would turn bold. Every label that shows a name, a
// memo, a file name or a text from the network is made plain.
// UI thread only.
#pragma once

class QAbstractButton;
class QAction;
class QIcon;
class QLabel;
class QMenu;
class QMenuBar;
class QMessageBox;
class QString;
class QTabBar;
class QTabWidget;
class QWidget;

namespace pv {

// The text with every "&" doubled.
[[nodiscard]] QString literalText(const QString& text);

void setLiteralText(QAbstractButton& button, const QString& text);
void setLiteralText(QAction& action, const QString& text);
void setLiteralTitle(QMenu& menu, const QString& title);
void setLiteralTabText(QTabBar& tabs, int index, const QString& text);
void setLiteralTabText(QTabWidget& tabs, int index, const QString& text);

// A label drawing its text as plain text.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
QLabel* plainLabel(QWidget* parent = nullptr);

// The text for a place that reads markup on its own (a tooltip, a message
// box's informative text): as it is when it would not be read as markup,
// else rich text that spells it out.
[[nodiscard]] QString plainAutoText(const QString& text);
// A message box's text and informative text, both drawn as written.
void setPlainTexts(QMessageBox& box, const QString& text);
void setPlainTexts(QMessageBox& box, const QString& text, const QString& informativeText);

// The label of `buddy`, which gives the field its accessible name.
QLabel* literalBuddyLabel(const QString& text, QWidget* buddy, QWidget* parent);

// Add to a menu or a menu bar, as their own add functions do. A button made
// with its text (QPushButton, a button box's or a message box's addButton)
// takes literalText(text).
QAction* addLiteralAction(QMenu& menu, const QString& text);
QAction* addLiteralAction(QMenu& menu, const QIcon& icon, const QString& text);
QMenu* addLiteralMenu(QMenu& menu, const QString& title);
QMenu* addLiteralMenu(QMenuBar& bar, const QString& title);

}  // namespace pv
