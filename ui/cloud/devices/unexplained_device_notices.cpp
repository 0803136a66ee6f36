#include "ui/cloud/devices/unexplained_device_notices.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "ui/cloud/cloud_page.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/owner_device_removal_flow.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/devices/unexplained_device_state.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

// The spans of one notice as one paragraph. The text is laid out as plain
// text, its bold spans as format ranges: names from other devices never go
// through a markup parser.
class SpanParagraph final : public QWidget {
 public:
  SpanParagraph(const QList<UnexplainedNoticeSpan>& spans, QWidget* parent) : QWidget(parent) {
    setObjectName(u"unexplained-notice-text"_s);
    for (const UnexplainedNoticeSpan& span : spans) {
      if (span.bold) {
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(text_.size());
        range.length = static_cast<int>(span.text.size());
        range.format.setFontWeight(QFont::Bold);
        bold_.append(range);
      }
      text_ += span.text;
    }
    setAccessibleName(text_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  [[nodiscard]] const QString& text() const noexcept { return text_; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override {
    QTextLayout layout(text_, font());
    return static_cast<int>(std::ceil(lay(layout, width)));
  }
  [[nodiscard]] QSize sizeHint() const override { return {400, heightForWidth(400)}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QTextLayout layout(text_, font());
    lay(layout, width());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    layout.draw(&painter, QPointF(0, 0));
  }

 private:
  // Lays the text out at `width`; gives its height.
  qreal lay(QTextLayout& layout, int width) const {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(bold_);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(width, 1));
      line.setPosition(QPointF(0, height));
      height += line.height();
    }
    layout.endLayout();
    return height;
  }

  QString text_;
  QList<QTextLayout::FormatRange> bold_;
};

// A card in the error container colour at 35 % opacity.
class NoticeCard final : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor error = palette().color(QPalette::BrightText);
    const QColor base = palette().color(QPalette::Base);
    const auto mix = [](int under, int over) { return (under * 85 + over * 15) / 100; };
    QColor container(mix(base.red(), error.red()), mix(base.green(), error.green()), mix(base.blue(), error.blue()));
    container.setAlphaF(0.35f);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(container);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

// Actions in rows 8 px apart, wrapped to the width the card gives.
class WrappingActions final : public QWidget {
 public:
  explicit WrappingActions(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return place(width, false); }
  [[nodiscard]] QSize sizeHint() const override {
    int width = 0;
    for (QWidget* child : buttons()) width += child->sizeHint().width() + kGap;
    return {std::max(0, width - kGap), place(std::max(width, 1), false)};
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  static constexpr int kGap = 8;
  static constexpr int kLineGap = 4;
  [[nodiscard]] QList<QWidget*> buttons() const { return findChildren<QWidget*>(Qt::FindDirectChildrenOnly); }
  int place(int width, bool move) const {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QWidget* child : buttons()) {
      const QSize hint = child->sizeHint();
      if (x > 0 && x + hint.width() > width) {
        x = 0;
        y += lineHeight + kLineGap;
        lineHeight = 0;
      }
      if (move) child->setGeometry(x, y, hint.width(), hint.height());
      x += hint.width() + kGap;
      lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight;
  }
};

QPushButton* actionButton(const UnexplainedNoticeButton& spec, QWidget* parent) {
  auto* button = new QPushButton(spec.text, parent);
  button->setObjectName(spec.key);
  button->setAutoDefault(false);
  switch (spec.style) {
    case UnexplainedNoticeButtonStyle::text:
      button->setFlat(true);
      break;
    case UnexplainedNoticeButtonStyle::tonal:
      button->setProperty("tonal", true);
      break;
    case UnexplainedNoticeButtonStyle::outlined:
      button->setProperty("outlined", true);
      break;
  }
  return button;
}

}  // namespace

UnexplainedDeviceNotices::UnexplainedDeviceNotices(StateContainer& container, QString userUid, Actions actions,
                                                   QWidget* parent)
    : QScrollArea(parent),
      container_(container),
      userUid_(std::move(userUid)),
      actions_(std::move(actions)),
      reported_(std::make_shared<ReportedErrors>(container.read(crashReporterProvider))) {
  setObjectName(u"unexplained-device-notices"_s);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  setVisible(false);
  build();
  const auto again = [this](const auto*, const auto&) { apply(); };
  reportWatch_ = container_.listen(this, deviceTrustReportProvider, userUid_, again);
  acknowledgedWatch_ = container_.listen(this, unexplainedDeviceAcknowledgedProvider, userUid_, again);
  notNowWatch_ = container_.listen(this, unexplainedDeviceNotNowProvider, again);
  badgeWatch_ = container_.listen(this, thisDeviceBadgeProvider, again);
  apply();
}

void UnexplainedDeviceNotices::setRemovalBlocked(bool blocked) {
  if (removalBlocked_ == blocked) return;
  removalBlocked_ = blocked;
  apply();
}

void UnexplainedDeviceNotices::apply() {
  const AsyncValue<std::shared_ptr<const DeviceTrustReport>> report =
      container_.read(deviceTrustReportProvider, userUid_);
  const AsyncValue<std::set<QString>> acknowledged =
      container_.read(unexplainedDeviceAcknowledgedProvider, userUid_);
  // A report that cannot be made shows nothing and blocks nothing.
  if (const AsyncError* failed = report.errorOrNull()) {
    reported_->show(failed->error, failed->stackTrace, u"deviceTrustReport"_s);
  }
  UnexplainedNoticeInputs inputs;
  const std::shared_ptr<const DeviceTrustReport>* known = report.dataOrNull();
  // Nothing shows until the acknowledged devices are read: a notice already
  // acknowledged would show for a moment at each start.
  inputs.report = known != nullptr && !acknowledged.isLoading() ? known->get() : nullptr;
  if (const std::set<QString>* ids = acknowledged.dataOrNull()) inputs.acknowledged = *ids;
  inputs.notNow = container_.read(unexplainedDeviceNotNowProvider);
  inputs.shortName = container_.read(thisDeviceBadgeProvider).shortName();
  inputs.removalBlocked = removalBlocked_;
  const QList<UnexplainedNotice> notices = unexplainedDeviceNotices(inputs);

  cards_->apply(std::vector<UnexplainedNotice>(notices.begin(), notices.end()));
  setVisible(!notices.isEmpty());
  if (shownChanged) shownChanged(!notices.isEmpty());
  fitHeight();
}

void UnexplainedDeviceNotices::build() {
  auto* cards = new QWidget(this);
  cards->setObjectName(u"unexplained-device-notice-cards"_s);
  auto* column = new QVBoxLayout(cards);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(8);
  column->addStretch(1);
  cardsBox_ = cards;
  setWidget(cards);
  cards_ = std::make_unique<KeyedRows<UnexplainedNotice>>(
      column, cards, [](const UnexplainedNotice& notice) { return notice.key; },
      [this](const UnexplainedNotice& notice, QWidget* parent) { return noticeCard(notice, parent); });
}

QWidget* UnexplainedDeviceNotices::noticeCard(const UnexplainedNotice& notice, QWidget* parent) {
  auto* card = new NoticeCard(parent);
  card->setObjectName(notice.key);
  auto* inside = new QVBoxLayout(card);
  inside->setContentsMargins(12, 12, 12, 12);
  inside->setSpacing(8);
  inside->addWidget(new SpanParagraph(notice.spans, card));
  auto* row = new WrappingActions(card);
  row->setObjectName(u"unexplained-notice-actions"_s);
  for (const UnexplainedNoticeButton& spec : notice.buttons) {
    QPushButton* button = actionButton(spec, row);
    StateContainer* const state = &container_;
    const QString uid = userUid_;
    QPointer<UnexplainedDeviceNotices> self(this);
    connect(button, &QPushButton::clicked, this, [self, state, uid, spec] {
      if (self.isNull()) return;
      const Actions& act = self->actions_;
      switch (spec.action) {
        case UnexplainedNoticeAction::reviewDevices:
          if (act.reviewDevices) act.reviewDevices();
          break;
        case UnexplainedNoticeAction::check:
          if (act.check) act.check(spec.deviceId);
          break;
        case UnexplainedNoticeAction::remove:
          if (act.remove && spec.record) act.remove(*spec.record);
          break;
        case UnexplainedNoticeAction::signOutEverywhere:
          if (act.signOutEverywhere && spec.record) act.signOutEverywhere(*spec.record);
          break;
        case UnexplainedNoticeAction::thisWasMe:
          acknowledgeUnexplainedDevice(*state, uid, spec.deviceId);
          break;
        case UnexplainedNoticeAction::notNow:
          dismissUnexplainedDeviceForNow(*state, spec.deviceId);
          break;
      }
    });
  }
  inside->addWidget(row);
  return card;
}

QSize UnexplainedDeviceNotices::sizeHint() const {
  if (cardsBox_ == nullptr) return {0, 0};
  const int width = viewport()->width() > 0 ? viewport()->width() : cardsBox_->sizeHint().width();
  const int content =
      cardsBox_->hasHeightForWidth() ? cardsBox_->heightForWidth(width) : cardsBox_->sizeHint().height();
  return {cardsBox_->sizeHint().width(), std::min(content, maximumHeight())};
}

void UnexplainedDeviceNotices::fitHeight() {
  QWidget* shownIn = window();
  if (shownIn != watchedWindow_) {
    if (!watchedWindow_.isNull()) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = shownIn;
    if (shownIn != nullptr && shownIn != this) shownIn->installEventFilter(this);
  }
  const int windowHeight = shownIn != nullptr && shownIn != this ? shownIn->height() : 0;
  setMaximumHeight(unexplainedNoticeAreaMaxHeight(windowHeight));
  updateGeometry();
}

bool UnexplainedDeviceNotices::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) fitHeight();
  return QScrollArea::eventFilter(watched, event);
}

