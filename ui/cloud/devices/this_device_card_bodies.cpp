#include "ui/cloud/devices/this_device_card_bodies.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <variant>

#include "app/state/state_container.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "ui/cloud/devices/cloud_devices_seams.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/parts/text_lines.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;
using S = ThisDeviceCardState;

const QColor kCardErrorRed(0xB3, 0x26, 0x1E);

QLabel* cardErrorLine(const char* name, QWidget* parent) {
  QLabel* line = smallLine(QString(), name, parent);
  QPalette red = line->palette();
  red.setColor(QPalette::WindowText, kCardErrorRed);
  line->setPalette(red);
  line->setContentsMargins(0, 8, 0, 0);
  line->hide();
  return line;
}

// The gap above the escrow alarm, there only with the alarm.
void showGap(QSpacerItem* gap, bool shown, QVBoxLayout* column) {
  gap->changeSize(0, shown ? 4 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  column->invalidate();
}

void showError(QLabel* line, const QString& text) {
  line->setText(text);
  line->setVisible(!text.isEmpty());
}

QPushButton* cardButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  button->setProperty("filled", true);
  return button;
}

void clicks(QPushButton* button, QObject* context, const std::function<void()>& action) {
  QObject::connect(button, &QPushButton::clicked, context, [action] {
    if (action) action();
  });
}

// The card's title and, outside the finish step, this computer's short id.
class TitleRow {
 public:
  TitleRow(const QString& text, bool withId, QVBoxLayout* column, QWidget* parent) : withId_(withId) {
    auto* row = new QHBoxLayout();
    QLabel* title = bodyLine(text, "this-device-title", parent);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(false);
    row->addWidget(title);
    if (withId_) {
      shortId_ = mutedLine(QString(), "this-device-short-id", parent);
      shortId_->hide();
      row->addWidget(shortId_);
    }
    row->addStretch(1);
    column->addLayout(row);
  }
  void apply(const std::optional<QString>& deviceId) {
    if (shortId_ == nullptr) return;
    if (deviceId) shortId_->setText(u"(…"_s + shortRingDeviceId(*deviceId) + u")"_s);
    shortId_->setVisible(deviceId.has_value());
  }

 private:
  bool withId_;
  QLabel* shortId_ = nullptr;
};

// The warning panel when the served account key does not match the held one.
class EscrowAlarm final : public QFrame {
 public:
  explicit EscrowAlarm(QWidget* parent) : QFrame(parent) {
    setObjectName(u"this-device-escrow-alarm"_s);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette tinted = palette();
    tinted.setColor(QPalette::Window, QColor(0xF9, 0xDE, 0xDC));
    tinted.setColor(QPalette::WindowText, QColor(0x41, 0x0E, 0x0B));
    setPalette(tinted);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    auto* warning = new QLabel(this);
    warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    row->addWidget(warning, 0, Qt::AlignTop);
    auto* inner = new QVBoxLayout();
    row->addLayout(inner, 1);
    headline_ = bodyLine(QString(), "escrow-alarm-headline", this);
    QFont strong = headline_->font();
    strong.setBold(true);
    headline_->setFont(strong);
    inner->addWidget(headline_);
    body_ = bodyLine(QString(), "escrow-alarm-body", this);
    inner->addWidget(body_);
    hide();
  }
  void apply(const ThisDeviceEscrowView& view, const QString& name) {
    setVisible(view.mismatch);
    if (!view.mismatch) return;
    headline_->setVisible(view.versionAlarm);
    if (view.versionAlarm) {
      headline_->setText(escrowVersionAlarmHeadline(name));
      body_->setText(escrowVersionAlarmBody(name));
    } else {
      body_->setText(u"The account key the cloud is serving does not match the one this device holds. "
                     u"Do not approve any device until you have found out why."_s);
    }
  }

 private:
  QLabel* headline_;
  QLabel* body_;
};

