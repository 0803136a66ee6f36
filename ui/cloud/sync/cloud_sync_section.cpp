#include "ui/cloud/sync/cloud_sync_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "app/text/app_localizations.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/live_sync_values.h"
#include "cloud/sync/sync_status_line.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/status_lines.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_actions.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/platform/screen_actions.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QPushButton* filledButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setDefault(false);
  button->setAutoDefault(false);
  button->setProperty("filled", true);
  return button;
}

// A circular busy mark, 24 by 24.
QWidget* smallProgress(const char* name, QWidget* parent) {
  auto* busy = new QProgressBar(parent);
  busy->setObjectName(QString::fromLatin1(name));
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(24, 24);
  return busy;
}

// A row holding `button` at its start.
QWidget* buttonRow(QPushButton* button, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  button->setParent(row);
  line->addWidget(button);
  line->addStretch(1);
  return row;
}

// A column that holds a child made elsewhere, hidden while it holds none.
QWidget* holder(QWidget* parent) {
  auto* slot = new QWidget(parent);
  auto* column = new QVBoxLayout(slot);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  slot->hide();
  return slot;
}

// The locale's short time form without its seconds.
QString hourAndMinute(const QTime& time) {
  const QLocale locale;
  QString form = locale.timeFormat(QLocale::ShortFormat);
  form.remove(QRegularExpression(u"[.:]ss?"_s));
  return locale.toString(time, form);
}

// Shows `button`'s row or hides it.
void showRow(QPushButton* button, bool shown) { button->parentWidget()->setVisible(shown); }

void setShownText(QLabel* label, const std::optional<QString>& text) {
  if (text) label->setText(*text);
  label->setVisible(text.has_value());
}

}  // namespace

CloudSyncSection::CloudSyncSection(StateContainer& container, QWidget* parent)
    : QFrame(parent), container_(container) {
  setObjectName(u"cloud-sync-section"_s);
  setFrameShape(QFrame::StyledPanel);
  auto* slot = new QVBoxLayout(this);
  slot->setContentsMargins(16, 16, 16, 16);
  buildOnce(*slot);

  const auto again = [this](const auto&) { apply(); };
  container_.observe(this, currentUserUidProvider, again);
  container_.observe(this, currentUserEmailProvider, again);
  container_.observe(this, signInActionsProvider, again);
  container_.observe(this, documentManagerProvider, again);
  container_.observe(this, autoSyncStatusProvider, again);
  container_.observe(this, pullMissingKeyVersionsProvider, again);
  container_.observe(this, documentDiscoveryProvider, again);
  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  using Uid = AsyncValue<std::optional<QString>>;
  uidWatch_ = container_.listen(
      this, localDocumentUidProvider,
      [this, reporter](const Uid* previous, const Uid& next) {
        recordWhenErrored(reporter, previous, next, u"cloudSyncDocumentState"_s);
        if (next.isLoading()) return apply();
        const std::optional<QString> uid = next.hasData() ? next.value() : std::optional<QString>();
        if (next.hasData()) heldDocumentUid_ = next.value();
        if (uid != deliveredUid_) {
          deliveredUid_ = uid;
          clearCarriedSyncState();
        }
        apply();
      },
      true);
}

// The run that changed the uid tells its own outcome: the change it caused
// carries nothing away.
void CloudSyncSection::adoptDocumentUid(const std::optional<std::optional<QString>>& read) {
  if (!read) return;
  deliveredUid_ = *read;
  heldDocumentUid_ = *read;
}

std::optional<QString> CloudSyncSection::userUid() const { return container_.read(currentUserUidProvider); }

void CloudSyncSection::change(const std::function<void(State&)>& edit) {
  edit(state_);
  apply();
}

void CloudSyncSection::clearCarriedSyncState() {
  state_.syncStatusLine.reset();
  state_.startAgainTombstoned = false;
  state_.syncFailureLine.reset();
  state_.enableStatusLine.reset();
  state_.enableTombstoned = false;
  state_.enableErrorLine.reset();
  state_.enablePrompt.reset();
  state_.startAgainPrompt.reset();
  container_.controller(pullMissingKeyVersionsProvider).publish({});
}

