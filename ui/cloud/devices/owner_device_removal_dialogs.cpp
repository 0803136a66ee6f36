#include "ui/cloud/devices/owner_device_removal_dialogs.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QCloseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/future_watch.h"
#include "core/resilience.h"

#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/dialog_placement.h"

namespace pv {
namespace {

using namespace Qt::StringLiterals;

QString quotedLabel(const QString& label) { return u"Remove \""_s + label + u"\""_s; }

QPushButton* errorButton(const QString& text, const char* name, QWidget* parent) {
  QPushButton* button = dialogActionButton(text, name, parent, true);
  button->setProperty("destructive", true);
  return button;
}

QLabel* reportLabel(const RemovalReportLine& line, const char* name, QWidget* parent) {
  QLabel* label = bodyLine(line.text, name, parent);
  if (line.alarm) label->setForegroundRole(QPalette::BrightText);
  return label;
}

QLabel* comingLine(const char* name, QWidget* parent) {
  QLabel* coming = smallLine(QString::fromUtf16(kChangeAccountKeyComing), name, parent);
  auto* faded = new QGraphicsOpacityEffect(coming);
  faded->setOpacity(0.5);
  coming->setGraphicsEffect(faded);
  return coming;
}

}  // namespace

QString ownerDeviceRemoveChoiceTitle(const QString& label) { return quotedLabel(label) + u"?"_s; }

QString kOwnerDeviceLostConfirmTitle(const QString& label) { return quotedLabel(label) + u" as lost or stolen?"_s; }

QString kOwnerDeviceLostRemovalRefusedCopy(const QString& reason) {
  return u"The removal could not start: "_s + reason + u". It will be tried again when you sign in."_s;
}

QString capturePartitionLostReasonLine(CapturePartitionLostReason reason) {
  switch (reason) {
    case CapturePartitionLostReason::headListUnverifiable:
      return u"This device can't verify who's authorized on this document."_s;
    case CapturePartitionLostReason::diagnosed:
      return u"This document's capture key history couldn't be verified."_s;
    case CapturePartitionLostReason::busyOtherRotationInFlight:
      return u"Another key change is already in progress for this document."_s;
  }
  return QString();
}

QList<RemovalReportLine> ownerDeviceRemovalResultLines(const OwnerDeviceRemovalResult& result) {
  if (const auto* refused = std::get_if<OwnerDeviceRemovalRefused>(&result)) {
    return {{u"The removal could not start: "_s + refused->reason, true}};
  }
  const OwnerDeviceRemovalReport& report = std::get<OwnerDeviceRemovalProgress>(result).report;
  QList<RemovalReportLine> lines;
  lines.append({report.fullyComplete() ? u"Device removed."_s : u"Device removal is partly done."_s, false});
  if (report.noDocumentsPath) {
    lines.append({u"This account has no documents yet — other devices will learn of the removal with the first "
                  u"manifest they append."_s,
                  false});
  }
  if (!report.sweepPending.isEmpty()) {
    lines.append({QString::number(report.sweepPending.size()) +
                      u" document(s) still need their capture key rotated — try again shortly."_s,
                  true});
    for (const PartitionRef& partition : report.sweepPending) {
      const auto reason = report.pendingReasons.find(partition);
      if (reason != report.pendingReasons.end()) {
        lines.append({u"• "_s + capturePartitionLostReasonLine(reason->second), true});
      }
    }
  }
  if (!report.needsAdoptionRetry.isEmpty()) {
    lines.append({QString::number(report.needsAdoptionRetry.size()) +
                      u" document(s) could not be reached yet — try again shortly."_s,
                  true});
  }
  if (!report.structuralFailures.isEmpty()) {
    lines.append({QString::number(report.structuralFailures.size()) + u" document(s) need attention:"_s, true});
    for (const OwnerDeviceRemovalStructuralFailure& failure : report.structuralFailures) {
      lines.append({u"• "_s + failure.detail, true});
    }
  }
  return lines;
}

bool ownerDeviceRemovalOffersTryAgain(const OwnerDeviceRemovalResult& result) {
  const auto* progress = std::get_if<OwnerDeviceRemovalProgress>(&result);
  return progress && !progress->report.fullyComplete();
}

QList<RemovalReportLine> lostDeviceOutcomeLines(const LostDeviceOutcome& outcome) {
  QList<RemovalReportLine> lines;
  switch (outcome.removal) {
    case LostDeviceRemovalPart::complete:
      lines.append({u"Device removed."_s, false});
      break;
    case LostDeviceRemovalPart::partial:
      lines.append({u"Device removal is partly done. It finishes when you sign in again."_s, true});
      break;
    case LostDeviceRemovalPart::refused:
      lines.append({kOwnerDeviceLostRemovalRefusedCopy(outcome.refusalReason.value_or(u"unknown"_s)), true});
      break;
    case LostDeviceRemovalPart::failed:
      lines.append({u"The removal did not finish. It will be tried again when you sign in."_s, true});
      break;
  }
  if (outcome.signedOutEverywhere) {
    lines.append({u"Signed out everywhere."_s, false});
  } else if (outcome.signOutEverywhereError && outcome.signOutEverywhereError->rateLimited()) {
    lines.append({u"Signing out everywhere was asked for too many times today. Try again tomorrow."_s, true});
  } else {
    lines.append({u"Signing out everywhere did not complete, so this device stays signed in. Try again."_s, true});
  }
  if (outcome.signedOutEverywhere && !outcome.signedOutHere) {
    lines.append(
        {u"Its sessions are revoked, but this device could not sign itself out. Sign out from Settings."_s, true});
  }
  if (outcome.removal != LostDeviceRemovalPart::complete && !outcome.remainderSaved) {
    lines.append({u"The rest of the removal will not finish by itself: it could not be saved for after you sign in."_s,
                  true});
  }
  return lines;
}

bool lostDeviceOffersTryAgain(const LostDeviceOutcome& outcome) {
  return !outcome.signedOutEverywhere && outcome.signOutEverywhereError &&
         !outcome.signOutEverywhereError->rateLimited();
}

QString lostDeviceFlowErrorLine(const QString& errorText) {
  return u"Something went wrong ("_s + (errorText.isEmpty() ? u"unknown"_s : errorText) + u")."_s;
}

OwnerDeviceRemoveChoiceDialog::OwnerDeviceRemoveChoiceDialog(const QString& label, QWidget* parent)
    : QDialog(parent) {
  setObjectName(u"owner-device-remove-choice-dialog"_s);
  setModal(true);
  QVBoxLayout* column = fixedWidthColumn(*this, kWidth);
  column->addWidget(dialogTitle(ownerDeviceRemoveChoiceTitle(label), "owner-device-remove-choice-title", this));
  column->addWidget(bodyLine(QString::fromUtf16(kOwnerDeviceRemoveWarning), "owner-device-remove-choice-text", this));
  column->addWidget(comingLine("owner-device-remove-choice-coming", this));
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  QPushButton* cancel = dialogActionButton(u"Cancel"_s, "owner-device-remove-choice-cancel", this);
  QPushButton* lost = dialogActionButton(u"It's lost or stolen"_s, "owner-device-remove-choice-lost", this);
  QPushButton* remove = errorButton(u"Remove device"_s, "owner-device-remove-choice-remove", this);
  row->addWidget(cancel);
  row->addWidget(lost);
  row->addWidget(remove);
  column->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, [this] { choose(OwnerDeviceRemoveChoice::cancel); });
  connect(lost, &QPushButton::clicked, this, [this] { choose(OwnerDeviceRemoveChoice::lostOrStolen); });
  connect(remove, &QPushButton::clicked, this, [this] { choose(OwnerDeviceRemoveChoice::stillHaveIt); });
}