// A code block that is made again only when its code changes.
class CodeSlot final : public QWidget {
 public:
  CodeSlot(const char* name, QWidget* parent) : QWidget(parent), name_(name) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
  }
  void apply(const std::optional<QString>& code) {
    setVisible(code.has_value());
    if (!code || code == shown_) return;
    delete block_;
    block_ = new CodeBlock(*code, name_, this);
    column_->addWidget(block_);
    block_->show();
    shown_ = code;
  }

 private:
  const char* name_;
  QVBoxLayout* column_;
  QWidget* block_ = nullptr;
  std::optional<QString> shown_;
};

// This computer's 12 words and QR code, or why they cannot show: its child
// is made again only when what it shows changes.
class WordsSlot final : public QWidget {
 public:
  WordsSlot(bool waiting, std::shared_ptr<ReportedErrors> reported, QWidget* parent)
      : QWidget(parent), waiting_(waiting), reported_(std::move(reported)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
  }
  void apply(const ThisDeviceBodyValues& values) {
    const AsyncValue<QString>& words = values.words;
    QString key;
    if (const AsyncError* failed = words.errorOrNull()) {
      if (errorText_ != nullptr) {
        errorText_->setError(failed->error, failed->stackTrace);
        return;
      }
      replace(new AsyncErrorText(reported_, failed->error, failed->stackTrace, u"thisDeviceFingerprint"_s, this));
      errorText_ = static_cast<AsyncErrorText*>(child_);
      key_.reset();
      return;
    }
    if (!words.hasData()) {
      if (key_ && key_->isEmpty()) return;
      replace(busySpinner("this-device-words-loading", 24, this));
      key_ = QString();
      return;
    }
    const QString qr = waiting_ ? thisDeviceQrData(false, values.deviceId, std::nullopt, std::nullopt, words.value())
                                : thisDeviceQrData(true, values.deviceId, values.view.heldFingerprint, values.floor,
                                                   words.value());
    key = words.value() + u'\n' + qr;
    if (key_ == key) return;
    auto* box = new QWidget(this);
    box->setObjectName(u"this-device-words"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (waiting_) {
      column->addWidget(new NumberedWords(words.value(), box));
    } else {
      column->addWidget(new CodeBlock(words.value(), "this-device-words-code", box));
    }
    column->addWidget(new QrCodeBlock(qr, words.value(), box), 0, Qt::AlignLeft);
    replace(box);
    key_ = key;
  }

 private:
  void replace(QWidget* next) {
    if (child_ != nullptr) {
      child_->hide();
      child_->deleteLater();
    }
    errorText_ = nullptr;
    child_ = next;
    column_->addWidget(child_);
    child_->show();
  }
  bool waiting_;
  std::shared_ptr<ReportedErrors> reported_;
  QVBoxLayout* column_;
  QWidget* child_ = nullptr;
  AsyncErrorText* errorText_ = nullptr;
  // Empty while loading; none before anything or after an error.
  std::optional<QString> key_;
};

class LoadingBody final : public ThisDeviceBody {
 public:
  explicit LoadingBody(QWidget* parent) : ThisDeviceBody(S::loading, parent), title_(u"This device"_s, true, column(), this) {
    column()->addWidget(busySpinner("this-device-loading", 24, this));
  }
  void apply(const ThisDeviceBodyValues& values) override { title_.apply(values.deviceId); }

 private:
  TitleRow title_;
};

class EmptyBody final : public ThisDeviceBody {
 public:
  explicit EmptyBody(QWidget* parent) : ThisDeviceBody(S::unknown, parent), title_(u"This device"_s, true, column(), this) {}
  void apply(const ThisDeviceBodyValues& values) override { title_.apply(values.deviceId); }

 private:
  TitleRow title_;
};

class StatusFailedBody final : public ThisDeviceBody {
 public:
  StatusFailedBody(const ThisDeviceBodyContext& context, QWidget* parent)
      : ThisDeviceBody(S::statusFailed, parent), title_(u"This device"_s, true, column(), this) {
    error_ = cardErrorLine("this-device-status-error", this);
    column()->addWidget(error_);
    QPushButton* retry = cardButton(u"Try again"_s, "this-device-status-retry", this);
    clicks(retry, this, context.actions.retryStatus);
    column()->addWidget(retry, 0, Qt::AlignLeft);
  }
  void apply(const ThisDeviceBodyValues& values) override {
    title_.apply(values.deviceId);
    showError(error_, values.statusErrorText);
  }

