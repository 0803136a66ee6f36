#include "ui/mileage/mileage_empty_state.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/foundation/design/literal_text.h"

namespace pv::mileage {

MileageEmptyState::MileageEmptyState(MileageGlyph icon, const QString& title, const QString& message,
                                     QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("mileage-empty-icon"));
  picture->setPixmap(mileageIcon(icon, palette().color(QPalette::Highlight), 56).pixmap(56, 56));
  column->addWidget(picture, 0, Qt::AlignHCenter);
  QLabel* heading = plainLabel(title, this);
  heading->setObjectName(QStringLiteral("mileage-empty-title"));
  QFont headline = heading->font();
  headline.setPointSizeF(headline.pointSizeF() * 1.4);
  heading->setFont(headline);
  column->addWidget(heading, 0, Qt::AlignHCenter);
  QLabel* body = plainLabel(message, this);
  body->setObjectName(QStringLiteral("mileage-empty-message"));
  body->setForegroundRole(QPalette::PlaceholderText);
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignHCenter);
  body->setMaximumWidth(420);
  column->addWidget(body, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

}  // namespace pv::mileage
