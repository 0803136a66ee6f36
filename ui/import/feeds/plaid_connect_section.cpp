#include "ui/import/feeds/plaid_connect_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/navigation/destination_ids.h"
#include "app/state/async_value.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "core/future_watch.h"
#include "import/feeds/aggregator/plaid_link_service.h"
#include "import/feeds/aggregator/plaid_open_lease.h"
#include "import/feeds/server_feature_switch.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/platform/screen_actions.h"
#include "ui/import/feeds/plaid_screen_parts.h"
#include "ui/import/feeds/plaid_sync_controls.h"

namespace pv {
namespace {

QWidget* checkedLine(const QString& name, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* across = new QHBoxLayout(row);
  across->setContentsMargins(0, 0, 0, 0);
  auto* mark = new QLabel(row);
  mark->setPixmap(symbolIcon(Symbol::check, parent->palette().color(QPalette::Highlight)).pixmap(18, 18));
  across->addWidget(mark);
  QLabel* text = plainLabel(QStringLiteral("Bank connected."), row);
  text->setObjectName(name);
  across->addWidget(text);
  across->addStretch(1);
  return row;
}

}  // namespace

PlaidConnectSection::PlaidConnectSection(StateContainer& state, UrlOpener open, QWidget* parent)
    : QWidget(parent), state_(state), open_(std::move(open)) {
  setObjectName(QStringLiteral("plaid-connect-section"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  list_ = new PlaidConnectionsList(state_, open_, this);
  sync_ = new PlaidSyncControls(state_, this);
  errorLine_ = plaidSmallLine({}, QStringLiteral("plaid-connect-error"), this, kPlaidErrorColour);
  layout_->addWidget(list_);
  layout_->addWidget(sync_);
  layout_->addWidget(errorLine_);
  offeredWatch_ = state_.listen(
      this, plaidBankFeedsOfferedProvider,
      [this](const bool*, const bool& offered) {
        offered_ = offered;
        rebuild();
      },
      true);
  keyWatch_ = state_.listen(
      this, plaidLocalKeyPresentProvider,
      [this](const AsyncValue<bool>*, const AsyncValue<bool>& present) {
        const bool* known = present.dataOrNull();
        keyPresent_ = known != nullptr ? std::optional<bool>(*known) : std::nullopt;
        rebuild();
      },
      true);
}

PlaidConnectSection::~PlaidConnectSection() { session_.reset(); }

void PlaidConnectSection::rebuild() {
  if (QWidget* const old = std::exchange(head_, nullptr)) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  head_ = new QWidget(this);
  auto* column = new QVBoxLayout(head_);
  column->setContentsMargins(0, 0, 0, 0);
  layout_->insertWidget(0, head_);
  const bool firstView = offered_ && !linkToken_;
  list_->setVisible(firstView);
  sync_->setVisible(firstView);
  errorLine_->setText(error_.value_or(QString()));
  errorLine_->setVisible(firstView && error_.has_value());

  if (!offered_) {
    column->addWidget(plaidSmallLine(kPlaidNotAvailable, QStringLiteral("aggregator-not-available"), head_));
    return;
  }
  if (linkToken_) {
    const PlaidLinkSessionStatus status = lastStatus_.value_or(PlaidLinkSessionStatus::pending);
    switch (status) {
      case PlaidLinkSessionStatus::connected:
        column->addWidget(checkedLine(QStringLiteral("plaid-session-status"), head_));
        break;
      case PlaidLinkSessionStatus::exited:
        column->addWidget(plaidSmallLine(QStringLiteral("Connection cancelled — you didn't finish in the browser."),
                               QStringLiteral("plaid-session-status"), head_));
        break;
      case PlaidLinkSessionStatus::failed:
        column->addWidget(plaidSmallLine(QStringLiteral("That connection didn't go through — please try again."),
                               QStringLiteral("plaid-session-status"), head_, kPlaidErrorColour));
        break;
      case PlaidLinkSessionStatus::pending: {
        auto* row = new QWidget(head_);
        auto* across = new QHBoxLayout(row);
        across->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new QProgressBar(row);
        spinner->setObjectName(QStringLiteral("plaid-session-waiting"));
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(40);
        spinner->setTextVisible(false);
        across->addWidget(spinner);
        across->addWidget(plaidSmallLine(QStringLiteral("Waiting for you to finish in your browser…"),
                               QStringLiteral("plaid-session-status"), row),
                          1);
        column->addWidget(row);
        break;
      }
    }
    if (status == PlaidLinkSessionStatus::exited || status == PlaidLinkSessionStatus::failed) {
      auto* again = new QPushButton(QStringLiteral("Try again"), head_);
      again->setObjectName(QStringLiteral("plaid-try-again"));
      connect(again, &QPushButton::clicked, this, &PlaidConnectSection::tryAgain);
      column->addWidget(again, 0, Qt::AlignLeft);
    }
    return;
  }

  column->addWidget(plaidSmallLine(QStringLiteral("Connect a bank account to automatically import transactions through Pennyvane "
                                        "Cloud. You'll finish in your browser."),
                         QStringLiteral("plaid-connect-intro"), head_));
  auto* connectButton = new QPushButton(symbolIcon(Symbol::bank, palette().color(QPalette::ButtonText)),
                                        busy_ ? QStringLiteral("Starting…") : QStringLiteral("Connect bank"), head_);
  connectButton->setObjectName(QStringLiteral("plaid-connect-bank"));
  connectButton->setEnabled(!busy_ && keyPresent_ == true);
  connect(connectButton, &QPushButton::clicked, this, &PlaidConnectSection::connectBank);
  column->addWidget(connectButton, 0, Qt::AlignLeft);
  if (keyPresent_ == false) {
    column->addWidget(plaidSmallLine(QStringLiteral("To connect a bank, set up Pennyvane Cloud sync on this device first — your "
                                          "bank transactions are sealed to your Cloud key."),
                           QStringLiteral("plaid-connect-key-hint"), head_));
    const std::vector<DestinationId> destinations = state_.read(appDestinationIdsProvider);
    if (std::ranges::find(destinations, DestinationId::cloud) != destinations.end()) {
      auto* openCloud = new QPushButton(QStringLiteral("Open Cloud"), head_);
      openCloud->setObjectName(QStringLiteral("plaid-open-cloud"));
      connect(openCloud, &QPushButton::clicked, this, [this] { (void)goToDestination(state_, DestinationId::cloud); });
      column->addWidget(openCloud, 0, Qt::AlignLeft);
    } else {
      column->addWidget(plaidSmallLine(QStringLiteral("Cloud sync setup isn’t available in this build yet."),
                             QStringLiteral("plaid-cloud-not-available"), head_));
    }
  }
  if (connected_) column->addWidget(checkedLine(QStringLiteral("plaid-bank-connected"), head_));
}

void PlaidConnectSection::connectBank() {
  const std::optional<QString> uid = state_.read(currentUserUidProvider);
  if (!uid || uid->isEmpty() || busy_) return;
  busy_ = true;
  error_.reset();
  connected_ = false;
  rebuild();
  const std::shared_ptr<const PlaidLinkService> links = state_.read(plaidLinkServiceProvider);
  if (!links) return failWith(std::make_exception_ptr(std::runtime_error("no link service")));
  QFuture<PlaidLinkResult> starting =
      thenOn(this, readHeldPlaidLinkKey(state_.read(plaidOpenLeaseResolverProvider), *uid),
             [links](const std::optional<PlaidLinkKey>& key) { return links->createLinkToken(key); });
  // Only an https address reaches the browser (or the fakes' loopback one).
  QFuture<PlaidLinkResult> opened = thenOn(this, starting, [this, links](const PlaidLinkResult& result) {
    return openHostedLinkPage(this, open_, result, links->allowsLoopbackHttp());
  });
  const QString userId = *uid;
  whenFinished(this, opened, [this, links, userId](const QFuture<PlaidLinkResult>& ended) {
    if (!holdsValue(ended)) return failWith(failureOf(ended));
    busy_ = false;
    linkToken_ = ended.result().linkToken;
    lastStatus_ = PlaidLinkSessionStatus::pending;
    session_.reset();
    const QPointer<PlaidConnectSection> self(this);
    try {
      session_ = links->watchSession(userId, *linkToken_)(
          [self](const PlaidLinkSessionStatus& status) {
            PlaidConnectSection* const section = self.data();
            if (section == nullptr) return;
            if (status == PlaidLinkSessionStatus::connected) {
              section->session_.reset();
              section->linkToken_.reset();
              section->lastStatus_.reset();
              section->error_.reset();
              section->connected_ = true;
              section->rebuild();
              section->list_->reload();
              return;
            }
            section->lastStatus_ = status;
            section->rebuild();
          },
          {});
    } catch (...) {
      linkToken_.reset();
      lastStatus_.reset();
      return failWith(std::current_exception());
    }
    rebuild();
  });
}

void PlaidConnectSection::failWith(const std::exception_ptr& failure) {
  error_ = kPlaidLinkFallback;
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const PlaidLinkSignInAgain& again) {
    error_ = again.message();
    if (const ScreenAction signIn = state_.read(showSignInDialogProvider)) signIn(this);
  } catch (const PlaidLinkException& refused) {
    error_ = refused.message();
  } catch (...) {
  }
  busy_ = false;
  rebuild();
}

void PlaidConnectSection::tryAgain() {
  session_.reset();
  linkToken_.reset();
  lastStatus_.reset();
  error_.reset();
  rebuild();
}

}  // namespace pv
