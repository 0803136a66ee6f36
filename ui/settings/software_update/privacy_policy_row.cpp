#include "ui/settings/software_update/privacy_policy_row.h"

#include <QPointer>
#include <QStyle>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "ui/foundation/design/snack_bar.h"
#include "update/notices/update_ready_notices.h"

namespace pv {

QString privacyPolicyAddress() { return QStringLiteral(PV_PRIVACY_POLICY_URL); }

PrivacyPolicyRow::PrivacyPolicyRow(StateContainer& container, QWidget* parent)
    : QPushButton(parent), container_(container) {
  setObjectName(QStringLiteral("PrivacyPolicyRow"));
  setText(QStringLiteral("Privacy policy"));
  setFlat(true);
  setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  setLayoutDirection(Qt::LeftToRight);
  connect(this, &QPushButton::clicked, this, &PrivacyPolicyRow::open);
}

void PrivacyPolicyRow::open() {
  // The bar's host is taken before the wait: the row may be gone after it.
  QPointer<SnackBarHost> host = nearestSnackBarHost(this);
  const QString address = privacyPolicyAddress();
  const auto opener = container_.read(privacyPolicyOpenerProvider);
  whenFinished(opener(address), [host, address](const QFuture<bool>& answer) {
    const bool opened = holdsValue(answer) && answer.result();
    if (!opened && host) (void)showFailureSnackBarOnce(*host, QStringLiteral("Could not open ") + address);
  });
}

}  // namespace pv