void CloudSyncSection::buildOnce(QVBoxLayout& slot) {
  auto* body = new QWidget(this);
  body->setObjectName(u"cloud-sync-body"_s);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* headerRow = new QHBoxLayout();
  auto* icon = new QLabel(body);
  icon->setObjectName(u"cloud-sync-icon"_s);
  icon->setPixmap(symbolIcon(Symbol::sync, palette().color(QPalette::Highlight), 20).pixmap(20));
  headerRow->addWidget(icon);
  QLabel* header = bodyLine(u"Cloud sync"_s, "cloud-sync-header", body);
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);
  headerRow->addWidget(header, 1);
  column->addLayout(headerRow);

  // Signed out.
  signedOut_ = new QWidget(body);
  auto* out = new QVBoxLayout(signedOut_);
  out->setContentsMargins(0, 0, 0, 0);
  out->setSpacing(8);
  out->addWidget(bodyLine(u"Sign in to sync this document between your computers."_s, "cloud-sync-sign-in-text",
                          signedOut_));
  signIn_ = filledButton(u"Sign in"_s, "cloud-sync-sign-in", signedOut_);
  signIn_->setProperty("filled", QVariant());
  connect(signIn_, &QPushButton::clicked, this, [this] {
    const ScreenAction show = container_.read(showSignInDialogProvider);
    if (show) show(this);
  });
  out->addWidget(buttonRow(signIn_, signedOut_));
  column->addWidget(signedOut_);

  // Signed in: every line in the order shown, each hidden while it says
  // nothing.
  signedIn_ = new QWidget(body);
  QWidget* in = signedIn_;
  auto* lines = new QVBoxLayout(in);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(8);
  auto* who = new QHBoxLayout();
  signedInAs_ = bodyLine(QString(), "cloud-sync-signed-in-as", in);
  signedInAs_->setWordWrap(false);
  signedInAs_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  who->addWidget(signedInAs_, 1);
  QPushButton* signOutButton = dialogTextButton(u"Sign out"_s, "cloud-sync-sign-out", in);
  connect(signOutButton, &QPushButton::clicked, this, [this] { signOut(); });
  who->addWidget(signOutButton);
  lines->addLayout(who);
  documentIdentity_ = mutedLine(QString(), "cloud-sync-document-identity", in);
  lines->addWidget(documentIdentity_);

  documentLoading_ = smallProgress("cloud-sync-document-state-loading", in);
  documentError_ = failureLine(u"Couldn't check whether this document is synced. Try again in a moment."_s,
                               "cloud-sync-document-state-error", in);
  documentsTabHint_ = statusLine(u"Looking for a document that already syncs? Open the Documents tab instead — "
                                 u"Enable creates a brand-new one."_s,
                                 "cloud-sync-documents-tab-hint", in);
  enable_ = filledButton(QString(), "cloud-sync-enable", in);
  connect(enable_, &QPushButton::clicked, this, [this] { confirmThenEnableSync(); });
  refusedLine_ = failureLine(u"This document's key was refused during recovery, so it can't sync from this "
                             u"computer yet. Open Cloud Devices and re-anchor this account, then start it again "
                             u"here."_s,
                             "cloud-sync-refused-line", in);
  startAgain_ = filledButton(QString(), "cloud-sync-start-again", in);
  connect(startAgain_, &QPushButton::clicked, this, [this] { confirmThenStartAgain(); });
  syncNow_ = filledButton(QString(), "cloud-sync-now", in);
  connect(syncNow_, &QPushButton::clicked, this, [this] { syncNow(); });
  const auto setUpAgain = [&](const char* name) {
    QPushButton* button = dialogActionButton(QString(), name, in);
    connect(button, &QPushButton::clicked, this, [this] { setUpThisDeviceAgain(); });
    return button;
  };
  enableStatus_ = statusLine(QString(), "cloud-sync-enable-status", in);
  enableSetUpAgain_ = setUpAgain("cloud-sync-set-up-again");
  enablePromptSlot_ = holder(in);
  enableError_ = failureLine(QString(), "cloud-sync-enable-error", in);
  autoSync_ = new QWidget(in);
  autoSync_->setObjectName(u"auto-sync-status"_s);
  auto* autoLines = new QVBoxLayout(autoSync_);
  autoLines->setContentsMargins(0, 0, 0, 0);
  autoLines->setSpacing(2);
  syncStatus_ = statusLine(QString(), "cloud-sync-status", in);
  startAgainSetUpAgain_ = setUpAgain("cloud-sync-start-again-set-up-again");
  startAgainPromptSlot_ = holder(in);
  failure_ = failureLine(QString(), "cloud-sync-failure", in);
  belowSlot_ = holder(in);
  for (QWidget* line : std::initializer_list<QWidget*>{
           documentLoading_, documentError_, documentsTabHint_, buttonRow(enable_, in), refusedLine_,
           buttonRow(startAgain_, in), buttonRow(syncNow_, in), enableStatus_, buttonRow(enableSetUpAgain_, in),
           enablePromptSlot_, enableError_, autoSync_, syncStatus_, buttonRow(startAgainSetUpAgain_, in),
           startAgainPromptSlot_, failure_, belowSlot_}) {
    lines->addWidget(line);
  }
  column->addWidget(signedIn_);
  slot.addWidget(body);
}

