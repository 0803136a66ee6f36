#include "ui/shell/navigation/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/foundation/design/literal_text.h"

namespace pv {

PlaceholderPage::PlaceholderPage(const QString& screenName, const QString& title, QWidget* parent)
    : QWidget(parent) {
  setObjectName(screenName);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  auto* heading = plainLabel(title, this);
  heading->setObjectName(QStringLiteral("placeholderTitle"));
  QFont font = heading->font();
  font.setPointSizeF(font.pointSizeF() * 1.5);
  font.setBold(true);
  heading->setFont(font);
  auto* note = new QLabel(QStringLiteral("This screen is not available yet."), this);
  note->setObjectName(QStringLiteral("placeholderNote"));
  layout->addWidget(heading);
  layout->addWidget(note);
  layout->addStretch(1);
}

}  // namespace pv
