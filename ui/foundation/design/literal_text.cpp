#include "ui/foundation/design/literal_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>

namespace pv {

QString literalText(const QString& text) {
  QString doubled = text;
  return doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void setLiteralText(QAbstractButton& button, const QString& text) { button.setText(literalText(text)); }

void setLiteralText(QAction& action, const QString& text) { action.setText(literalText(text)); }

void setLiteralTitle(QMenu& menu, const QString& title) { menu.setTitle(literalText(title)); }

void setLiteralTabText(QTabBar& tabs, int index, const QString& text) { tabs.setTabText(index, literalText(text)); }

void setLiteralTabText(QTabWidget& tabs, int index, const QString& text) { tabs.setTabText(index, literalText(text)); }

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QLabel* plainLabel(QWidget* parent) { return plainLabel(QString(), parent); }

QString plainAutoText(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainTexts(QMessageBox& box, const QString& text) { setPlainTexts(box, text, QString()); }

void setPlainTexts(QMessageBox& box, const QString& text, const QString& informativeText) {
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  // The informative text has no format of its own to set.
  box.setInformativeText(plainAutoText(informativeText));
}

QLabel* literalBuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setBuddy(buddy);
  label->setText(literalText(text));
  return label;
}

QAction* addLiteralAction(QMenu& menu, const QString& text) { return menu.addAction(literalText(text)); }

QAction* addLiteralAction(QMenu& menu, const QIcon& icon, const QString& text) {
  return menu.addAction(icon, literalText(text));
}

QMenu* addLiteralMenu(QMenu& menu, const QString& title) { return menu.addMenu(literalText(title)); }

QMenu* addLiteralMenu(QMenuBar& bar, const QString& title) { return bar.addMenu(literalText(title)); }

}  // namespace pv
