#include "ui/cloud/sync/document_discovery_section.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>
#include <variant>

#include "app/state/document_session.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/flows/sync/join_document_flow.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "cloud/sync/wiring/synced_join.h"
#include "core/future_watch.h"
#include "ui/cloud/cloud_page.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/status_lines.h"
#include "ui/cloud/parts/confirm_dialog.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_actions.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/documents/commands/dialog_file_panels.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QLabel* boldLine(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = bodyLine(text, name, parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

// The list's label of an entry: the uid cut to 8 characters, then its key
// version.
QString entryLabel(const ManifestEntry& entry) {
  return shortDocumentUid(entry.documentUid) + u"… (key v"_s + QString::number(entry.dekVersion) + u")"_s;
}

QFuture<bool> askToContinue(QWidget* over) {
  const QString title = u"Currently open document isn't synced"_s;
  return askToConfirm(over, {.name = u"discovery-unbound-confirm-dialog"_s,
                             .windowTitle = title,
                             .title = title,
                             .body = u"Your currently open document has no cloud sync identity of its own yet. "
                                     u"Joining creates a BRAND-NEW file for the cloud document you picked — it will "
                                     u"not merge with, or affect, what's currently open."_s,
                             .acceptText = u"Continue"_s});
}

}  // namespace

DocumentDiscoverySection::DocumentDiscoverySection(StateContainer& container, QWidget* parent,
                                                   std::shared_ptr<FilePanels> panels)
    : QFrame(parent), container_(container), panels_(std::move(panels)) {
  setObjectName(u"document-discovery-section"_s);
  slot_ = new QVBoxLayout(this);
  slot_->setContentsMargins(16, 16, 16, 16);
  build();
  container.observe(this, currentUserUidProvider, [this](const std::optional<QString>&) { apply(); });
  container.observe(this, documentDiscoveryProvider,
                    [this](const AsyncValue<std::shared_ptr<const DocumentDiscoveryResult>>&) { apply(); });
  container.observe(this, localDocumentUidProvider, [this](const AsyncValue<std::optional<QString>>& next) {
    if (const std::optional<QString>* uid = next.dataOrNull()) heldDocumentUid_ = *uid;
    apply();
  });
  container.observe(this, documentManagerProvider, [this](const DocumentSession&) { apply(); });
}

DocumentDiscoverySection::~DocumentDiscoverySection() = default;

FilePanels& DocumentDiscoverySection::panels() {
  if (!panels_) panels_ = std::make_shared<DialogFilePanels>(window());
  return *panels_;
}

void DocumentDiscoverySection::change(const std::function<void(State&)>& edit) {
  edit(state_);
  apply();
}

void DocumentDiscoverySection::build() {
  body_ = new QWidget(this);
  body_->setObjectName(u"document-discovery-body"_s);
  slot_->addWidget(body_);
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  auto* headerRow = new QHBoxLayout();
  auto* icon = new QLabel(body_);
  icon->setObjectName(u"document-discovery-icon"_s);
  icon->setPixmap(symbolIcon(Symbol::globe, palette().color(QPalette::Highlight), 20).pixmap(20));
  headerRow->addWidget(icon);
  headerRow->addWidget(boldLine(u"Your synced documents"_s, "document-discovery-header", body_), 1);
  column_->addLayout(headerRow);
  openHeading_ = boldLine(u"Open on this computer:"_s, "document-discovery-open-heading", body_);
  column_->addWidget(openHeading_);
  openName_ = bodyLine(QString(), "document-discovery-open-name", body_);
  column_->addWidget(openName_);
  column_->addWidget(boldLine(u"Not on this computer yet:"_s, "document-discovery-elsewhere-heading", body_));
  status_ = statusLine(QString(), "document-discovery-status", body_);
  column_->addWidget(status_);
  joinError_ = failureLine(QString(), "document-discovery-join-error", body_);
  column_->addWidget(joinError_);
  column_->addStretch(1);
}