void UnexplainedDeviceNotices::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  fitHeight();
}

namespace {

// Supplies the page's actions and the removal eligibility; takes no room
// while there is no notice.
class NoticesHost final : public QWidget {
 public:
  NoticesHost(StateContainer& container, QString userUid, QWidget* parent)
      : QWidget(parent), container_(container), userUid_(std::move(userUid)) {
    setObjectName(u"unexplained-device-notices-host"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    StateContainer* const state = &container_;
    const QString uid = userUid_;
    QPointer<QWidget> self(this);
    UnexplainedDeviceNotices::Actions actions;
    actions.check = [state](const QString& deviceId) {
      state->set(verifyApproverRequestProvider, std::optional<QString>(deviceId));
    };
    actions.remove = [state, self, uid](const DeviceEnrollmentRecord& record) {
      if (self) (void)confirmAndRemoveActiveDevice(*state, self->window(), record, uid);
    };
    actions.signOutEverywhere = [state, self, uid](const DeviceEnrollmentRecord& record) {
      if (self) (void)confirmAndRemoveActiveDevice(*state, self->window(), record, uid, true);
    };
    actions.reviewDevices = [self] {
      QWidget* const shown = self.data();
      QWidget* const page = shown != nullptr ? shown->parentWidget() : nullptr;
      if (page == nullptr) return;
      auto* tabs = page->findChild<QTabWidget*>(u"device-enrollment-tabs"_s);
      if (tabs != nullptr && tabs->count() > 1) tabs->setCurrentIndex(1);
    };
    notices_ = new UnexplainedDeviceNotices(container_, userUid_, std::move(actions), this);
    notices_->shownChanged = [this](bool shown) { setVisible(shown); };
    column->addWidget(notices_);
    setVisible(notices_->isVisibleTo(this));
    eligibilityWatch_ = container_.listen(this, removeDeviceEligibilityProvider, userUid_,
                                          [this](const auto*, const auto&) { follow(); });
    follow();
  }

 private:
  // Blocked while the eligibility loads, has failed or refuses.
  void follow() {
    const AsyncValue<RemoveDeviceEligibility> eligibility = container_.read(removeDeviceEligibilityProvider, userUid_);
    const RemoveDeviceEligibility* known = eligibility.dataOrNull();
    notices_->setRemovalBlocked(known == nullptr || !known->allowed);
  }

  StateContainer& container_;
  QString userUid_;
  UnexplainedDeviceNotices* notices_ = nullptr;
  StateSubscription eligibilityWatch_;
};

}  // namespace

QWidget* unexplainedDeviceNoticesHost(StateContainer& container, const QString& userUid, QWidget* parent) {
  return new NoticesHost(container, userUid, parent);
}

}  // namespace pv