 private:
  TitleRow title_;
  QLabel* error_;
};

class NotSetUpBody final : public ThisDeviceBody {
 public:
  NotSetUpBody(const ThisDeviceBodyContext& context, QWidget* parent)
      : ThisDeviceBody(S::notSetUp, parent), title_(u"This device"_s, true, column(), this) {
    column()->addWidget(bodyLine(u"This computer isn't part of your account's sync yet."_s, "this-device-not-set-up",
                                 this));
    error_ = cardErrorLine("this-device-error", this);
    column()->addWidget(error_);
    enroll_ = cardButton(QString(), "this-device-enroll", this);
    clicks(enroll_, this, context.actions.enroll);
    column()->addWidget(enroll_, 0, Qt::AlignLeft);
    then_ = mutedLine(QString(), "this-device-then", this);
    column()->addWidget(then_);
  }
  void apply(const ThisDeviceBodyValues& values) override {
    title_.apply(values.deviceId);
    showError(error_, values.errorText);
    enroll_->setText(values.registering ? u"Registering…"_s : u"Make this device discoverable"_s);
    enroll_->setEnabled(!values.registering);
    then_->setText(u"Then, on a device that already syncs: Cloud Devices ▸ Approvals ▸ Approve "_s +
                   values.labelWithModel + u"."_s);
  }

 private:
  TitleRow title_;
  QLabel* error_;
  QPushButton* enroll_;
  QLabel* then_;
};

class WaitingBody final : public ThisDeviceBody {
 public:
  WaitingBody(const ThisDeviceBodyContext& context, QWidget* parent)
      : ThisDeviceBody(S::waiting, parent), title_(u"This device"_s, true, column(), this) {
    column()->addWidget(bodyLine(u"Waiting for approval."_s, "this-device-waiting", this));
    auto* row = new QHBoxLayout();
    how_ = smallLine(QString(), "this-device-waiting-how", this);
    row->addWidget(how_, 1);
    auto* info = new QLabel(this);
    info->setObjectName(u"this-device-public-code-info"_s);
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(14, 14));
    info->setToolTip(QString::fromUtf16(kPublicCodeNoteText));
    row->addWidget(info, 0, Qt::AlignTop);
    column()->addLayout(row);
    words_ = new WordsSlot(true, context.reported, this);
    column()->addWidget(words_);
    alarm_ = new EscrowAlarm(this);
    alarmGap_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column()->addItem(alarmGap_);
    column()->addWidget(alarm_);
    escrow_ = new QWidget(this);
    auto* escrow = new QVBoxLayout(escrow_);
    escrow->setContentsMargins(0, 0, 0, 0);
    escrow->setSpacing(8);
    escrow->addWidget(mutedLine(u"Cloud-escrow key"_s, "this-device-escrow-label", escrow_));
    code_ = new CodeSlot("this-device-escrow-code", escrow_);
    escrow->addWidget(code_);
    hint_ = mutedLine(QString(), "this-device-escrow-hint", escrow_);
    escrow->addWidget(hint_);
    escrow->addWidget(publicCodeNote(escrow_));
    column()->addWidget(escrow_);
    error_ = cardErrorLine("this-device-error", this);
    column()->addWidget(error_);
    check_ = cardButton(QString(), "this-device-check-approval", this);
    clicks(check_, this, context.actions.checkForApproval);
    column()->addWidget(check_, 0, Qt::AlignLeft);
  }
  void apply(const ThisDeviceBodyValues& values) override {
    title_.apply(values.deviceId);
    how_->setText(u"On a device that already syncs, open Cloud Devices ▸ Approvals and approve "_s +
                  values.labelWithId + u". It will ask you to type these 12 words:"_s);
    words_->apply(values);
    showGap(alarmGap_, values.view.mismatch, column());
    alarm_->apply(values.view, values.badgeName);
    const bool escrow = !values.view.mismatch && values.view.code;
    escrow_->setVisible(escrow);
    code_->apply(escrow ? values.view.code : std::nullopt);
    hint_->setText(values.view.codeIsHeld
                       ? u"This is the account key this device holds. The device you are approving should show "
                         u"this same code."_s
                       : u"Check this matches the code on your other device. It comes from the cloud and is not "
                         u"verified until it does."_s);
    showError(error_, values.errorText);
    check_->setText(values.checking ? u"Checking…"_s : u"Check for approval"_s);
    check_->setEnabled(!values.checking);
  }

