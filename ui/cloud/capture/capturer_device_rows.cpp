#include "ui/cloud/capture/capturer_device_rows.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "cloud/blobs/capture_device_list_words.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "ui/cloud/capture/capture_card_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

namespace {

QVBoxLayout* flatColumn(QWidget* widget, int spacing) {
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

QLabel* iconLabel(const QPixmap& pixmap, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(pixmap);
  return label;
}

// A row with an icon, its lines and a trailing control.
QFrame* deviceRow(QStyle::StandardPixmap icon, QWidget* parent, QVBoxLayout** lines, QHBoxLayout** line) {
  auto* row = new QFrame(parent);
  auto* across = new QHBoxLayout(row);
  across->setContentsMargins(0, 4, 0, 4);
  across->setSpacing(12);
  across->addWidget(iconLabel(parent->style()->standardIcon(icon).pixmap(24, 24), row), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  across->addLayout(texts, 1);
  *lines = texts;
  *line = across;
  return row;
}

QPushButton* rowButton(const QString& text, const char* name, QWidget* row) {
  auto* button = new QPushButton(text, row);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// A join request row: a press anywhere but its dismiss button asks to approve it.
class JoinRequestRow final : public QFrame {
 public:
  JoinRequestRow(const JoinRequestList::Actions& actions, QWidget* parent) : QFrame(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* across = new QHBoxLayout(this);
    across->setContentsMargins(0, 4, 0, 4);
    across->setSpacing(12);
    across->addWidget(
        iconLabel(symbolIcon(Symbol::personAdd, palette().color(QPalette::WindowText), 24).pixmap(24, 24), this), 0,
        Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_ = bodyLine(QString(), "join-request-title", this);
    texts->addWidget(title_);
    texts->addWidget(mutedLine(u"As reported by the device — not verified yet"_s, "join-request-subtitle", this));
    across->addLayout(texts, 1);
    auto* dismiss = new QToolButton(this);
    dismiss->setObjectName(u"join-request-dismiss"_s);
    dismiss->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    dismiss->setToolTip(u"Dismiss this request"_s);
    dismiss->setAccessibleName(u"Dismiss this request"_s);
    dismiss->setAutoRaise(true);
    connect(dismiss, &QToolButton::clicked, this, [this, dismissed = actions.dismiss] { dismissed(request_.requestId); });
    across->addWidget(dismiss, 0, Qt::AlignVCenter);
    approve_ = actions.approve;
  }

  void apply(const JoinRequestEntry& request) {
    request_ = request;
    setObjectName(u"join-request-"_s + request.requestId);
    title_->setText(reportedCapturerTitle(request.email, request.deviceName));
  }
  void setPressable(bool pressable) {
    pressable_ = pressable;
    setCursor(pressable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QFrame::mouseReleaseEvent(event);
    if (pressable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      approve_(CapturerDeviceCode{request_.requestId, request_.devicePubKey, request_.deviceName});
    }
  }

 private:
  std::function<void(const CapturerDeviceCode&)> approve_;
  JoinRequestEntry request_;
  QLabel* title_;
  bool pressable_ = true;
};

JoinRequestList::JoinRequestList(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), column_(flatColumn(this, 2)) {
  setObjectName(u"capturer-requests"_s);
  column_->addWidget(captureLabelLine(u"Asking to join"_s, "capturer-requests-title", this));
}

void JoinRequestList::apply(const QList<JoinRequestEntry>& requests) {
  while (rows_.size() > requests.size()) {
    JoinRequestRow* gone = rows_.takeLast();
    gone->hide();
    gone->deleteLater();
  }
  while (rows_.size() < requests.size()) {
    rows_.push_back(new JoinRequestRow(actions_, this));
    rows_.back()->setPressable(pressable_);
    column_->addWidget(rows_.back());
  }
  for (qsizetype i = 0; i < requests.size(); ++i) rows_[i]->apply(requests[i]);
}

void JoinRequestList::setPressable(bool pressable) {
  pressable_ = pressable;
  for (JoinRequestRow* row : rows_) row->setPressable(pressable);
}

CapturerDeviceList::CapturerDeviceList(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(u"capturer-devices"_s);
  QVBoxLayout* column = flatColumn(this, 2);
  listedBlock_ = new QWidget(this);
  listedColumn_ = flatColumn(listedBlock_, 2);
  column->addWidget(listedBlock_);
  unlistedHead_ = new QWidget(this);
  QVBoxLayout* head = flatColumn(unlistedHead_, 2);
  head->addWidget(captureLabelLine(u"Not on your approved list"_s, "unlisted-capturers-title", unlistedHead_));
  head->addWidget(mutedLine(u"Your approved list doesn't include these devices, so they hold no current capture "
                            u"key. Remove them to stop them sending captures."_s,
                            "unlisted-capturers-text", unlistedHead_));
  unlistedColumn_ = flatColumn(unlistedHead_, 2);
  head->addLayout(unlistedColumn_);
  column->addWidget(unlistedHead_);
}

CapturerDeviceList::Listed CapturerDeviceList::addListed() {
  QVBoxLayout* lines = nullptr;
  QHBoxLayout* line = nullptr;
  QFrame* row = deviceRow(QStyle::SP_DesktopIcon, this, &lines, &line);
  Listed made{row,
              bodyLine(QString(), "listed-capturer-title", row),
              mutedLine(QString(), "listed-capturer-words", row),
              mutedLine(QString(), "listed-capturer-account", row),
              mutedLine(u"Two devices have this name — check their words."_s, "listed-capturer-shared-name", row),
              captureInError(smallLine(u"Removed: it can no longer send captures, but it keeps the current capture "
                                       u"key until the key next changes. Revoke it to change the key now."_s,
                                       "listed-capturer-removed", row)),
              rowButton(u"Revoke"_s, "listed-capturer-revoke", row)};
  for (QLabel* part : {made.title, made.words, made.account, made.sharedName, made.removed}) lines->addWidget(part);
  line->addWidget(made.revoke, 0, Qt::AlignVCenter);
  const qsizetype index = listed_.size();
  connect(made.revoke, &QPushButton::clicked, this, [this, index] {
    const ListedCapturer& device = shown_.listed.at(index);
    actions_.revoke(listed_.at(index).title->text(), device.grantee.granteeUid, device.captureDeviceId);
  });
  listedColumn_->addWidget(row);
  return made;
}

CapturerDeviceList::Unlisted CapturerDeviceList::addUnlisted() {
  QVBoxLayout* lines = nullptr;
  QHBoxLayout* line = nullptr;
  QFrame* row = deviceRow(QStyle::SP_MessageBoxQuestion, this, &lines, &line);
  Unlisted made{row, bodyLine(QString(), "unlisted-capturer-title", row),
                rowButton(u"Remove"_s, "unlisted-capturer-remove", row)};
  lines->addWidget(made.title);
  lines->addWidget(mutedLine(u"As reported — not verified"_s, "unlisted-capturer-subtitle", row));
  line->addWidget(made.remove, 0, Qt::AlignVCenter);
  const qsizetype index = unlisted_.size();
  connect(made.remove, &QPushButton::clicked, this, [this, index] { actions_.remove(shown_.unlisted.at(index)); });
  unlistedColumn_->addWidget(row);
  return made;
}

template <class Row, class Add>
void fitRows(QList<Row>& rows, qsizetype count, Add add) {
  while (rows.size() > count) {
    QWidget* gone = rows.takeLast().row;
    gone->hide();
    gone->deleteLater();
  }
  while (rows.size() < count) rows.push_back(add());
}

void CapturerDeviceList::apply(const CapturerCardListed& card) {
  shown_ = card;
  fitRows(listed_, card.listed.size(), [this] { return addListed(); });
  fitRows(unlisted_, card.unlisted.size(), [this] { return addUnlisted(); });
  const QList<bool> shared = capturerSharedNameFlags(card.listed);
  for (qsizetype i = 0; i < card.listed.size(); ++i) {
    const ListedCapturer& device = card.listed.at(i);
    const Listed& row = listed_.at(i);
    row.row->setObjectName(u"listed-capturer-"_s + device.captureDeviceId);
    row.title->setText(capturerShownName(device.grantee.label));
    row.words->setText(capturerRowWordsLine(device.keyWords));
    const QString email =
        cleanCaptureDeviceLabel(device.liveGrant ? device.liveGrant->email : std::nullopt).value_or(QString());
    row.account->setText(capturerRowAccountLine(email));
    row.account->setVisible(!email.isEmpty());
    row.sharedName->setVisible(shared.at(i));
    row.removed->setVisible(device.revoked);
  }
  for (qsizetype i = 0; i < card.unlisted.size(); ++i) {
    const UnlistedCapturer& device = card.unlisted.at(i);
    unlisted_.at(i).row->setObjectName(u"unlisted-capturer-"_s + device.captureDeviceId);
    unlisted_.at(i).title->setText(unlistedCapturerTitle(device.entry));
  }
  listedBlock_->setVisible(!card.listed.isEmpty());
  unlistedHead_->setVisible(!card.unlisted.isEmpty());
}

}  // namespace pv
