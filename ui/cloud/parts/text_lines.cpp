#include "ui/cloud/parts/text_lines.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

#include "ui/foundation/design/literal_text.h"

namespace pv {

QLabel* bodyLine(const QString& text, const char* name, QWidget* parent, bool rich) {
  QLabel* line = rich ? new QLabel(parent) : plainLabel(parent);
  if (rich) line->setTextFormat(Qt::RichText);
  line->setText(text);
  line->setObjectName(QString::fromLatin1(name));
  line->setWordWrap(true);
  return line;
}

QLabel* smallLine(const QString& text, const char* name, QWidget* parent, bool rich) {
  QLabel* line = bodyLine(text, name, parent, rich);
  QFont font = line->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  line->setFont(font);
  return line;
}

QLabel* mutedLine(const QString& text, const char* name, QWidget* parent) {
  QLabel* line = smallLine(text, name, parent);
  line->setForegroundRole(QPalette::PlaceholderText);
  return line;
}

}  // namespace pv