void CloudSyncSection::apply() {
  const std::optional<QString> uid = userUid();
  signedOut_->setVisible(!uid);
  signedIn_->setVisible(uid.has_value());
  if (!uid) {
    signIn_->setEnabled(container_.read(signInActionsProvider) != nullptr);
    buildWatches_.clear();
    for (QWidget* carried : {static_cast<QWidget*>(missingKeySection_), static_cast<QWidget*>(accessSection_)}) {
      if (carried != nullptr) carried->hide();
    }
    return;
  }
  applySignedIn(*uid);
}

void CloudSyncSection::applySignedIn(const QString& uid) {
  signedInAs_->setText(signedInAsText(container_.read(currentUserEmailProvider)));
  const DocumentSession session = container_.read(documentManagerProvider);
  documentIdentity_->setText(u"Document: "_s + session.name);

  const AsyncValue<std::optional<QString>> local = container_.read(localDocumentUidProvider);
  documentLoading_->setVisible(local.isLoading());
  documentError_->setVisible(!local.isLoading() && local.hasError());
  const bool unsynced = local.hasData() && !local.value();
  bool foundSome = false;
  if (unsynced) {
    const AsyncValue<std::shared_ptr<const DocumentDiscoveryResult>> discovery =
        container_.read(documentDiscoveryProvider);
    const auto* found = discovery.hasData() && discovery.value()
                            ? std::get_if<DocumentDiscoveryFound>(discovery.value().get())
                            : nullptr;
    foundSome = found != nullptr && !found->entries.isEmpty();
  }
  documentsTabHint_->setVisible(foundSome);
  showRow(enable_, unsynced);
  enable_->setText(state_.enabling ? u"Enabling…"_s : u"Enable cloud sync for this document"_s);
  enable_->setEnabled(!state_.enabling);
  applySyncOrStartAgain(local.hasData() && local.value() ? *local.value() : std::optional<QString>());

  const CloudPageSeams seams = container_.read(cloudPageSeamsProvider);
  for (QPushButton* button : {enableSetUpAgain_, startAgainSetUpAgain_}) {
    button->setText(state_.settingUpAgain ? u"Setting up…"_s : u"Set up this device again"_s);
    button->setEnabled(!state_.settingUpAgain);
  }
  // A prompt is made when its result arrives and dropped when it goes: every
  // run clears it before it sets a new one.
  const auto prompt = [&](QWidget* slot, const std::optional<DocumentSyncEnableResult>& result,
                          std::function<void(std::int64_t)> onContinue) {
    QWidget* held = slot->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!result) {
      delete held;
      slot->hide();
      return;
    }
    if (held == nullptr && seams.buildManifestContinuePrompt) {
      if (QWidget* made = seams.buildManifestContinuePrompt(*result, std::move(onContinue), slot)) {
        slot->layout()->addWidget(made);
        held = made;
      }
    }
    slot->setVisible(held != nullptr);
  };

  setShownText(enableStatus_, state_.enableStatusLine);
  showRow(enableSetUpAgain_, state_.enableStatusLine && state_.enableTombstoned);
  const QPointer<CloudSyncSection> self(this);
  prompt(enablePromptSlot_, state_.enablePrompt, [self](std::int64_t version) {
    if (self) self->enableSync(version);
  });
  setShownText(enableError_, state_.enableErrorLine);

  // The lines of automatic sync, one label a line.
  const std::shared_ptr<const AppLocalizations> catalogue = l10nOf(this);
  const AutoSyncStatus status = container_.read(autoSyncStatusProvider);
  QStringList autoLines;
  if (status.lastSyncedAt) {
    autoLines << catalogue->syncAutoLastSynced(hourAndMinute(status.lastSyncedAt->time()));
  }
  if (status.waiting > 0) {
    autoLines << catalogue->syncAutoWaiting(static_cast<int>(status.waiting));
    if (status.waitingForConnection) autoLines << u"Waiting for a connection."_s;
  }
  QList<QLabel*> labels = autoSync_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  while (labels.size() > autoLines.size()) delete labels.takeLast();
  for (qsizetype i = 0; i < autoLines.size(); ++i) {
    if (i < labels.size()) {
      labels[i]->setText(autoLines[i]);
    } else {
      autoSync_->layout()->addWidget(smallLine(autoLines[i], "auto-sync-status-line", autoSync_));
    }
  }
  autoSync_->setVisible(!autoLines.isEmpty());

  setShownText(syncStatus_, state_.syncStatusLine);
  showRow(startAgainSetUpAgain_, state_.syncStatusLine && state_.startAgainTombstoned);
  prompt(startAgainPromptSlot_, state_.startAgainPrompt, [self](std::int64_t version) {
    if (self) self->rematerialize(version);
  });
  // The failure line: the section's own, else automatic sync's.
  QString failure = state_.syncFailureLine.value_or(QString());
  if (failure.isEmpty() && status.line) failure = status.line->text(*catalogue);
  setShownText(failure_, failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));

  // The sections below keep their own state: made once per document and
  // user.
  const QString kept = heldDocumentUid_ ? *heldDocumentUid_ + u'\n' + uid + u'\n' + session.name : QString();
  if (kept != keptFor_) {
    keptFor_ = kept;
    delete missingKeySection_;
    delete accessSection_;
    if (heldDocumentUid_ && seams.buildMissingKeyVersionSection) {
      missingKeySection_ = seams.buildMissingKeyVersionSection(container_, *heldDocumentUid_, uid, belowSlot_);
      if (missingKeySection_) belowSlot_->layout()->addWidget(missingKeySection_);
    }
    if (heldDocumentUid_ && seams.buildDocumentAccessSection) {
      accessSection_ = seams.buildDocumentAccessSection(container_, *heldDocumentUid_, session.name, belowSlot_);
      if (accessSection_) belowSlot_->layout()->addWidget(accessSection_);
    }
  }
  const bool missing = !container_.read(pullMissingKeyVersionsProvider).empty();
  if (missingKeySection_) missingKeySection_->setVisible(missing);
  if (accessSection_) accessSection_->show();
  belowSlot_->setVisible((missingKeySection_ && missing) || accessSection_);
}

