#include "ui/import/feeds/plaid_connections_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "import/feeds/aggregator/plaid_connections.h"
#include "import/feeds/aggregator/plaid_inbox_drain.h"
#include "import/feeds/aggregator/plaid_link_service.h"
#include "import/feeds/aggregator/plaid_open_lease.h"
#include "ui/cloud/account/two_step_rows.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/platform/screen_actions.h"
#include "ui/import/feeds/plaid_screen_parts.h"

namespace pv {
namespace {

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
  auto* made = new QPushButton(text, parent);
  made->setObjectName(name);
  return made;
}

// The message of a refusal of the back end, or none for any other failure.
std::optional<QString> linkRefusal(const std::exception_ptr& failure, bool* signInAgain = nullptr) {
  try {
    std::rethrow_exception(failure);
  } catch (const PlaidLinkSignInAgain& again) {
    if (signInAgain != nullptr) *signInAgain = true;
    return again.message();
  } catch (const PlaidLinkException& refused) {
    return refused.message();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

PlaidConnectionsList::PlaidConnectionsList(StateContainer& state, UrlOpener open, QWidget* parent)
    : QWidget(parent), state_(state), open_(std::move(open)) {
  setObjectName(QStringLiteral("plaid-connections"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  error_ = plaidSmallLine({}, QStringLiteral("plaid-connections-error"), this, kPlaidErrorColour);
  error_->hide();
  layout_->addWidget(error_);
  twoStep_ = new TwoStepBankCard(state_, this);
  twoStep_->hide();
  layout_->addWidget(twoStep_);
  refreshWatch_ = state_.listen(plaidConnectionsRefreshProvider, [this](const int*, const int&) { reload(); });
}

PlaidConnectionsList::~PlaidConnectionsList() { rows_.clear(); }

void PlaidConnectionsList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!std::exchange(shownOnce_, true)) reload();
}

void PlaidConnectionsList::reload() {
  const std::optional<QString> uid = state_.read(currentUserUidProvider);
  if (!uid || uid->isEmpty()) return;
  const int generation = ++loadGeneration_;
  loading_ = true;
  QFuture<QList<PlaidInboxItem>> listing =
      listPlaidItems(state_.read(plaidOpenLeaseResolverProvider), state_.read(plaidInboxSourceProvider), *uid);
  whenFinished(this, listing, [this, generation](const QFuture<QList<PlaidInboxItem>>& listed) {
    if (generation != loadGeneration_) return;
    loading_ = false;
    if (holdsValue(listed)) {
      items_ = listed.result();
      loadError_.reset();
    } else {
      loadError_ = kPlaidLoadFailed;
    }
    rebuild();
  });
}

const PlaidConnectionsList::RowUi* PlaidConnectionsList::row(const QString& itemId) const {
  const auto found = rows_.find(itemId);
  return found == rows_.end() ? nullptr : &found->second;
}

PlaidConnectionsList::RowUi& PlaidConnectionsList::rowOf(const QString& itemId) { return rows_[itemId]; }

const PlaidInboxItem* PlaidConnectionsList::itemOf(const QString& itemId) const {
  if (!items_) return nullptr;
  for (const PlaidInboxItem& item : *items_) {
    if (item.itemId == itemId) return &item;
  }
  return nullptr;
}

void PlaidConnectionsList::setRow(const QString& itemId, Step step, std::optional<QString> message, bool isError) {
  RowUi& ui = rowOf(itemId);
  ui.step = step;
  ui.message = std::move(message);
  ui.messageIsError = isError;
  rebuild();
}

void PlaidConnectionsList::bumpRefresh() {
  state_.set(plaidConnectionsRefreshProvider, state_.read(plaidConnectionsRefreshProvider) + 1);
}

void PlaidConnectionsList::disconnectItem(const QString& itemId, bool force) {
  const std::optional<QString> uid = state_.read(currentUserUidProvider);
  if (!uid || uid->isEmpty()) return;
  setRow(itemId, Step::working);
  PlaidDisconnectParts parts{state_.read(documentManagerProvider).database, state_.read(plaidInboxDrainProvider),
                             state_.read(plaidInboxSourceProvider), state_.read(plaidOpenLeaseResolverProvider),
                             state_.read(plaidLinkServiceProvider)};
  QFuture<PlaidDisconnectOutcome> disconnecting;
  if (!parts.db || !parts.drain || !parts.links) {
    disconnecting = QtFuture::makeExceptionalFuture<PlaidDisconnectOutcome>(
        std::make_exception_ptr(std::runtime_error("no document or no link service")));
  } else {
    disconnecting = plaidDisconnect(std::move(parts), *uid, itemId, force);
  }
  whenFinished(this, disconnecting, [this, itemId](const QFuture<PlaidDisconnectOutcome>& ended) {
    if (!holdsValue(ended)) {
      const std::exception_ptr failure = failureOf(ended);
      const std::optional<QString> refusal = failure ? linkRefusal(failure) : std::nullopt;
      setRow(itemId, Step::idle, refusal.value_or(kPlaidDisconnectFailed), true);
      return;
    }
    const PlaidDisconnectOutcome outcome = ended.result();
    switch (outcome.kind) {
      case PlaidDisconnectOutcome::Kind::drainFailed:
        setRow(itemId, Step::idle, outcome.drainSentence, true);
        return;
      case PlaidDisconnectOutcome::Kind::waiting: {
        RowUi& ui = rowOf(itemId);
        ui.batches = outcome.batches;
        ui.unopenable = outcome.unopenable;
        setRow(itemId, Step::warn);
        return;
      }
      case PlaidDisconnectOutcome::Kind::unlinked:
        setRow(itemId, Step::idle);
        reload();
        bumpRefresh();
        return;
    }
  });
}

void PlaidConnectionsList::reconnectItem(const QString& itemId) {
  const std::optional<QString> uid = state_.read(currentUserUidProvider);
  const PlaidInboxItem* item = itemOf(itemId);
  if (!uid || uid->isEmpty() || item == nullptr || !plaidReconnectEnabled(*item)) return;
  if (rowOf(itemId).step == Step::working) return;
  setRow(itemId, Step::working);
  const std::shared_ptr<const PlaidLinkService> links = state_.read(plaidLinkServiceProvider);
  const QString institutionId = item->institutionId;
  const QString userId = *uid;
  QFuture<PlaidLinkResult> starting =
      links ? thenOn(this, readHeldPlaidLinkKey(state_.read(plaidOpenLeaseResolverProvider), userId),
                     [links, institutionId](const std::optional<PlaidLinkKey>& key) {
                       return links->createLinkToken(key, institutionId);
                     })
            : QtFuture::makeExceptionalFuture<PlaidLinkResult>(std::make_exception_ptr(std::runtime_error("no link service")));
  // Only an https address reaches the browser (or the fakes' loopback one).
  const bool loopback = links && links->allowsLoopbackHttp();
  QFuture<PlaidLinkResult> opened = thenOn(this, starting, [this, loopback](const PlaidLinkResult& result) {
    return openHostedLinkPage(this, open_, result, loopback);
  });
  whenFinished(this, opened, [this, itemId, userId, links](const QFuture<PlaidLinkResult>& ended) {
    if (!holdsValue(ended)) {
      bool signInAgain = false;
      const std::exception_ptr failure = failureOf(ended);
      const std::optional<QString> refusal = failure ? linkRefusal(failure, &signInAgain) : std::nullopt;
      setRow(itemId, Step::idle, refusal.value_or(kPlaidReconnectFailed), true);
      if (signInAgain) {
        if (const ScreenAction signIn = state_.read(showSignInDialogProvider)) signIn(this);
      }
      return;
    }
    RowUi& ui = rowOf(itemId);
    ui.sessionWatch.reset();
    const QPointer<PlaidConnectionsList> self(this);
    try {
      ui.sessionWatch = links->watchSession(userId, ended.result().linkToken)(
          [self, itemId](const PlaidLinkSessionStatus& status) {
            PlaidConnectionsList* const list = self.data();
            if (list == nullptr) return;
            switch (status) {
              case PlaidLinkSessionStatus::connected:
                list->rowOf(itemId).sessionWatch.reset();
                list->afterReconnect(itemId);
                return;
              case PlaidLinkSessionStatus::exited:
                list->rowOf(itemId).sessionWatch.reset();
                list->setRow(itemId, Step::idle, QStringLiteral("Reconnecting was cancelled."), false);
                return;
              case PlaidLinkSessionStatus::failed:
                list->rowOf(itemId).sessionWatch.reset();
                list->setRow(itemId, Step::idle, QStringLiteral("That didn’t go through — please try again."), true);
                return;
              case PlaidLinkSessionStatus::pending:
                return;
            }
          },
          {});
    } catch (...) {
      setRow(itemId, Step::idle, kPlaidReconnectFailed, true);
    }
  });
}

void PlaidConnectionsList::afterReconnect(const QString& itemId) {
  const std::optional<QString> uid = state_.read(currentUserUidProvider);
  const std::shared_ptr<PlaidInboxDrain> drain = state_.read(plaidInboxDrainProvider);
  const auto finishWith = [this, itemId](std::optional<QString> message, bool isError) {
    setRow(itemId, Step::idle, std::move(message), isError);
    reload();
    bumpRefresh();
  };
  if (!uid || !drain) return finishWith(std::nullopt, false);
  whenFinished(this, drain->drain(*uid), [finishWith](const QFuture<PlaidDrainReport>& drained) {
    if (!holdsValue(drained)) return finishWith(std::nullopt, false);
    const PlaidDrainReport report = drained.result();
    finishWith(plaidDrainSummary(report), report.failure.has_value());
  });
}

void PlaidConnectionsList::rebuild() {
  // Later: a button of the old cards may be telling its click.
  if (QWidget* const old = std::exchange(cards_, nullptr)) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  error_->setText(loadError_.value_or(QString()));
  error_->setVisible(loadError_.has_value());
  const bool listed = !loadError_ && items_ && !items_->isEmpty();
  twoStep_->setVisible(listed);
  if (!listed) return;
  cards_ = new QWidget(this);
  cards_->setObjectName(QStringLiteral("plaid-connection-cards"));
  auto* column = new QVBoxLayout(cards_);
  column->setContentsMargins(0, 0, 0, 0);
  QLabel* heading = plainLabel(QStringLiteral("Connected banks"), cards_);
  heading->setObjectName(QStringLiteral("plaid-connections-heading"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading);
  for (const PlaidInboxItem& item : *items_) column->addWidget(card(item, rowOf(item.itemId)));
  layout_->insertWidget(layout_->indexOf(twoStep_), cards_);
}

QWidget* PlaidConnectionsList::card(const PlaidInboxItem& item, const RowUi& ui) {
  auto* box = new QWidget(cards_);
  box->setObjectName(QStringLiteral("plaid-connection-") + item.itemId);
  auto* column = new QVBoxLayout(box);
  const QString itemId = item.itemId;

  auto* first = new QHBoxLayout;
  QLabel* name = plainLabel(item.institutionName.isEmpty() ? QStringLiteral("Bank") : item.institutionName, box);
  name->setObjectName(QStringLiteral("plaid-connection-name"));
  first->addWidget(name);
  QString chipText;
  QColor chipColour;
  switch (plaidConnectionChipForItem(item)) {
    case PlaidConnectionChip::connected:
      chipText = QStringLiteral("Connected");
      chipColour = palette().color(QPalette::Highlight);
      break;
    case PlaidConnectionChip::needsSignIn:
      chipText = QStringLiteral("Needs sign-in");
      chipColour = palette().color(QPalette::Link);
      break;
    case PlaidConnectionChip::error:
      chipText = QStringLiteral("Error");
      chipColour = kPlaidErrorColour;
      break;
  }
  QLabel* chip = plainLabel(chipText, box);
  chip->setObjectName(QStringLiteral("plaid-connection-chip"));
  chip->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 8px; padding: 0 6px; }")
                          .arg(chipColour.name()));
  first->addWidget(chip);
  first->addStretch(1);
  column->addLayout(first);

  if (!item.accounts.isEmpty()) column->addWidget(plaidSmallLine(plaidAccountsLine(item), QStringLiteral("plaid-connection-accounts"), box));

  auto* strip = new QHBoxLayout;
  const QString bankName = item.institutionName.isEmpty() ? QStringLiteral("this bank") : item.institutionName;
  switch (ui.step) {
    case Step::confirm: {
      strip->addWidget(plaidSmallLine(QStringLiteral("Disconnect ") + bankName + QStringLiteral("? Transactions already in your ledger stay."),
                                 QStringLiteral("plaid-connection-confirm-text"), box),
                       1);
      QPushButton* yes = button(QStringLiteral("Disconnect"), QStringLiteral("plaid-connection-confirm"), box);
      connect(yes, &QPushButton::clicked, this, [this, itemId] { disconnectItem(itemId, false); });
      QPushButton* no = button(QStringLiteral("Cancel"), QStringLiteral("plaid-connection-cancel"), box);
      connect(no, &QPushButton::clicked, this, [this, itemId] { setRow(itemId, Step::idle); });
      strip->addWidget(yes);
      strip->addWidget(no);
      break;
    }
    case Step::warn: {
      const int n = ui.batches;
      QString text = QString::number(n) + QStringLiteral(" bank update") + (n == 1 ? QString() : QStringLiteral("s")) +
                     QStringLiteral(" from this bank ha") + (n == 1 ? QStringLiteral("s") : QStringLiteral("ve")) +
                     QStringLiteral("n’t reached your ledger yet and would be lost.");
      if (ui.unopenable > 0) text += QStringLiteral(" Some can’t be opened on this device.");
      strip->addWidget(plaidSmallLine(text, QStringLiteral("plaid-connection-warning"), box, kPlaidErrorColour), 1);
      QPushButton* anyway = button(QStringLiteral("Disconnect anyway"), QStringLiteral("plaid-connection-force"), box);
      connect(anyway, &QPushButton::clicked, this, [this, itemId] { disconnectItem(itemId, true); });
      QPushButton* no = button(QStringLiteral("Cancel"), QStringLiteral("plaid-connection-cancel"), box);
      connect(no, &QPushButton::clicked, this, [this, itemId] { setRow(itemId, Step::idle); });
      strip->addWidget(anyway);
      strip->addWidget(no);
      break;
    }
    case Step::idle:
    case Step::working: {
      const bool working = ui.step == Step::working;
      if (plaidReconnectOffered(item)) {
        QPushButton* reconnect = button(QStringLiteral("Reconnect"), QStringLiteral("plaid-connection-reconnect"), box);
        reconnect->setEnabled(!working && plaidReconnectEnabled(item));
        connect(reconnect, &QPushButton::clicked, this, [this, itemId] { reconnectItem(itemId); });
        strip->addWidget(reconnect);
      }
      QPushButton* disconnect = button(QStringLiteral("Disconnect"), QStringLiteral("plaid-connection-disconnect"), box);
      disconnect->setFlat(true);
      disconnect->setEnabled(!working);
      connect(disconnect, &QPushButton::clicked, this, [this, itemId] { setRow(itemId, Step::confirm); });
      strip->addWidget(disconnect);
      if (working) {
        auto* spinner = new QProgressBar(box);
        spinner->setObjectName(QStringLiteral("plaid-connection-working"));
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(60);
        spinner->setTextVisible(false);
        strip->addWidget(spinner);
      }
      strip->addStretch(1);
      break;
    }
  }
  column->addLayout(strip);

  if (item.keyMismatch) {
    column->addWidget(plaidSmallLine(QStringLiteral("This connection can’t receive transactions: it was set up under a different "
                                               "Cloud key. Disconnect it and connect the bank again."),
                                QStringLiteral("plaid-connection-mismatch"), box, kPlaidErrorColour));
  }
  if (plaidReconnectOffered(item) && item.institutionId.isEmpty()) {
    column->addWidget(plaidSmallLine(QStringLiteral("This connection can’t be reconnected here. Disconnect it and connect the bank again."),
                                QStringLiteral("plaid-connection-no-reconnect"), box));
  }
  if (ui.message) {
    QLabel* message = plaidSmallLine(*ui.message, QStringLiteral("plaid-connection-message"), box,
                                ui.messageIsError ? std::optional(kPlaidErrorColour) : std::nullopt);
    message->setProperty("isError", ui.messageIsError);
    column->addWidget(message);
  }
  return box;
}

}  // namespace pv