 private:
  TitleRow title_;
  QLabel* how_;
  WordsSlot* words_;
  EscrowAlarm* alarm_;
  QSpacerItem* alarmGap_;
  QWidget* escrow_;
  CodeSlot* code_;
  QLabel* hint_;
  QLabel* error_;
  QPushButton* check_;
};

class FinishBody final : public ThisDeviceBody {
 public:
  FinishBody(const ThisDeviceBodyContext& context, QWidget* parent)
      : ThisDeviceBody(S::finish, parent), title_(u"Finish setting up this computer"_s, false, column(), this) {
    // The approved-by sentence and the claim section follow their own values,
    // so what was typed into the claim stays.
    const CloudDevicesSeams seams = context.container.read(cloudDevicesSeamsProvider);
    if (seams.buildApprovedBySentence) {
      if (QWidget* sentence = seams.buildApprovedBySentence(context.container, context.userUid, this)) {
        column()->addWidget(sentence);
      }
    }
    if (seams.buildClaimSection) {
      if (QWidget* claim = seams.buildClaimSection(context.container, context.userUid, this)) {
        column()->addWidget(claim);
      }
    }
    error_ = cardErrorLine("this-device-error", this);
    column()->addWidget(error_);
  }
  void apply(const ThisDeviceBodyValues& values) override { showError(error_, values.errorText); }

 private:
  TitleRow title_;
  QLabel* error_;
};

class SetUpBody final : public ThisDeviceBody {
 public:
  SetUpBody(const ThisDeviceBodyContext& context, QWidget* parent)
      : ThisDeviceBody(S::setUp, parent), reported_(context.reported), title_(u"This device"_s, true, column(), this) {
    QLabel* done = bodyLine(u"Set up. This computer can sync and approve other devices."_s, "this-device-set-up", this);
    done->setForegroundRole(QPalette::Highlight);
    column()->addWidget(done);
    const CloudDevicesSeams seams = context.container.read(cloudDevicesSeamsProvider);
    if (seams.buildDocumentsFloorLine) {
      if (QWidget* floor = seams.buildDocumentsFloorLine(context.container, context.userUid, this)) {
        column()->addWidget(floor);
      }
    }
    alarmGap_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column()->addItem(alarmGap_);
    alarm_ = new EscrowAlarm(this);
    column()->addWidget(alarm_);
    error_ = cardErrorLine("this-device-error", this);
    column()->addWidget(error_);
    toggle_ = new QToolButton(this);
    toggle_->setObjectName(u"this-device-codes"_s);
    toggle_->setText(u"Codes this computer shows to other devices"_s);
    toggle_->setCheckable(true);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setArrowType(Qt::RightArrow);
    toggle_->setAutoRaise(true);
    std::function<void(bool)> showCodes = context.actions.showCodes;
    connect(toggle_, &QToolButton::toggled, this, [showCodes](bool open) {
      if (showCodes) showCodes(open);
    });
    column()->addWidget(toggle_, 0, Qt::AlignLeft);

  }
  void apply(const ThisDeviceBodyValues& values) override {
    title_.apply(values.deviceId);
    showGap(alarmGap_, values.view.mismatch, column());
    alarm_->apply(values.view, values.badgeName);
    showError(error_, values.errorText);
    if (values.codesOpen && codes_ == nullptr) buildCodes();
    {
      const QSignalBlocker quiet(toggle_);
      toggle_->setChecked(values.codesOpen);
    }
    toggle_->setArrowType(values.codesOpen ? Qt::DownArrow : Qt::RightArrow);
    if (codes_ == nullptr) return;
    if (!values.codesOpen) {
      codes_->hide();
      return;
    }
    words_->apply(values);
    const bool escrow = !values.view.mismatch && values.view.code;
    escrowLabel_->setVisible(escrow);
    code_->apply(escrow ? values.view.code : std::nullopt);
    note_->setVisible(escrow);
    const auto* recorded = values.floor ? std::get_if<DocumentsFloorRecorded>(&*values.floor) : nullptr;
    floor_->setVisible(recorded != nullptr);
    if (recorded != nullptr) {
      floor_->setText(u"Its documents floor: "_s + QString::number(recorded->manifestVersion) +
                      u" (type it there too)"_s);
    }
    codes_->show();
  }

