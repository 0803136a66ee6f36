#include "ui/cloud/sync/cloud_sync_section.h"

#include <QCoreApplication>
#include <QDebug>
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
#include "app/state/state_container.h"
#include "app/state/telemetry_values.h"
#include "app/state/document_session.h"
#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/telemetry.h"
#include "app/text/app_localizations.h"
#include "cloud/blobs/attachment_sync.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/live_sync_values.h"
#include "cloud/sync/sync_status_line.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/error.h"
#include "database/engine/state_error.h"
#include "core/resilience.h"
#include "documents/encryption/settled_value.h"
#include "core/future_watch.h"
#include "cloud/flows/sync/enable_sync_flow.h"
#include "cloud/flows/sync/sync_now_flow.h"
#include "ui/cloud/sync/cloud_sync_actions.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/cloud/parts/confirm_dialog.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/status_lines.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/snack_bar.h"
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

// The section's confirm dialogs: the title over the text, 420 wide.
ConfirmDialogShape confirmShape(const QString& name, const QString& title, const QString& text,
                                const QString& acceptText) {
  return {.name = name, .windowTitle = title, .title = title, .body = text, .acceptText = acceptText};
}

enum class MismatchChoice { openSynced, newDocument, cancel };

QFuture<MismatchChoice> askMismatch(QWidget* over) {
  auto* dialog = new QDialog(dialogParent(over));
  dialog->setObjectName(u"binding-mismatch-dialog"_s);
  const QString title = u"This device isn't linked to this document"_s;
  dialog->setWindowTitle(title);
  QVBoxLayout* column = fixedWidthColumn(*dialog, 600);
  column->addWidget(dialogTitle(title, "binding-mismatch-title", dialog));
  column->addWidget(bodyLine(
      u"This device holds no binding for this synced document. This can happen if the file was copied from another "
      u"device, if this device's keychain was reset, or if the file was restored from a backup.\n\nYou can open the "
      u"synced document on this computer, or sync this file as a brand-new document. That uses one of your "
      u"account's 5 cloud-sync document slots, permanently, and won't merge with the original. Or cancel and leave "
      u"it unsynced for now."_s,
      "binding-mismatch-text", dialog));
  auto choice = std::make_shared<MismatchChoice>(MismatchChoice::cancel);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  const auto add = [&](const QString& label, const char* name, MismatchChoice answer, bool filled) {
    QPushButton* button = dialogActionButton(label, name, dialog, filled);
    buttons->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, choice, answer] {
      *choice = answer;
      dialog->accept();
    });
  };
  add(u"Cancel"_s, "binding-mismatch-cancel", MismatchChoice::cancel, false);
  add(u"Sync as a new document"_s, "binding-mismatch-new-document", MismatchChoice::newDocument, false);
  add(u"Open the synced document"_s, "binding-mismatch-open-synced", MismatchChoice::openSynced, true);
  column->addLayout(buttons);
  return openForAnswer<MismatchChoice>(
      dialog, [choice] { return *choice; }, MismatchChoice::cancel);
}

// Only for development builds' consoles.
void cloudDiagnostic(const QString& line) {
#ifndef NDEBUG
  qDebug().noquote() << line;
#else
  (void)line;
#endif
}

// The locale's short time form without its seconds.
QString hourAndMinute(const QTime& time) {
  const QLocale locale;
  QString form = locale.timeFormat(QLocale::ShortFormat);
  form.remove(QRegularExpression(u"[.:]ss?"_s));
  return locale.toString(time, form);
}

const char* kSyncDidNotFinish = "Sync didn't finish. Check your connection and try again.";

}  // namespace