void OwnerDeviceRemoveChoiceDialog::choose(OwnerDeviceRemoveChoice choice) {
  choice_ = choice;
  if (choice == OwnerDeviceRemoveChoice::cancel) {
    reject();
  } else {
    accept();
  }
}

OwnerDeviceLostConfirmDialog::OwnerDeviceLostConfirmDialog(const QString& label, QWidget* parent) : QDialog(parent) {
  setObjectName(u"owner-device-lost-confirm-dialog"_s);
  setModal(true);
  QVBoxLayout* column = fixedWidthColumn(*this, kWidth);
  column->addWidget(dialogTitle(kOwnerDeviceLostConfirmTitle(label), "owner-device-lost-confirm-title", this));
  column->addWidget(bodyLine(QString::fromUtf16(kOwnerDeviceRemoveWarning), "owner-device-lost-confirm-text", this));
  column->addWidget(bodyLine(
      u"Sign out everywhere: every device signed in with your Pennyvane account must sign in again within an hour. "
      u"A paired Pennyvane Brackel desktop keeps its own separate connection and is not covered. If the device was "
      u"stolen, also change your sign-in password."_s,
      "owner-device-lost-confirm-sign-out", this));
  column->addWidget(bodyLine(u"This device will be signed out too, along with every other device signed in with "
                             u"your account. A paired legacy desktop is not affected."_s,
                             "owner-device-lost-confirm-this-device", this));
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  QPushButton* cancel = dialogActionButton(u"Cancel"_s, "owner-device-lost-confirm-cancel", this);
  QPushButton* confirm = errorButton(u"Remove and sign out everywhere"_s, "owner-device-lost-confirm-remove", this);
  row->addWidget(cancel);
  row->addWidget(confirm);
  column->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(confirm, &QPushButton::clicked, this, [this] { accept(); });
}

