#include "ui/shell/about/about_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/foundation/design/brand_mark.h"
#include "ui/foundation/design/dialog_placement.h"
#include "app/state/platform_values.h"
#include "app/state/future_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ui/settings/software_update/loftdesk_update_section.h"
#include "ui/shell/about/licenses.h"
#include "update/notices/update_ready_notices.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

constexpr int kContentWidth = 340;

std::optional<QString> runningVersion(StateContainer& container) {
  const AsyncValue<std::optional<QString>> value = container.read(runningVersionProvider);
  return value.hasData() ? value.value() : std::nullopt;
}

}  // namespace

AboutDialog::AboutDialog(StateContainer& container, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowTitle(QStringLiteral("About Pennyvane Loftdesk"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("aboutScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setMaximumWidth(kContentWidth + 48);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(0);
  auto* mark = new BrandMark(container.read(assetsFolderProvider), 56, content);
  mark->setObjectName(QStringLiteral("aboutBrandMark"));
  column->addWidget(mark, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  auto* name = new QLabel(QStringLiteral("Pennyvane Loftdesk"), content);
  name->setObjectName(QStringLiteral("aboutProductName"));
  QFont large = name->font();
  large.setPointSizeF(large.pointSizeF() * 1.6);
  large.setBold(true);
  name->setFont(large);
  name->setAlignment(Qt::AlignHCenter);
  column->addWidget(name);
  column->addSpacing(4);
  auto* subtitle = plainLabel(content);
  subtitle->setObjectName(QStringLiteral("aboutSubtitle"));
  subtitle->setAlignment(Qt::AlignHCenter);
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  QFont small = subtitle->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  subtitle->setFont(small);
  column->addWidget(subtitle);
  container.observe(this, runningVersionProvider, [subtitle, &container](const AsyncValue<std::optional<QString>>& value) {
    const std::optional<QString> version = value.hasData() ? value.value() : std::nullopt;
    subtitle->setText(version ? container.read(liveCatalogueProvider)->aboutSubtitleVersion(*version)
                              : QStringLiteral("local-first personal finance"));
  });
  column->addSpacing(16);
  auto* divider = new QWidget(content);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  divider->setBackgroundRole(QPalette::Midlight);
  column->addWidget(divider);
  column->addSpacing(8);
  column->addWidget(new LoftdeskUpdateSection(container, content));
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* licenses =
      buttons->addButton(literalText(QStringLiteral("Open-source licenses")), QDialogButtonBox::ActionRole);
  licenses->setObjectName(QStringLiteral("licensesButton"));
  licenses->setAutoDefault(false);
  connect(licenses, &QPushButton::clicked, this, [this, &container] {
    showLicensesPage(this, container.read(licenseRegistryProvider)->entries(), runningVersion(container));
  });
  QPushButton* close = buttons->addButton(literalText(QStringLiteral("Close")), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeAboutButton"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* buttonRow = new QVBoxLayout;
  buttonRow->setContentsMargins(24, 0, 24, 0);
  buttonRow->addWidget(buttons);
  outer->addLayout(buttonRow);
  setMinimumWidth(kContentWidth + 48);
}

AboutDialog* showAbout(QWidget* over, StateContainer& container) {
  container.controller(aboutOpenedProvider).markOpened();
  auto* dialog = new AboutDialog(container, dialogParent(over));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

}  // namespace pv
