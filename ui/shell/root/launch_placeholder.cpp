#include "ui/shell/root/launch_placeholder.h"

#include <QGridLayout>

#include "ui/foundation/design/brand_mark.h"

namespace pv {

LaunchPlaceholder::LaunchPlaceholder(const QString& assetsFolder, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("launchPlaceholder"));
  auto* layout = new QGridLayout(this);
  auto* mark = new BrandMark(assetsFolder, 56, this);
  mark->setObjectName(QStringLiteral("launchPlaceholderMark"));
  layout->addWidget(mark, 0, 0, Qt::AlignCenter);
}

}  // namespace pv