CloudSyncSection::CloudSyncSection(StateContainer& container, QWidget* parent)
    : QFrame(parent), container_(container) {
  setObjectName(u"cloud-sync-section"_s);
  setFrameShape(QFrame::StyledPanel);
  slot_ = new QVBoxLayout(this);
  slot_->setContentsMargins(16, 16, 16, 16);

  const auto again = [this](const auto&) { rebuild(); };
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
                                        if (next.isLoading()) return rebuild();
                                        const std::optional<QString> uid =
                                            next.hasData() ? next.value() : std::optional<QString>();
                                        if (next.hasData()) heldDocumentUid_ = next.value();
                                        if (uid != deliveredUid_) {
                                          deliveredUid_ = uid;
                                          clearCarriedSyncState();
                                        }
                                        rebuild();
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
  rebuild();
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

void CloudSyncSection::rebuild() {
  // Dropped once the new build watches what it reads.
  const std::vector<StateSubscription> previous = std::move(buildWatches_);
  buildWatches_.clear();
  for (QWidget* carried : {static_cast<QWidget*>(missingKeySection_), static_cast<QWidget*>(accessSection_)}) {
    if (carried == nullptr) continue;
    carried->hide();
    carried->setParent(this);
  }
  if (body_ != nullptr) {
    slot_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  body_ = new QWidget(this);
  body_->setObjectName(u"cloud-sync-body"_s);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* headerRow = new QHBoxLayout();
  auto* icon = new QLabel(body_);
  icon->setObjectName(u"cloud-sync-icon"_s);
  icon->setPixmap(symbolIcon(Symbol::sync, palette().color(QPalette::Highlight), 20).pixmap(20));
  headerRow->addWidget(icon);
  QLabel* header = bodyLine(u"Cloud sync"_s, "cloud-sync-header", body_);
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);
  headerRow->addWidget(header, 1);
  column->addLayout(headerRow);

  const std::optional<QString> uid = userUid();
  if (!uid) {
    column->addWidget(bodyLine(u"Sign in to sync this document between your computers."_s, "cloud-sync-sign-in-text",
                               body_));
    QPushButton* signIn = filledButton(u"Sign in"_s, "cloud-sync-sign-in", body_);
    signIn->setProperty("filled", QVariant());
    signIn->setEnabled(container_.read(signInActionsProvider) != nullptr);
    connect(signIn, &QPushButton::clicked, this, [this] {
      const ScreenAction show = container_.read(showSignInDialogProvider);
      if (show) show(this);
    });
    auto* row = new QHBoxLayout();
    row->addWidget(signIn);
    row->addStretch(1);
    column->addLayout(row);
  } else {
    buildSignedIn(*column, body_, *uid);
  }
  slot_->addWidget(body_);
}

void CloudSyncSection::buildSignedIn(QVBoxLayout& column, QWidget* body, const QString& uid) {
  auto* who = new QHBoxLayout();
  QLabel* signedInAs = bodyLine(signedInAsText(container_.read(currentUserEmailProvider)), "cloud-sync-signed-in-as", body);
  signedInAs->setWordWrap(false);
  signedInAs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  who->addWidget(signedInAs, 1);
  QPushButton* signOutButton = dialogTextButton(u"Sign out"_s, "cloud-sync-sign-out", body);
  connect(signOutButton, &QPushButton::clicked, this, [this] { signOut(); });
  who->addWidget(signOutButton);
  column.addLayout(who);

  const DocumentSession session = container_.read(documentManagerProvider);
  column.addWidget(mutedLine(u"Document: "_s + session.name, "cloud-sync-document-identity", body));

  const AsyncValue<std::optional<QString>> local = container_.read(localDocumentUidProvider);
  if (local.isLoading()) {
    column.addWidget(smallProgress("cloud-sync-document-state-loading", body));
  } else if (local.hasError()) {
    column.addWidget(failureLine(u"Couldn't check whether this document is synced. Try again in a moment."_s,
                               "cloud-sync-document-state-error", body));
  } else if (!local.value()) {
    const AsyncValue<std::shared_ptr<const DocumentDiscoveryResult>> discovery =
        container_.read(documentDiscoveryProvider);
    const auto* found = discovery.hasData() && discovery.value()
                            ? std::get_if<DocumentDiscoveryFound>(discovery.value().get())
                            : nullptr;
    if (found != nullptr && !found->entries.isEmpty()) {
      column.addWidget(statusLine(u"Looking for a document that already syncs? Open the Documents tab instead — "
                                   u"Enable creates a brand-new one."_s,
                                   "cloud-sync-documents-tab-hint", body));
    }
    QPushButton* enable = filledButton(
        state_.enabling ? u"Enabling…"_s : u"Enable cloud sync for this document"_s, "cloud-sync-enable", body);
    enable->setEnabled(!state_.enabling);
    connect(enable, &QPushButton::clicked, this, [this] { confirmThenEnableSync(); });
    auto* row = new QHBoxLayout();
    row->addWidget(enable);
    row->addStretch(1);
    column.addLayout(row);
  } else {
    buildSyncOrStartAgain(column, body, *local.value());
  }

  const CloudPageSeams seams = container_.read(cloudPageSeamsProvider);
  const auto setUpAgainButton = [&](const char* name) {
    QPushButton* button = dialogActionButton(
        state_.settingUpAgain ? u"Setting up…"_s : u"Set up this device again"_s, name, body);
    button->setEnabled(!state_.settingUpAgain);
    connect(button, &QPushButton::clicked, this, [this] { setUpThisDeviceAgain(); });
    auto* row = new QHBoxLayout();
    row->addWidget(button);
    row->addStretch(1);
    column.addLayout(row);
  };
  const auto prompt = [&](const DocumentSyncEnableResult& result, std::function<void(std::int64_t)> onContinue) {
    if (!seams.buildManifestContinuePrompt) return;
    if (QWidget* made = seams.buildManifestContinuePrompt(result, std::move(onContinue), body)) column.addWidget(made);
  };

  if (state_.enableStatusLine) {
    column.addWidget(statusLine(*state_.enableStatusLine, "cloud-sync-enable-status", body));
    if (state_.enableTombstoned) setUpAgainButton("cloud-sync-set-up-again");
  }
  if (state_.enablePrompt) {
    QPointer<CloudSyncSection> self(this);
    prompt(*state_.enablePrompt, [self](std::int64_t version) {
      if (self) self->enableSync(version);
    });
  }
  if (state_.enableErrorLine) column.addWidget(failureLine(*state_.enableErrorLine, "cloud-sync-enable-error", body));

  // The lines of automatic sync.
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
  if (!autoLines.isEmpty()) {
    auto* group = new QWidget(body);
    group->setObjectName(u"auto-sync-status"_s);
    auto* lines = new QVBoxLayout(group);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    for (const QString& line : autoLines) lines->addWidget(smallLine(line, "auto-sync-status-line", group));
    column.addWidget(group);
  }

  if (state_.syncStatusLine) {
    column.addWidget(statusLine(*state_.syncStatusLine, "cloud-sync-status", body));
    if (state_.startAgainTombstoned) setUpAgainButton("cloud-sync-start-again-set-up-again");
  }
  if (state_.startAgainPrompt) {
    QPointer<CloudSyncSection> self(this);
    prompt(*state_.startAgainPrompt, [self](std::int64_t version) {
      if (self) self->rematerialize(version);
    });
  }
  // The failure line: the section's own, else automatic sync's.
  QString failure = state_.syncFailureLine.value_or(QString());
  if (failure.isEmpty() && status.line) failure = status.line->text(*catalogue);
  if (!failure.isEmpty()) column.addWidget(failureLine(failure, "cloud-sync-failure", body));

  // The sections below keep their own state: made once per document and
  // user, and carried from build to build.
  const QString kept = heldDocumentUid_ ? *heldDocumentUid_ + u'\n' + uid + u'\n' + session.name : QString();
  if (kept != keptFor_) {
    keptFor_ = kept;
    delete missingKeySection_;
    delete accessSection_;
    if (heldDocumentUid_ && seams.buildMissingKeyVersionSection) {
      missingKeySection_ = seams.buildMissingKeyVersionSection(container_, *heldDocumentUid_, uid, this);
    }
    if (heldDocumentUid_ && seams.buildDocumentAccessSection) {
      accessSection_ = seams.buildDocumentAccessSection(container_, *heldDocumentUid_, session.name, this);
    }
  }
  const bool missing = !container_.read(pullMissingKeyVersionsProvider).empty();
  if (missingKeySection_ && missing) {
    column.addWidget(missingKeySection_);
    missingKeySection_->show();
  }
  if (accessSection_) {
    column.addWidget(accessSection_);
    accessSection_->show();
  }
}

void CloudSyncSection::buildSyncOrStartAgain(QVBoxLayout& column, QWidget* body, const QString& documentUid) {
  QPointer<CloudSyncSection> self(this);
  // A later answer of either value builds the section again.
  auto redo = [self](const AsyncValue<bool>*, const AsyncValue<bool>&) {
    if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
  };
  buildWatches_.push_back(container_.listen(documentSyncRefusedProvider, documentUid, redo));
  const AsyncValue<bool> refused = container_.read(documentSyncRefusedProvider, documentUid);
  QPushButton* button = nullptr;
  if (refused.hasData() && refused.value()) {
    buildWatches_.push_back(container_.listen(accountWasReAnchoredProvider, redo));
    const AsyncValue<bool> reAnchored = container_.read(accountWasReAnchoredProvider);
    if (!(reAnchored.hasData() && reAnchored.value())) {
      column.addWidget(failureLine(u"This document's key was refused during recovery, so it can't sync from this "
                                 u"computer yet. Open Cloud Devices and re-anchor this account, then start it again "
                                 u"here."_s,
                                 "cloud-sync-refused-line", body));
      return;
    }
    button = filledButton(state_.syncing ? u"Syncing…"_s : u"Start again"_s, "cloud-sync-start-again", body);
    connect(button, &QPushButton::clicked, this, [this] { confirmThenStartAgain(); });
  } else {
    button = filledButton(state_.syncing ? u"Syncing…"_s : u"Sync now"_s, "cloud-sync-now", body);
    connect(button, &QPushButton::clicked, this, [this] { syncNow(); });
  }
  button->setEnabled(!state_.syncing);
  auto* row = new QHBoxLayout();
  row->addWidget(button);
  row->addStretch(1);
  column.addLayout(row);
}

void CloudSyncSection::signOut() {
  const std::function<QFuture<void>()> action = signOutActionFor(container_.read(signInActionsProvider));
  if (!action) return;
  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  QPointer<CloudSyncSection> self(this);
  QFuture<void> ran;
  try {
    ran = action();
  } catch (...) {
    ran = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  whenFinished(ran, [self, reporter](const QFuture<void>& ended) {
    const std::exception_ptr failure = failureOf(ended);
    if (!failure) return;
    recordCloudError(reporter, failure, QString(), u"cloudSignOut"_s);
    if (!self) return;
    if (SnackBarHost* host = nearestSnackBarHost(self)) (void)showFailureSnackBarOnce(*host, u"Couldn't sign out. Try again."_s);
  });
}

void CloudSyncSection::confirmThenEnableSync() {
  const AsyncValue<std::shared_ptr<const DocumentDiscoveryResult>> discovery =
      container_.read(documentDiscoveryProvider);
  const auto* found =
      discovery.hasData() && discovery.value() ? std::get_if<DocumentDiscoveryFound>(discovery.value().get()) : nullptr;
  if (found == nullptr || found->entries.isEmpty()) return enableSync();
  confirmThen(confirmShape(u"enable-sync-confirm-dialog"_s, u"Enable cloud sync for this document?"_s,
                           u"This uses one of your account's 5 cloud-sync document slots, permanently. If you meant "
                           u"to open a document that's already synced from another device, open the Documents tab "
                           u"instead."_s,
                           u"Enable"_s),
              [](CloudSyncSection& section) { section.enableSync(); });
}

void CloudSyncSection::confirmThen(const ConfirmDialogShape& shape, std::function<void(CloudSyncSection&)> go) {
  const QPointer<CloudSyncSection> self(this);
  whenFinished(askToConfirm(this, shape), [self, go = std::move(go)](const QFuture<bool>& answered) {
    if (self && holdsValue(answered) && answered.result()) go(*self);
  });
}

void CloudSyncSection::enableSync(std::optional<std::int64_t> consentedHeadVersion) {
  change([](State& s) {
    s.enabling = true;
    s.enableStatusLine.reset();
    s.enableErrorLine.reset();
    s.enablePrompt.reset();
    s.enableTombstoned = false;
  });
  const std::optional<QString> uid = userUid();
  if (!uid) return change([](State& s) { s.enabling = false; });

  const QPointer<CloudSyncSection> self(this);
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  const CloudPageSeams seams = container_.read(cloudPageSeamsProvider);
  const RingThisDevice badge = container_.read(thisDeviceBadgeProvider);
  const auto finish = [self] {
    if (self) self->change([](State& s) { s.enabling = false; });
  };
  const auto fail = [self, reporter, finish](const std::exception_ptr& failure) {
    cloudDiagnostic(u"devSyncEnable failed: "_s + errorText(failure) + u"\n"_s);
    recordCloudError(reporter, failure, QString(), u"devSyncEnable"_s);
    if (self) {
      self->change([](State& s) {
        s.enableErrorLine = u"Couldn't enable cloud sync for this document. Check your connection and try again."_s;
      });
    }
    finish();
  };
  whenFinished(runEnableSync(container_, EnableSyncMode::enable, consentedHeadVersion, *uid),
               [=](const QFuture<EnableSyncResult>& ended) {
    if (!self || !holdsValue(ended)) return finish();
    const EnableSyncResult outcome = ended.result();
    if (const auto* failed = std::get_if<EnableSyncFailed>(&outcome)) return fail(failed->error);
    const auto* ran = std::get_if<EnableSyncRan>(&outcome);
    if (ran == nullptr) return finish();
    const DocumentSyncEnableFlowResult& result = ran->result;
    self->adoptDocumentUid(ran->documentUid);
    const auto* ranFlow = std::get_if<DocumentSyncEnableFlowRan>(&result);
    const auto* enabled = ranFlow != nullptr ? std::get_if<DocumentSyncEnabled>(&ranFlow->result) : nullptr;
    const std::optional<QString> line = describeDocumentSyncEnableFlowResult(result, thisDeviceNameFor(result, badge));
    self->change([&](State& s) {
      s.enableStatusLine = line;
      s.enableTombstoned = std::holds_alternative<DocumentSyncEnableFlowOwnKeyTombstoned>(result);
      if (!line && ranFlow != nullptr) {
        s.enablePrompt = ranFlow->result;
      } else {
        s.enablePrompt.reset();
      }
    });
    const bool floorRecordFailed = enabled != nullptr && enabled->floorRecordFailed;
    const auto floorWarning = [=] {
      if (floorRecordFailed) {
        recordCloudError(reporter, std::make_exception_ptr(Error("authorFloorRecordFailed")), QString(),
                         u"devSyncEnable.authorFloorRecord"_s);
        if (self) {
          self->change([](State& s) {
            s.enableStatusLine = s.enableStatusLine.value_or(QString()) +
                                 u"\n⚠ Could not record this device's own documents floor locally — sync will "
                                 u"still work; a future pull will re-establish it."_s;
          });
        }
      }
      finish();
    };
    if (ranFlow != nullptr && ranFlow->recoveryCode && seams.showRecoveryCodeOffer) {
      QFuture<void> offered;
      try {
        offered = seams.showRecoveryCodeOffer(self, *ranFlow->recoveryCode);
      } catch (...) {
        return fail(std::current_exception());
      }
      whenFinished(offered, [=](const QFuture<void>& closed) {
        if (const std::exception_ptr failure = failureOf(closed)) return fail(failure);
        floorWarning();
      });
      return;
    }
    floorWarning();
  });
}

void CloudSyncSection::syncNow() {
  change([](State& s) {
    s.syncing = true;
    s.syncStatusLine.reset();
    s.startAgainTombstoned = false;
    s.syncFailureLine.reset();
  });
  const QPointer<CloudSyncSection> self(this);
  whenFinished(runSyncNow(container_, userUid().value_or(QString())), [self](const QFuture<SyncNowResult>& ended) {
    if (!self) return;
    if (!holdsValue(ended)) return self->change([](State& s) { s.syncing = false; });
    self->showSyncNow(ended.result());
  });
}

void CloudSyncSection::showSyncNow(const SyncNowResult& result) {
  const std::shared_ptr<const AppLocalizations> catalogue = l10nOf(this);
  // The push's own line: its notice, its refused records, or what it held
  // back as too large.
  const auto pushLine = [&](const std::optional<PushRunResult>& push) -> std::optional<QString> {
    if (!push) return std::nullopt;
    const int tooLarge = static_cast<int>(push->tooLarge);
    const int dropped = static_cast<int>(push->childrenDropped);
    if (push->notice) return syncLineWithTooLarge(*catalogue, push->notice, tooLarge, dropped);
    if (!push->refused.empty()) {
      const QString notice = refusedPushNotice(static_cast<qint64>(push->refused.size()), catalogue.get());
      return syncLineWithTooLarge(*catalogue, notice, tooLarge, dropped);
    }
    if (tooLarge > 0 || dropped > 0) return syncLineWithTooLarge(*catalogue, std::nullopt, tooLarge, dropped);
    return std::nullopt;
  };
  const auto held = [&](const std::optional<PushRunResult>& push) {
    if (const std::optional<QString> line = pushLine(push)) state_.syncFailureLine = line;
  };
  if (const auto* backed = std::get_if<SyncNowHeldBack>(&result)) {
    held(backed->push);
  } else if (const auto* finished = std::get_if<SyncNowFinished>(&result)) {
    held(finished->push);
    state_.syncStatusLine = syncResultLine(finished->counts, finished->push.pushed);
  } else if (const auto* failed = std::get_if<SyncNowFailed>(&result)) {
    held(failed->push);
    return tellSyncFailure(failed->failure, failed->error);
  } else if (const auto* stopped = std::get_if<SyncNowStopped>(&result)) {
    held(stopped->push);
  }
  change([](State& s) { s.syncing = false; });
}

void CloudSyncSection::tellSyncFailure(const SyncFailure& failure, const std::exception_ptr& error) {
  const QPointer<CloudSyncSection> self(this);
  const auto done = [self](std::optional<QString> status, std::optional<QString> line) {
    if (!self) return;
    self->change([&](State& s) {
      if (status) s.syncStatusLine = status;
      if (line) s.syncFailureLine = line;
      s.syncing = false;
    });
  };
  const CloudPageSeams seams = container_.read(cloudPageSeamsProvider);
  const std::optional<QString> uid = userUid();
  const auto* floor = std::get_if<SyncFloorAlarmed>(&failure);
  const auto* signer = std::get_if<SyncSignerUnverified>(&failure);
  if (const auto* mismatch = std::get_if<SyncBindingMismatch>(&failure)) {
    done(std::nullopt, std::nullopt);
    showBindingMismatchDialog(mismatch->documentUid);
  } else if (floor != nullptr && uid && seams.showManifestFloorRecoveryDialog) {
    StateContainer* const c = &container_;
    const std::weak_ptr<const void> lifetime = container_.lifetime();
    const QString user = *uid;
    auto retry = [c, lifetime, user]() -> QFuture<void> {
      if (lifetime.expired()) return QtFuture::makeReadyFuture();
      return pullAgain(*c, user);
    };
    whenFinished(seams.showManifestFloorRecoveryDialog(this, floor->candidateVersion, floor->priorVersion,
                                                       std::move(retry), user),
                 [done](const QFuture<bool>& answered) {
                   if (holdsValue(answered) && answered.result()) return done(u"Recovered — sync resumed."_s, std::nullopt);
                   done(std::nullopt, u"Your account's document list can't be verified on this device. Sync has been "
                                      u"refused."_s);
                 });
  } else if (std::holds_alternative<SyncSelfRevoked>(failure)) {
    done(std::nullopt, u"This computer was removed from your account. Use Set up this device again under Cloud "
                       u"Devices ▸ This device."_s);
  } else if (signer != nullptr && uid && seams.resolveSignerWords) {
    whenFinished(seams.resolveSignerWords(container_, signer->signerDeviceId, *uid), [done](const QFuture<QString>& words) {
      done(std::nullopt, signerNotVerifiedLines(holdsValue(words) ? words.result() : u"that device"_s));
    });
  } else {
    cloudDiagnostic(u"devSync failed: "_s + errorText(error) + u"\n"_s);
    recordCloudError(container_.read(crashReporterProvider), error, QString(), u"devSync"_s);
    done(std::nullopt, std::holds_alternative<SyncNoKeyHeld>(failure)
                           ? u"This computer doesn't hold this document's key yet. Get it under Cloud ▸ Sync ▸ Get "
                             u"this document's key, then sync again."_s
                           : QString::fromUtf8(kSyncDidNotFinish));
  }
}

void CloudSyncSection::showBindingMismatchDialog(const QString& documentUid) {
  const QPointer<CloudSyncSection> self(this);
  whenFinished(askMismatch(this), [self, documentUid](const QFuture<MismatchChoice>& answered) {
    if (!self || !holdsValue(answered)) return;
    switch (answered.result()) {
      case MismatchChoice::newDocument:
        return self->rematerialize();
      case MismatchChoice::openSynced:
        return self->openSyncedDocument(documentUid);
      case MismatchChoice::cancel:
        return;
    }
  });
}

void CloudSyncSection::openSyncedDocument(const QString& documentUid) {
  const std::optional<QString> uid = userUid();
  if (!uid) return;
  change([](State& s) {
    s.syncing = true;
    s.syncFailureLine.reset();
    s.syncStatusLine.reset();
    s.startAgainTombstoned = false;
    s.startAgainPrompt.reset();
  });
  const QPointer<CloudSyncSection> self(this);
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  const CloudPageSeams seams = container_.read(cloudPageSeamsProvider);
  QFuture<CloudPageSeams::JoinOutcome> joined =
      seams.joinSyncedDocument ? seams.joinSyncedDocument(container_, this, documentUid, *uid)
                               : QtFuture::makeReadyFuture(CloudPageSeams::JoinOutcome{});
  whenFinished(joined, [self, reporter](const QFuture<CloudPageSeams::JoinOutcome>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      recordCloudError(reporter, failure, QString(), u"devSync"_s);
      if (self) self->change([](State& s) {
        s.syncing = false;
        s.syncFailureLine = QString::fromUtf8(kSyncDidNotFinish);
      });
      return;
    }
    if (!self) return;
    const CloudPageSeams::JoinOutcome outcome = holdsValue(ended) ? ended.result() : CloudPageSeams::JoinOutcome{};
    self->change([&](State& s) {
      s.syncing = false;
      if (outcome.done) s.syncStatusLine = u"Joined. Now get this document's key: Cloud ▸ Sync ▸ Get this document's key."_s;
      s.syncFailureLine = outcome.failureLine;
    });
  });
}

void CloudSyncSection::confirmThenStartAgain() {
  confirmThen(confirmShape(u"start-again-confirm-dialog"_s, u"Start again?"_s,
                           u"This syncs this computer's copy as a new cloud document. It uses one of your account's "
                           u"5 cloud-sync document slots, permanently. The refused copy in the cloud stays as it is."_s,
                           u"Start again"_s),
              [](CloudSyncSection& section) { section.rematerialize(); });
}

void CloudSyncSection::rematerialize(std::optional<std::int64_t> consentedHeadVersion) {
  change([](State& s) {
    s.syncing = true;
    s.syncFailureLine.reset();
    s.syncStatusLine.reset();
    s.startAgainTombstoned = false;
    s.startAgainPrompt.reset();
  });
  const QPointer<CloudSyncSection> self(this);
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  const RingThisDevice badge = container_.read(thisDeviceBadgeProvider);
  whenFinished(runEnableSync(container_, EnableSyncMode::startAgain, consentedHeadVersion,
                             userUid().value_or(QString())),
               [self, reporter, badge](const QFuture<EnableSyncResult>& ended) {
    const EnableSyncResult outcome = holdsValue(ended) ? ended.result() : EnableSyncResult(EnableSyncStopped{});
    if (const auto* failed = std::get_if<EnableSyncFailed>(&outcome)) {
      recordCloudError(reporter, failed->error, QString(), u"devSyncRematerialize"_s);
      if (!self) return;
      return self->change([](State& s) {
        s.syncFailureLine = QString::fromUtf8(kSyncDidNotFinish);
        s.syncing = false;
      });
    }
    if (!self) return;
    const auto* ran = std::get_if<EnableSyncRan>(&outcome);
    if (ran == nullptr) return self->change([](State& s) { s.syncing = false; });
    const DocumentSyncEnableFlowResult& result = ran->result;
    self->adoptDocumentUid(ran->documentUid);
    const std::optional<QString> line = describeDocumentSyncEnableFlowResult(result, thisDeviceNameFor(result, badge));
    const auto* ranFlow = std::get_if<DocumentSyncEnableFlowRan>(&result);
    self->change([&](State& s) {
      s.syncStatusLine = line;
      s.startAgainTombstoned = std::holds_alternative<DocumentSyncEnableFlowOwnKeyTombstoned>(result);
      if (!line && ranFlow != nullptr) {
        s.startAgainPrompt = ranFlow->result;
      } else {
        s.startAgainPrompt.reset();
      }
      s.syncing = false;
    });
  });
}

void CloudSyncSection::setUpThisDeviceAgain() {
  const QPointer<CloudSyncSection> self(this);
  StateContainer* const c = &container_;
  const std::weak_ptr<const void> lifetime = container_.lifetime();
  whenFinished(
      askToConfirm(this, confirmShape(u"set-up-again-confirm-dialog"_s, u"Set up this device again?"_s,
                                u"This clears this computer's sync keys. Your other devices will still list the old "
                                u"record until you remove it there. The document itself, and everything in it, stays "
                                u"exactly as it is on this computer — nothing is deleted. You'll need another device "
                                u"to approve this one again before sync resumes."_s,
                                u"Set up this device again"_s)),
      [self, c, lifetime](const QFuture<bool>& answered) {
        if (!self || lifetime.expired() || !holdsValue(answered) || !answered.result()) return;
        self->change([](State& s) { s.settingUpAgain = true; });
        const CloudPageSeams seams = c->read(cloudPageSeamsProvider);
        const std::shared_ptr<CrashReporter> reporter = c->read(crashReporterProvider);
        QFuture<void> wiped;
        try {
          wiped = seams.wipeThisDeviceSyncIdentity
                      ? seams.wipeThisDeviceSyncIdentity(*c)
                      : QtFuture::makeExceptionalFuture(std::make_exception_ptr(StateError("no wipe available")));
        } catch (...) {
          wiped = QtFuture::makeExceptionalFuture(std::current_exception());
        }
        whenFinished(wiped, [self, reporter](const QFuture<void>& ended) {
          const std::exception_ptr failure = failureOf(ended);
          if (failure) recordCloudError(reporter, failure, QString(), u"setUpThisDeviceAgain"_s);
          if (!self) return;
          self->change([&](State& s) {
            if (failure) {
              s.enableErrorLine = u"Couldn't set up this device again. Try again."_s;
            } else {
              s.enableStatusLine.reset();
              s.enableTombstoned = false;
              s.enableErrorLine.reset();
              s.syncStatusLine.reset();
              s.startAgainTombstoned = false;
              s.syncFailureLine.reset();
            }
            s.settingUpAgain = false;
          });
        });
      });
}

}  // namespace pv