QFuture<OwnerDeviceRemoveChoice> showOwnerDeviceRemoveChoiceDialog(QWidget* over, const QString& label) {
  auto* dialog = new OwnerDeviceRemoveChoiceDialog(label, dialogParent(over));
  return openForAnswer<OwnerDeviceRemoveChoice>(
      dialog, [dialog] { return dialog->choice(); }, OwnerDeviceRemoveChoice::cancel);
}

QFuture<bool> showOwnerDeviceLostConfirmDialog(QWidget* over, const QString& label) {
  auto* dialog = new OwnerDeviceLostConfirmDialog(label, dialogParent(over));
  return openForAnswer<bool>(
      dialog, [dialog] { return dialog->result() == QDialog::Accepted; }, false);
}

RemovalReportLines::RemovalReportLines(const char* name, QVBoxLayout* column, QWidget* parent)
    : name_(QString::fromLatin1(name)), column_(column), parent_(parent), at_(column->count()) {}

void RemovalReportLines::setLines(const QList<RemovalReportLine>& lines) {
  const QByteArray name = name_.toLatin1();
  while (labels_.size() < lines.size()) {
    labels_.append(bodyLine(QString(), name.constData(), parent_));
    column_->insertWidget(at_ + static_cast<int>(labels_.size()) - 1, labels_.back());
  }
  for (qsizetype i = 0; i < labels_.size(); ++i) {
    QLabel* label = labels_[i];
    if (i >= lines.size()) {
      label->hide();
      continue;
    }
    label->setText(lines[i].text);
    label->setForegroundRole(lines[i].alarm ? QPalette::BrightText : QPalette::NoRole);
    label->show();
  }
}

RemovalProgressDialog::RemovalProgressDialog(QWidget* parent) : QDialog(parent) {
  setModal(true);
  QVBoxLayout* column = fixedWidthColumn(*this, kWidth);
  column->addWidget(dialogTitle(u"Removing device"_s, "removal-progress-title", this));
  auto* scroll = scroll_ = new QScrollArea(this);
  scroll->setObjectName(u"removal-progress-scroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  body->setObjectName(u"removal-progress-body"_s);
  auto* bodyColumn = new QVBoxLayout(body);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  content_ = new QWidget(body);
  content_->setObjectName(u"removal-progress-content"_s);
  bodyColumn->addWidget(content_);
  auto* contentColumn = new QVBoxLayout(content_);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  busy_ = new QProgressBar(content_);
  busy_->setObjectName(u"removal-progress-busy"_s);
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  contentColumn->addWidget(busy_);
  report_ = new QWidget(content_);
  report_->setObjectName(u"removal-progress-report"_s);
  reportColumn_ = new QVBoxLayout(report_);
  reportColumn_->setContentsMargins(0, 0, 0, 0);
  contentColumn->addWidget(report_);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  retry_ = dialogActionButton(u"Try again"_s, "removal-progress-try-again", content_);
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (!running_) startRun();
  });
  row->addWidget(retry_);
  close_ = dialogActionButton(u"Close"_s, "removal-progress-close", content_, true);
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });
  row->addWidget(close_);
  contentColumn->addLayout(row);
  apply();
  // The first run starts once the dialog is open.
  QTimer::singleShot(0, this, [this] {
    if (!closed_) startRun();
  });
}

RemovalProgressDialog::~RemovalProgressDialog() { *active_ = false; }

std::function<bool()> RemovalProgressDialog::isActiveTest() const {
  return [active = active_] { return *active; };
}

void RemovalProgressDialog::startRun() {
  running_ = true;
  apply();
  run();
}

void RemovalProgressDialog::finishRun() {
  running_ = false;
  applyReport();
  apply();
}

void RemovalProgressDialog::reject() {
  if (running_) return;
  QDialog::reject();
}

void RemovalProgressDialog::done(int result) {
  if (running_ && !closed_) return;
  closed_ = true;
  *active_ = false;
  QDialog::done(result);
}