void DocumentDiscoverySection::apply() {
  const std::optional<QString> uid = container_.read(currentUserUidProvider);
  body_->setVisible(uid.has_value());
  if (!uid) return;
  openHeading_->setVisible(heldDocumentUid_.has_value());
  openName_->setVisible(heldDocumentUid_.has_value());
  openName_->setText(container_.read(documentManagerProvider).name);
  showResult(*uid);
  for (const auto& [documentUid, button] : joinButtons_) {
    button->setText(state_.joiningDocumentUid == documentUid ? u"Joining…"_s : u"Join"_s);
    button->setEnabled(!state_.joiningDocumentUid.has_value());
  }
  status_->setText(state_.joinStatusLine.value_or(QString()));
  status_->setVisible(state_.joinStatusLine.has_value());
  joinError_->setText(state_.joinErrorLine.value_or(QString()));
  joinError_->setVisible(state_.joinErrorLine.has_value());
}

// The part under "Not on this computer yet:", made anew only when the
// discovery's kind, its entries or its signer change.
void DocumentDiscoverySection::showResult(const QString& userUid) {
  const AsyncValue<std::shared_ptr<const DocumentDiscoveryResult>> discovery =
      container_.read(documentDiscoveryProvider);
  const DocumentDiscoveryResult* result =
      discovery.hasData() && discovery.value() != nullptr ? discovery.value().get() : nullptr;
  QString key = discovery.isLoading() ? u"loading"_s : result == nullptr ? u"error"_s : QString::number(result->index());
  if (result != nullptr) {
    if (const auto* needs = std::get_if<DocumentDiscoveryNeedsVerification>(result)) key += u'\n' + needs->signerDeviceId;
    if (const auto* found = std::get_if<DocumentDiscoveryFound>(result)) {
      for (const ManifestEntry& entry : found->entries) {
        key += u'\n' + entry.documentUid + u'\t' + QString::number(entry.dekVersion);
      }
    }
  }
  key += u'\n' + userUid;
  if (result_ != nullptr && key == resultKey_) return;
  resultKey_ = key;
  delete result_;
  joinButtons_.clear();
  result_ = new QWidget(body_);
  auto* column = new QVBoxLayout(result_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column_->insertWidget(column_->indexOf(status_), result_);
  QWidget* body = result_;
  if (discovery.isLoading()) {
    auto* busy = new QProgressBar(body);
    busy->setObjectName(u"document-discovery-loading"_s);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(20, 20);
    column->addWidget(busy);
  } else if (result == nullptr) {
    column->addWidget(failureLine(u"Couldn't check for your other documents. Check your connection and try again."_s,
                                  "document-discovery-error", body));
  } else if (std::holds_alternative<DocumentDiscoveryNeedsAnchor>(*result)) {
    column->addWidget(failureLine(u"This device has not OOB-verified any other device yet — open Cloud Devices to "
                                  u"verify one before document discovery can be checked."_s,
                                  "document-discovery-needs-anchor", body));
  } else if (std::holds_alternative<DocumentDiscoveryRegressed>(*result)) {
    column->addWidget(failureLine(u"⚠ This account's document list is older than a version this device has already "
                                  u"seen. Do not proceed — contact support."_s,
                                  "document-discovery-regressed", body));
  } else if (const auto* needs = std::get_if<DocumentDiscoveryNeedsVerification>(result)) {
    const QPointer<QLabel> signer =
        failureLine(signerNotVerifiedLines(u"that device"_s), "document-discovery-signer", body);
    column->addWidget(signer);
    const CloudPageSeams seams = container_.read(cloudPageSeamsProvider);
    if (seams.resolveSignerWords) {
      whenFinished(signer, seams.resolveSignerWords(container_, needs->signerDeviceId, userUid),
                   [signer](const QFuture<QString>& words) {
                     if (signer && holdsValue(words)) signer->setText(signerNotVerifiedLines(words.result()));
                   });
    }
    auto* verify = new QPushButton(u"Verify that device"_s, body);
    verify->setObjectName(u"discovery-verify-signer"_s);
    verify->setAutoDefault(false);
    const QString deviceId = needs->signerDeviceId;
    connect(verify, &QPushButton::clicked, this,
            [this, deviceId] { openVerifyDeviceOnCloudDevices(container_, deviceId); });
    auto* row = new QHBoxLayout();
    row->addWidget(verify);
    row->addStretch(1);
    column->addLayout(row);
  } else if (std::holds_alternative<DocumentDiscoveryNoVerifiedVersion>(*result)) {
    column->addWidget(failureLine(u"This account's document list can't be verified by this device — no published "
                                  u"version is signed by a device this install trusts. Verify a device to continue."_s,
                                  "document-discovery-no-verified-version", body));
  } else if (std::holds_alternative<DocumentDiscoveryNoSurvivingAnchor>(*result)) {
    column->addWidget(failureLine(u"This device recovered your account after all other devices were lost, so it can't "
                                  u"confirm your account's full document list. The document it recovered is "
                                  u"unaffected and still syncing."_s,
                                  "document-discovery-no-surviving-anchor", body));
  } else if (const auto* found = std::get_if<DocumentDiscoveryFound>(result)) {
    if (found->entries.isEmpty()) {
      column->addWidget(mutedLine(u"No other documents found for this account."_s, "document-discovery-none", body));
    } else {
      column->addWidget(
          mutedLine(u"A document's name shows once it is on this computer."_s, "document-discovery-note", body));
      for (const ManifestEntry& entry : found->entries) {
        auto* row = new QHBoxLayout();
        QLabel* label = bodyLine(entryLabel(entry), "document-discovery-entry", body);
        label->setObjectName(u"discovery-entry-"_s + entry.documentUid);
        row->addWidget(label, 1);
        auto* button = new QPushButton(body);
        button->setObjectName(u"discovery-join-"_s + entry.documentUid);
        button->setAutoDefault(false);
        button->setProperty("tonal", true);
        connect(button, &QPushButton::clicked, this, [this, userUid, entry] { join(userUid, entry); });
        row->addWidget(button);
        column->addLayout(row);
        joinButtons_.emplace_back(entry.documentUid, button);
      }
    }
  }
}

void DocumentDiscoverySection::join(const QString& userUid, const ManifestEntry& entry) {
  if (state_.joiningDocumentUid) return;
  const QPointer<DocumentDiscoverySection> self(this);
  const QString documentUid = entry.documentUid;
  (void)panels();
  JoinDocumentSteps steps;
  steps.askWhenUnbound = [self] { return self ? askToContinue(self) : QtFuture::makeReadyFuture(false); };
  steps.joining = [self, documentUid] {
    if (!self) return;
    self->change([&](State& s) {
      s.joiningDocumentUid = documentUid;
      s.joinStatusLine.reset();
      s.joinErrorLine.reset();
    });
  };
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  whenFinished(runJoinDocument(container_, panels_, documentUid, userUid, std::move(steps)),
               [self, reporter](const QFuture<JoinDocumentResult>& ended) {
    if (!holdsValue(ended) || std::holds_alternative<JoinDeclined>(ended.result())) return;
    const JoinDocumentResult result = ended.result();
    SyncedJoinOutcome outcome = SyncedJoinCancelled{};
    if (const auto* panelFailed = std::get_if<JoinPanelFailed>(&result)) {
      recordCloudError(reporter, panelFailed->error, QString(), u"devDocumentJoin"_s);
      outcome = SyncedJoinFailed{panelFailed->error};
    } else if (const auto* joined = std::get_if<SyncedJoinOutcome>(&result)) {
      outcome = *joined;
    }
    if (!self) return;
    self->change([&](State& s) {
      s.joiningDocumentUid.reset();
      if (std::holds_alternative<SyncedJoinDone>(outcome)) {
        s.joinStatusLine = u"Joined. Now get this document's key: Cloud ▸ Sync ▸ Get this document's key."_s;
      }
      s.joinErrorLine = syncedJoinFailureLine(outcome);
    });
  });
}

}  // namespace pv
