#include "ui/cloud/recovery/recovery_code_offer_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "app/preferences/atomic_write.h"
#include "app/state/telemetry.h"
#include "core/future_watch.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/status_lines.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/documents/commands/dialog_file_panels.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

QString recoveryCodeFileText(const QString& code) {
  return code + u"\n\nStore this file somewhere safe, AWAY from this machine and the data it protects — a password "
                u"manager, a printed copy kept elsewhere, or a separate encrypted drive. Anyone who has this code can "
                u"recover your account.\n"_s;
}

RecoveryCodeOfferDialog::RecoveryCodeOfferDialog(QString code, Parts parts, QWidget* parent)
    : QDialog(parent), code_(std::move(code)), parts_(std::move(parts)) {
  setObjectName(u"recovery-code-offer-dialog"_s);
  setWindowTitle(u"Save your recovery code"_s);
  setModal(true);
  if (!parts_.writer) parts_.writer = std::make_shared<AtomicFileWriter>();
  column_ = fixedWidthColumn(*this, 480);
  build();
  apply();
}

RecoveryCodeOfferDialog::~RecoveryCodeOfferDialog() = default;

void RecoveryCodeOfferDialog::reject() {}

void RecoveryCodeOfferDialog::change(const std::function<void(State&)>& edit) {
  edit(state_);
  apply();
}

QWidget* RecoveryCodeOfferDialog::page(const QString& name) {
  auto* page = new QWidget(this);
  page->setObjectName(name);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column_->addWidget(page);
  return page;
}

void RecoveryCodeOfferDialog::build() {
  offer_ = page(u"recovery-code-offer"_s);
  auto* column = static_cast<QVBoxLayout*>(offer_->layout());
  column->addWidget(dialogTitle(u"Save your recovery code"_s, "recovery-code-title", offer_));
  column->addWidget(bodyLine(u"This device is currently the only place your account key exists. Write down this "
                             u"recovery code and keep it somewhere safe — it's the only way back in if you ever lose "
                             u"this device before adding another."_s,
                             "recovery-code-text", offer_));
  column->addWidget(mutedLine(u"This code works once. This version of Pennyvane cannot create a new one afterwards."_s,
                              "recovery-code-once", offer_));
  QLabel* code = bodyLine(code_, "recovery-code-code", offer_);
  QFont title = code->font();
  title.setPointSizeF(title.pointSizeF() * 1.25);
  title.setWeight(QFont::Medium);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  title.setFeature(QFont::Tag("tnum"), 1);
#endif
  code->setFont(title);
  code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(code);
  saved_ = statusLine(QString(), "recovery-code-saved", offer_);
  column->addWidget(saved_);
  saveError_ = failureLine(QString(), "recovery-code-save-error", offer_);
  column->addWidget(saveError_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  save_ = dialogActionButton(u"Save to file…"_s, "recovery-code-save", offer_);
  QPushButton* skip = dialogActionButton(u"Skip for now"_s, "recovery-code-skip", offer_);
  QPushButton* done = dialogActionButton(u"I've saved it"_s, "recovery-code-done", offer_, true);
  connect(save_, &QPushButton::clicked, this, [this] { saveToFile(); });
  connect(skip, &QPushButton::clicked, this, [this] { change([](State& s) { s.confirmingSkip = true; }); });
  connect(done, &QPushButton::clicked, this, [this] { this->done(QDialog::Accepted); });
  buttons->addWidget(save_);
  buttons->addWidget(skip);
  buttons->addWidget(done);
  column->addLayout(buttons);

  skipConfirm_ = page(u"recovery-code-skip-confirm"_s);
  column = static_cast<QVBoxLayout*>(skipConfirm_->layout());
  column->addWidget(dialogTitle(u"Skip saving your recovery code?"_s, "recovery-code-title", skipConfirm_));
  column->addWidget(bodyLine(u"This device is currently the ONLY way to access your encrypted financial data — no "
                             u"other device and no saved recovery code exist yet. If you lose or reset this device "
                             u"before adding a second device or saving this code, your data is permanently "
                             u"unrecoverable. This cannot be undone."_s,
                             "recovery-code-skip-text", skipConfirm_));
  buttons = new QHBoxLayout();
  buttons->addStretch(1);
  QPushButton* back = dialogActionButton(u"Go back"_s, "recovery-code-go-back", skipConfirm_);
  QPushButton* skipAnyway = dialogActionButton(u"Skip anyway"_s, "recovery-code-skip-anyway", skipConfirm_, true);
  QPalette red = skipAnyway->palette();
  red.setColor(QPalette::Button, QColor(0xB3, 0x26, 0x1E));
  red.setColor(QPalette::ButtonText, Qt::white);
  skipAnyway->setPalette(red);
  skipAnyway->setProperty("destructive", true);
  connect(back, &QPushButton::clicked, this, [this] { change([](State& s) { s.confirmingSkip = false; }); });
  connect(skipAnyway, &QPushButton::clicked, this, [this] { this->done(QDialog::Rejected); });
  buttons->addWidget(back);
  buttons->addWidget(skipAnyway);
  column->addLayout(buttons);
}

void RecoveryCodeOfferDialog::apply() {
  offer_->setVisible(!state_.confirmingSkip);
  skipConfirm_->setVisible(state_.confirmingSkip);
  saved_->setText(state_.savedLine.value_or(QString()));
  saved_->setVisible(state_.savedLine.has_value());
  saveError_->setText(state_.saveErrorLine.value_or(QString()));
  saveError_->setVisible(state_.saveErrorLine.has_value());
  save_->setText(literalText(state_.saving ? u"Saving…"_s : u"Save to file…"_s));
  save_->setEnabled(!state_.saving);
}

void RecoveryCodeOfferDialog::saveToFile() {
  if (state_.saving) return;
  if (!parts_.panel) parts_.panel = std::make_shared<DialogTextFileSavePanel>(this);
  const std::shared_ptr<TextFileSavePanel> panel = parts_.panel;
  const QPointer<RecoveryCodeOfferDialog> self(this);
  const std::optional<QString> path = panel->pickSaveLocation(u"pennyvane-recovery-code.txt"_s);
  if (!self || !path) return;
  change([](State& s) {
    s.saving = true;
    s.savedLine.reset();
    s.saveErrorLine.reset();
  });
  QFuture<void> written;
  try {
    written = parts_.writer->atomicWriteString(*path, recoveryCodeFileText(code_), AtomicFileWriter::Failures::reported,
                                               AtomicFileWriter::Access::ownerOnly);
  } catch (...) {
    written = QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
  const std::shared_ptr<CrashReporter> reporter = parts_.reporter;
  whenFinished(written, [self, reporter](const QFuture<void>& ended) {
    const std::exception_ptr failure = failureOf(ended);
    if (failure) recordCloudError(reporter, failure, QString(), u"recoveryCodeSaveToFile"_s);
    if (!self) return;
    self->change([&](State& s) {
      s.saving = false;
      if (failure) {
        s.saveErrorLine = u"Couldn't save the file there. Choose another place, or copy the code instead."_s;
      } else {
        s.savedLine = u"Saved."_s;
      }
    });
  });
}

QFuture<void> showRecoveryCodeOffer(QWidget* over, const QString& code, RecoveryCodeOfferDialog::Parts parts) {
  auto* dialog = new RecoveryCodeOfferDialog(code, std::move(parts), dialogParent(over));
  return openUntilClosed(dialog);
}

}  // namespace pv
