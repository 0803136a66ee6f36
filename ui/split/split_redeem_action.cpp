#include "ui/split/split_redeem_action.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "split/cloud/loftdesk_split_claim_service.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/split/splits_page_actions.h"

namespace pv {
namespace {

QObject* application() { return QCoreApplication::instance(); }

QLineEdit* nameField(QWidget* parent) {
  auto* name = new QLineEdit(parent);
  name->setObjectName(QStringLiteral("redeem-display-name"));
  name->setPlaceholderText(QStringLiteral("Your name in the group (optional)"));
  name->setMaxLength(80);
  return name;
}

QPushButton* button(const char* objectName, const QString& text, QWidget* parent) {
  auto* made = new QPushButton(parent);
  made->setObjectName(QString::fromLatin1(objectName));
  setLiteralText(*made, text);
  made->setAutoDefault(false);
  return made;
}

void showOutcome(QWidget* over, const LoftdeskSplitClaimOutcome& outcome) {
  if (!outcome.succeeded()) {
    showSplitsFailure(over, messageIn(outcome));
    return;
  }
  if (SnackBarHost* host = over != nullptr ? nearestSnackBarHost(over) : nullptr) {
    (void)host->show({.message = messageIn(outcome)});
  }
}

// The dialog's result once it closes (or goes); WA_DeleteOnClose.
template <class Dialog, class Read>
auto closedWith(Dialog* dialog, Read read) {
  using Value = decltype(read(*dialog, 0));
  struct Closing {
    QPromise<Value> promise;
    bool done = false;
    void finish(Value value) {
      if (std::exchange(done, true)) return;
      promise.addResult(std::move(value));
      promise.finish();
    }
  };
  auto closing = std::make_shared<Closing>();
  closing->promise.start();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [closing, dialog, read](int result) { closing->finish(read(*dialog, result)); });
  QObject::connect(dialog, &QObject::destroyed, [closing] { closing->finish(Value{}); });
  dialog->open();
  return closing->promise.future();
}

struct PendingChoice {
  int result = PendingInviteDialog::later;
  QString displayName;
};

// The only offer open at a time.
QPointer<PendingInviteDialog>& openOffer() {
  static QPointer<PendingInviteDialog> offer;
  return offer;
}

}  // namespace

RedeemInviteDialog::RedeemInviteDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("redeem-invite-dialog"));
  setWindowTitle(QStringLiteral("Redeem an invite"));
  auto* column = new QVBoxLayout(this);
  code_ = new QLineEdit(this);
  code_->setObjectName(QStringLiteral("redeem-token-field"));
  code_->setPlaceholderText(QStringLiteral("pvsplit_…"));
  column->addWidget(code_);
  QLabel* explanation = plainLabel(QStringLiteral("Paste the invite code from a split message."), this);
  explanation->setObjectName(QStringLiteral("redeem-explanation"));
  column->addWidget(explanation);
  name_ = nameField(this);
  column->addWidget(name_);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  QPushButton* cancel = button("redeem-cancel", QStringLiteral("Cancel"), this);
  QPushButton* redeem = button("redeem-submit", QStringLiteral("Redeem"), this);
  redeem->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(redeem);
  column->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(redeem, &QPushButton::clicked, this, &QDialog::accept);
  connect(code_, &QLineEdit::returnPressed, this, &QDialog::accept);
  code_->setFocus();
}

RedeemInviteEntry RedeemInviteDialog::entry() const {
  return {code_->text().trimmed(), name_->text().trimmed()};
}

PendingInviteDialog::PendingInviteDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("pending-invite-dialog"));
  setWindowTitle(QStringLiteral("Join a shared split?"));
  auto* column = new QVBoxLayout(this);
  QLabel* text = plainLabel(QStringLiteral("A link asked to add a shared split to your account. Join it only if you "
                                           "know who sent it; its members will see the name you give here."),
                            this);
  text->setObjectName(QStringLiteral("pending-invite-text"));
  text->setWordWrap(true);
  column->addWidget(text);
  name_ = nameField(this);
  column->addWidget(name_);
  auto* row = new QHBoxLayout();
  QPushButton* declineButton = button("pending-invite-decline", QStringLiteral("Decline"), this);
  row->addWidget(declineButton);
  row->addStretch(1);
  QPushButton* laterButton = button("pending-invite-later", QStringLiteral("Not now"), this);
  QPushButton* joinButton = button("pending-invite-join", QStringLiteral("Join"), this);
  row->addWidget(laterButton);
  row->addWidget(joinButton);
  column->addLayout(row);
  connect(declineButton, &QPushButton::clicked, this, [this] { done(decline); });
  connect(laterButton, &QPushButton::clicked, this, [this] { done(later); });
  connect(joinButton, &QPushButton::clicked, this, [this] { done(join); });
  laterButton->setFocus();
}

QString PendingInviteDialog::displayName() const { return name_->text().trimmed(); }