void RemovalProgressDialog::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void RemovalProgressDialog::apply() {
  busy_->setVisible(running_);
  report_->setVisible(!running_);
  retry_->setVisible(!running_ && offersTryAgain());
  close_->setVisible(!running_);
  fitContent();
}

void RemovalProgressDialog::fitContent() {
  // The report shows whole up to a limit, and scrolls beyond it.
  const int width = kWidth - 48;
  const int height = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
  scroll_->setMinimumHeight(std::min(height + 24, kMaxReportHeight));
  adjustSize();
}

OwnerDeviceRemoveProgressDialog::OwnerDeviceRemoveProgressDialog(Runner runner, QWidget* parent)
    : RemovalProgressDialog(parent), runner_(std::move(runner)) {
  setObjectName(u"owner-device-remove-progress-dialog"_s);
  error_ = reportLabel({QString(), true}, "owner-device-remove-error", reportParent());
  reportColumn()->addWidget(error_);
  lines_ = std::make_unique<RemovalReportLines>("owner-device-remove-line", reportColumn(), reportParent());
}

void OwnerDeviceRemoveProgressDialog::run() {
  errorText_.reset();
  QFuture<std::optional<OwnerDeviceRemovalResult>> future;
  try {
    future = runner_(isActiveTest());
  } catch (...) {
    future = QtFuture::makeExceptionalFuture<std::optional<OwnerDeviceRemovalResult>>(std::current_exception());
  }
  whenFinished(this, std::move(future), [this](const QFuture<std::optional<OwnerDeviceRemovalResult>>& finished) {
    if (closed()) return;
    try {
      std::optional<OwnerDeviceRemovalResult> result = finished.result();
      if (!result) return;
      result_ = std::move(result);
    } catch (...) {
      errorText_ = pv::errorText(std::current_exception());
    }
    finishRun();
  });
}

void OwnerDeviceRemoveProgressDialog::applyReport() {
  error_->setVisible(errorText_.has_value());
  error_->setText(errorText_.value_or(QString()));
  lines_->setLines(!errorText_ && result_ ? ownerDeviceRemovalResultLines(*result_) : QList<RemovalReportLine>());
}

bool OwnerDeviceRemoveProgressDialog::offersTryAgain() const {
  return result_ && ownerDeviceRemovalOffersTryAgain(*result_);
}

OwnerDeviceLostProgressDialog::OwnerDeviceLostProgressDialog(Runner runner, QWidget* parent)
    : RemovalProgressDialog(parent), runner_(std::move(runner)) {
  setObjectName(u"owner-device-lost-progress-dialog"_s);
  error_ = reportLabel({QString(), true}, "owner-device-lost-error", reportParent());
  reportColumn()->addWidget(error_);
  lines_ = std::make_unique<RemovalReportLines>("owner-device-lost-line", reportColumn(), reportParent());
  coming_ = comingLine("owner-device-lost-coming", reportParent());
  reportColumn()->addWidget(coming_);
  advice_ = bodyLine(QString::fromUtf16(kSecureSignInAdvice), "owner-device-lost-advice", reportParent());
  reportColumn()->addWidget(advice_);
}

void OwnerDeviceLostProgressDialog::run() {
  errorText_.reset();
  const bool alreadyRemoved = outcome_ && outcome_->removal == LostDeviceRemovalPart::complete;
  QFuture<LostDeviceOutcome> future;
  try {
    future = runner_(alreadyRemoved);
  } catch (...) {
    future = QtFuture::makeExceptionalFuture<LostDeviceOutcome>(std::current_exception());
  }
  whenFinished(this, std::move(future), [this](const QFuture<LostDeviceOutcome>& finished) {
    if (closed()) return;
    try {
      outcome_ = finished.result();
    } catch (...) {
      // Only the failure's type: its message may carry what the user should not see.
      errorText_ = errorTypeName(std::current_exception());
    }
    finishRun();
  });
}

void OwnerDeviceLostProgressDialog::applyReport() {
  const bool failed = errorText_ || !outcome_;
  error_->setVisible(failed);
  error_->setText(failed ? lostDeviceFlowErrorLine(errorText_.value_or(QString())) : QString());
  lines_->setLines(failed ? QList<RemovalReportLine>() : lostDeviceOutcomeLines(*outcome_));
  coming_->setVisible(!failed);
  advice_->setVisible(!failed);
}

bool OwnerDeviceLostProgressDialog::offersTryAgain() const {
  return !errorText_ && outcome_ && lostDeviceOffersTryAgain(*outcome_);
}

}  // namespace pv
