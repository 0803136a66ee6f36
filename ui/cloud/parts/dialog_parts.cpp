#include "ui/cloud/parts/dialog_parts.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/password_field.h"

namespace pv {

QPushButton* dialogTextButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(literalText(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFlat(true);
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* dialogActionButton(const QString& text, const char* name, QWidget* parent, bool filled) {
  auto* button = new QPushButton(literalText(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  if (filled) button->setProperty("filled", true);
  return button;
}

PasswordField* dialogPasswordField(const char* name, QWidget* parent) {
  auto* field = new PasswordField(QStringLiteral("Show password"), QStringLiteral("Hide password"), parent);
  field->setObjectName(QString::fromLatin1(name));
  return field;
}

QVBoxLayout* fixedWidthColumn(QDialog& dialog, int width) {
  constexpr int kSide = 24;
  auto* root = new QVBoxLayout(&dialog);
  root->setContentsMargins(kSide, 20, kSide, 20);
  root->setSizeConstraint(QLayout::SetFixedSize);
  auto* content = new QWidget(&dialog);
  content->setFixedWidth(width - 2 * kSide);
  root->addWidget(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  return column;
}

QLabel* dialogTitle(const QString& text, const char* name, QWidget* parent) {
  QLabel* title = plainLabel(text, parent);
  title->setObjectName(QString::fromLatin1(name));
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  title->setFont(big);
  return title;
}

QWidget* labelledField(const QString& label, QLineEdit* field, QWidget* parent) {
  auto* part = new QWidget(parent);
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(literalBuddyLabel(label, field, part));
  field->setParent(part);
  column->addWidget(field);
  return part;
}

QFuture<void> openUntilClosed(QDialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  const auto settle = [promise] {
    if (!promise->future().isFinished()) promise->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [settle](int) { settle(); });
  QObject::connect(dialog, &QObject::destroyed, settle);
  dialog->open();
  return promise->future();
}

}  // namespace pv
