// The sync section's runs: signing out, enabling sync, sync now and its
// failures, the binding mismatch choice, starting again and setting this
// device up again. Each step after a wait goes on only while the section is
// shown.
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "app/text/app_localizations.h"
#include "cloud/flows/sync/enable_sync_flow.h"
#include "cloud/flows/sync/sync_now_flow.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/sync/sync_status_line.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/engine/state_error.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/parts/confirm_dialog.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_actions.h"
#include "ui/cloud/sync/cloud_sync_section.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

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

const char* kSyncDidNotFinish = "Sync didn't finish. Check your connection and try again.";

}  // namespace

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
