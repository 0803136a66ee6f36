#include "ui/shell/root/welcome_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "ui/foundation/design/brand_mark.h"
#include "ui/foundation/state/app_state.h"

namespace pv {

WelcomePage::WelcomePage(StateContainer& container, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("welcomePage"));
  auto* column = new QWidget(this);
  column->setMaximumWidth(460);
  auto* items = new QVBoxLayout(column);
  items->setSpacing(12);
  items->addWidget(new BrandMark(container.read(assetsFolderProvider), 56, column), 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("Pennyvane Loftdesk"), column);
  title->setObjectName(QStringLiteral("welcomeTitle"));
  QFont larger = title->font();
  larger.setPointSizeF(larger.pointSizeF() * 1.5);
  larger.setBold(true);
  title->setFont(larger);
  items->addWidget(title, 0, Qt::AlignHCenter);
  auto* subtitle = new QLabel(QStringLiteral("No document open"), column);
  subtitle->setObjectName(QStringLiteral("welcomeSubtitle"));
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  items->addWidget(subtitle, 0, Qt::AlignHCenter);
  auto* home = new QPushButton(QStringLiteral("Continue with the default document"), column);
  home->setObjectName(QStringLiteral("welcomeContinueDefault"));
  home->setDefault(true);
  items->addWidget(home);
  StateContainer* held = &container;
  QObject::connect(home, &QPushButton::clicked, this, [held] { documentManagerOf(*held).openHome(); });

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(32, 32, 32, 32);
  page->addStretch();
  page->addWidget(column, 0, Qt::AlignHCenter);
  page->addStretch();
}

}  // namespace pv
