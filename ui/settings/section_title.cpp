#include "ui/settings/section_title.h"

#include <QVBoxLayout>

#include "ui/foundation/design/scrollable_reveal.h"

namespace pv {

SectionTitle::SectionTitle(const QString& title, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(title);
  setAccessibleName(title);
  QFont heading = font();
  heading.setPointSizeF(heading.pointSizeF() * 1.15);
  heading.setWeight(QFont::DemiBold);
  setFont(heading);
}

ScrollableReveal* settingsTabBody(QWidget* content, QWidget* parent) {
  auto* area = new ScrollableReveal(parent);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  if (QLayout* layout = content->layout()) layout->setContentsMargins(24, 24, 24, 24);
  area->setWidget(content);
  return area;
}

}  // namespace pv