 private:
  // The codes are built when first opened, and kept.
  void buildCodes() {
    codes_ = new QWidget(this);
    codes_->setObjectName(u"this-device-codes-body"_s);
    auto* inner = new QVBoxLayout(codes_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    inner->addWidget(smallLine(u"Its 12 device words (type them on a device that is checking this computer, "
                               u"under Verify):"_s,
                               "this-device-words-label", codes_));
    words_ = new WordsSlot(false, reported_, codes_);
    inner->addWidget(words_);
    escrowLabel_ = smallLine(u"Its cloud-escrow code (type it on a computer you are approving, under Finish "
                             u"setting up):"_s,
                             "this-device-escrow-code-label", codes_);
    inner->addWidget(escrowLabel_);
    code_ = new CodeSlot("this-device-escrow-code", codes_);
    inner->addWidget(code_);
    note_ = publicCodeNote(codes_);
    inner->addWidget(note_);
    floor_ = smallLine(QString(), "this-device-floor-code", codes_);
    inner->addWidget(floor_);
    column()->addWidget(codes_);
  }

  std::shared_ptr<ReportedErrors> reported_;
  TitleRow title_;
  QSpacerItem* alarmGap_;
  EscrowAlarm* alarm_;
  QLabel* error_;
  QToolButton* toggle_;
  QWidget* codes_ = nullptr;
  WordsSlot* words_ = nullptr;
  QLabel* escrowLabel_ = nullptr;
  CodeSlot* code_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* floor_ = nullptr;
};

class RemovedBody final : public ThisDeviceBody {
 public:
  RemovedBody(const ThisDeviceBodyContext& context, QWidget* parent)
      : ThisDeviceBody(S::removed, parent), title_(u"This device"_s, true, column(), this) {
    column()->addWidget(bodyLine(u"This device was previously removed from your account and can't re-establish it "
                                 u"under the same identity. Use \"Set up this device again\" below to continue as a "
                                 u"new device."_s,
                                 "this-device-removed", this));
    error_ = cardErrorLine("this-device-error", this);
    column()->addWidget(error_);
    again_ = cardButton(u"Set up this device again"_s, "this-device-set-up-again", this);
    clicks(again_, this, context.actions.setUpAgain);
    column()->addWidget(again_, 0, Qt::AlignLeft);
  }
  void apply(const ThisDeviceBodyValues& values) override {
    title_.apply(values.deviceId);
    showError(error_, values.errorText);
    again_->setEnabled(!values.settingUpAgain);
  }

 private:
  TitleRow title_;
  QLabel* error_;
  QPushButton* again_;
};

}  // namespace

ThisDeviceBody::ThisDeviceBody(ThisDeviceCardState state, QWidget* parent) : QWidget(parent) {
  setObjectName(u"this-device-body-"_s + QString::fromLatin1(toText(state)));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
}

ThisDeviceBody* buildThisDeviceBody(ThisDeviceCardState state, const ThisDeviceBodyContext& context,
                                    QWidget* parent) {
  switch (state) {
    case S::loading:
      return new LoadingBody(parent);
    case S::statusFailed:
      return new StatusFailedBody(context, parent);
    case S::notSetUp:
      return new NotSetUpBody(context, parent);
    case S::waiting:
      return new WaitingBody(context, parent);
    case S::finish:
      return new FinishBody(context, parent);
    case S::setUp:
      return new SetUpBody(context, parent);
    case S::removed:
      return new RemovedBody(context, parent);
    case S::unknown:
      break;
  }
  return new EmptyBody(parent);
}

}  // namespace pv