void CloudSyncSection::applySyncOrStartAgain(const std::optional<QString>& documentUid) {
  // Dropped once the new watches are in place.
  const std::vector<StateSubscription> previous = std::move(buildWatches_);
  buildWatches_.clear();
  bool refusedShown = false;
  bool startAgainShown = false;
  bool syncNowShown = false;
  if (documentUid) {
    QPointer<CloudSyncSection> self(this);
    // A later answer of either value brings the section up to date.
    auto redo = [self](const AsyncValue<bool>*, const AsyncValue<bool>&) {
      if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->apply(); }, Qt::QueuedConnection);
    };
    buildWatches_.push_back(container_.listen(documentSyncRefusedProvider, *documentUid, redo));
    const AsyncValue<bool> refused = container_.read(documentSyncRefusedProvider, *documentUid);
    if (refused.hasData() && refused.value()) {
      buildWatches_.push_back(container_.listen(accountWasReAnchoredProvider, redo));
      const AsyncValue<bool> reAnchored = container_.read(accountWasReAnchoredProvider);
      refusedShown = !(reAnchored.hasData() && reAnchored.value());
      startAgainShown = !refusedShown;
    } else {
      syncNowShown = true;
    }
  }
  refusedLine_->setVisible(refusedShown);
  showRow(startAgain_, startAgainShown);
  showRow(syncNow_, syncNowShown);
  startAgain_->setText(state_.syncing ? u"Syncing…"_s : u"Start again"_s);
  syncNow_->setText(state_.syncing ? u"Syncing…"_s : u"Sync now"_s);
  for (QPushButton* button : {startAgain_, syncNow_}) button->setEnabled(!state_.syncing);
}

}  // namespace pv