QFuture<void> redeemInvite(StateContainer& state, QWidget* over, std::shared_ptr<CloudSplitClaimService> service) {
  if (!requireSignedIn(state, over)) return QtFuture::makeReadyFuture();
  QPointer<QWidget> page(over);
  std::shared_ptr<AuthService> auth = state.read(authServiceProvider);
  auto* dialog = new RedeemInviteDialog(dialogParent(over));
  const QFuture<RedeemInviteEntry> entered =
      closedWith(dialog, [](const RedeemInviteDialog& shown, int result) {
        return result == QDialog::Accepted ? shown.entry() : RedeemInviteEntry{};
      });
  struct Asked {
    RedeemInviteEntry entry;
    std::optional<QString> idToken;
  };
  const QFuture<std::optional<Asked>> asked =
      thenOn(application(), entered, [page, auth](const RedeemInviteEntry& entry) -> QFuture<std::optional<Asked>> {
        if (entry.code.isEmpty()) return QtFuture::makeReadyFuture(std::optional<Asked>());
        if (!SplitClaimWire::isClaimToken(entry.code)) {
          if (!page.isNull()) showSplitsFailure(page.data(), QString::fromUtf8(kSplitNotAnInviteCode));
          return QtFuture::makeReadyFuture(std::optional<Asked>());
        }
        if (!auth) return QtFuture::makeReadyFuture(std::optional<Asked>(Asked{entry, std::nullopt}));
        return thenOn(application(), auth->freshIdToken(), [entry](const std::optional<QString>& token) {
          return std::optional<Asked>(Asked{entry, token});
        });
      });
  const QFuture<std::optional<LoftdeskSplitClaimOutcome>> redeemed = thenOn(
      application(), asked,
      [page, auth, service](const std::optional<Asked>& ask) -> QFuture<std::optional<LoftdeskSplitClaimOutcome>> {
        if (!ask) return QtFuture::makeReadyFuture(std::optional<LoftdeskSplitClaimOutcome>());
        if (!ask->idToken || ask->idToken->isEmpty() || !service) {
          if (!page.isNull()) showSplitsFailure(page.data(), QString::fromUtf8(kSplitSignInToRedeem));
          return QtFuture::makeReadyFuture(std::optional<LoftdeskSplitClaimOutcome>());
        }
        CredentialRefresh refresh = [auth] { return auth->forceFreshIdToken(); };
        return thenOn(application(),
                      service->redeemManualToken(ask->entry.displayName, std::move(refresh), *ask->idToken,
                                                 ask->entry.code),
                      [](const LoftdeskSplitClaimOutcome& outcome) { return std::optional(outcome); });
      });
  return continueOn(application(), redeemed, [page](const QFuture<std::optional<LoftdeskSplitClaimOutcome>>& ended) {
    if (page.isNull()) return;
    if (const std::exception_ptr failure = failureOf(ended)) {
      try {
        std::rethrow_exception(failure);
      } catch (const LoftdeskSplitClaimException& refused) {
        showSplitsFailure(page.data(), refused.message());
      } catch (...) {
        showSplitsFailure(page.data(), classifyFault(failure).message());
      }
      return;
    }
    if (holdsValue(ended) && ended.result()) showOutcome(page.data(), *ended.result());
  });
}

QFuture<void> offerPendingInvite(StateContainer& state, QWidget* over, std::shared_ptr<CloudSplitClaimService> service) {
  const AuthSession* session = state.read(authSessionProvider).dataOrNull();
  if (!service || session == nullptr || !session->uid || session->uid->isEmpty()) return QtFuture::makeReadyFuture();
  QPointer<QWidget> page(over);
  std::shared_ptr<AuthService> auth = state.read(authServiceProvider);
  const QFuture<std::optional<PendingChoice>> chosen = thenOn(
      application(), service->loaded(), [page, service]() -> QFuture<std::optional<PendingChoice>> {
        QWidget* const shownOver = page.data();
        if (!service->hasPending() || !openOffer().isNull() || shownOver == nullptr || !shownOver->isVisible()) {
          return QtFuture::makeReadyFuture(std::optional<PendingChoice>());
        }
        auto* dialog = new PendingInviteDialog(dialogParent(shownOver));
        openOffer() = dialog;
        return closedWith(dialog, [](const PendingInviteDialog& shown, int result) {
          return std::optional(PendingChoice{result, shown.displayName()});
        });
      });
  const QFuture<std::optional<LoftdeskSplitClaimOutcome>> redeemed = thenOn(
      application(), chosen,
      [page, auth, service](const std::optional<PendingChoice>& choice) -> QFuture<std::optional<LoftdeskSplitClaimOutcome>> {
        const auto none = [] { return QtFuture::makeReadyFuture(std::optional<LoftdeskSplitClaimOutcome>()); };
        if (!choice || choice->result == PendingInviteDialog::later) return none();
        if (choice->result == PendingInviteDialog::decline) {
          service->discardPending();
          return none();
        }
        if (!auth) return none();
        return thenOn(application(), auth->freshIdToken(),
                      [page, auth, service, name = choice->displayName](
                          const std::optional<QString>& token) -> QFuture<std::optional<LoftdeskSplitClaimOutcome>> {
                        if (!token || token->isEmpty()) {
                          if (!page.isNull()) showSplitsFailure(page.data(), QString::fromUtf8(kSplitSignInToRedeem));
                          return QtFuture::makeReadyFuture(std::optional<LoftdeskSplitClaimOutcome>());
                        }
                        CredentialRefresh refresh = [auth] { return auth->forceFreshIdToken(); };
                        return service->redeemPending(name, std::move(refresh), *token);
                      });
      });
  return continueOn(application(), redeemed, [page](const QFuture<std::optional<LoftdeskSplitClaimOutcome>>& ended) {
    if (page.isNull()) return;
    if (const std::exception_ptr failure = failureOf(ended)) {
      showSplitsFailure(page.data(), classifyFault(failure).message());
      return;
    }
    // None: kept for a later try, and nothing to say.
    if (holdsValue(ended) && ended.result()) showOutcome(page.data(), *ended.result());
  });
}

}  // namespace pv
