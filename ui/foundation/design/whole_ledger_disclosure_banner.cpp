#include "ui/foundation/design/whole_ledger_disclosure_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include "app/navigation/destination_ids.h"
#include "app/preferences/document_preferences.h"
#include "app/state/future_value.h"
#include "app/state/ledger_values.h"
#include "app/state/register_window.h"
#include "app/state/shell_values.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

const QString WholeLedgerDisclosureBanner::kText = QStringLiteral(
    "This report needs your full transaction history, not just the recent window shown elsewhere in Loftdesk. "
    "Loading it may take a moment and uses more data.");

WholeLedgerDisclosureBanner::WholeLedgerDisclosureBanner(StateContainer& container, QString sectionLabel,
                                                         QWidget* parent)
    : TintedPanel(parent), container_(container), sectionLabel_(std::move(sectionLabel)) {
  setObjectName(QStringLiteral("wholeLedgerDisclosureBanner"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 8, 8, 8);
  auto* symbol = plainLabel(this);
  symbol->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
  auto* text = plainLabel(kText, this);
  text->setObjectName(QStringLiteral("wholeLedgerDisclosureText"));
  text->setWordWrap(true);
  auto* dismiss = new QToolButton(this);
  dismiss->setObjectName(QStringLiteral("whole-ledger-disclosure-dismiss"));
  dismiss->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  dismiss->setAutoRaise(true);
  dismiss->setToolTip(QStringLiteral("Dismiss"));
  dismiss->setAccessibleName(QStringLiteral("Dismiss"));
  layout->addWidget(symbol, 0, Qt::AlignTop);
  layout->addWidget(text, 1);
  layout->addWidget(dismiss, 0, Qt::AlignTop);
  connect(dismiss, &QToolButton::clicked, this,
          [this] { container_.controller(wholeLedgerDisclosureSeenProvider).markSeen(); });

  lastSelected_ = container_.read(selectedSectionProvider);
  container_.observe(this, registerWindowPolicyProvider, [this](const RegisterWindow&) { refresh(); });
  container_.observe(this, wholeLedgerDisclosureSeenProvider, [this](const AsyncValue<bool>&) { refresh(); });
  container_.observe(this, appDestinationIdsProvider, [this](const std::vector<DestinationId>&) { refresh(); });
  container_.observe(this, selectedSectionProvider, [this](int selected) {
    selectionMoved(selected);
    refresh();
  });
}

int WholeLedgerDisclosureBanner::sectionIndex() const {
  const std::optional<DestinationId> id = destinationFromEnglishLabel(sectionLabel_);
  if (!id) return -1;
  const std::vector<DestinationId> ids = container_.read(appDestinationIdsProvider);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == *id) return static_cast<int>(i);
  }
  return -1;
}

void WholeLedgerDisclosureBanner::refresh() {
  const AsyncValue<bool> seen = container_.read(wholeLedgerDisclosureSeenProvider);
  const bool hidden = container_.read(registerWindowPolicyProvider).isUnbounded() || !seen.hasData() || seen.value();
  if (!hidden && container_.read(selectedSectionProvider) == sectionIndex()) shownInSection_ = true;
  setVisible(!hidden);
}

void WholeLedgerDisclosureBanner::selectionMoved(int selected) {
  const int previous = std::exchange(lastSelected_, selected);
  if (previous == selected || previous != sectionIndex() || !shownInSection_) return;
  shownInSection_ = false;
  container_.controller(wholeLedgerDisclosureSeenProvider).markSeen();
}

}  // namespace pv
