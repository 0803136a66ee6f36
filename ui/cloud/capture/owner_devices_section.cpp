#include "ui/cloud/capture/owner_devices_section.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "core/date_format.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

QString ownerDevicesFailureCopy() { return u"Couldn't list your own devices. Try again."_s; }

namespace {

// The listed phones, one row each, the rows kept and relabelled as the list
// changes; "None of your own phones have joined yet." for none.
class OwnerDeviceList final : public QWidget {
 public:
  explicit OwnerDeviceList(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    empty_ = mutedLine(u"None of your own phones have joined yet."_s, "owner-devices-empty", this);
    column_->addWidget(empty_);
  }

  void apply(const OwnerDeviceRows& rows, const LoftdeskDateFormat& dates) {
    empty_->setVisible(rows.isEmpty());
    while (rows_.size() < rows.size()) rows_.push_back(addRow(static_cast<int>(rows_.size())));
    for (qsizetype i = 0; i < rows_.size(); ++i) {
      Row& row = rows_[i];
      row.widget->setVisible(i < rows.size());
      if (i >= rows.size()) continue;
      const auto& [label, marker] = rows[i];
      row.label->setText(label);
      const QDate joined = QDateTime::fromMSecsSinceEpoch(marker.joinedAtMillis).toLocalTime().date();
      row.joined->setText(u"Joined "_s + dates.named(joined));
    }
  }

 private:
  struct Row {
    QWidget* widget;
    QLabel* label;
    QLabel* joined;
  };

  Row addRow(int index) {
    auto* widget = new QWidget(this);
    widget->setObjectName(u"owner-device-row-%1"_s.arg(index));
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* icon = new QLabel(widget);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(20, 20));
    line->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    Row row{widget, bodyLine(QString(), "owner-device-label", widget), mutedLine(QString(), "owner-device-joined", widget)};
    texts->addWidget(row.label);
    texts->addWidget(row.joined);
    line->addLayout(texts, 1);
    column_->addWidget(widget);
    return row;
  }

  QVBoxLayout* column_;
  QLabel* empty_;
  QList<Row> rows_;
};

}  // namespace

OwnerDevicesSection::OwnerDevicesSection(StateContainer& container, CapturePartitionKey key, QWidget* parent)
    : CaptureRefreshCard({.name = "owner-devices-card",
                          .title = u"Your own devices"_s,
                          .titleName = "owner-devices-title",
                          .refreshName = "owner-devices-refresh",
                          .text = u"Your own phones that have joined shared capture for this document, apart from "
                                  u"capture devices above."_s,
                          .textName = "owner-devices-text",
                          .textGap = 4,
                          .contentGap = 12},
                         [this] { refreshOwnerDevices(container_, key_); }, parent),
      container_(container),
      key_(std::move(key)),
      slot_(content()) {
  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  datesWatch_ = container_.listen(this, loftdeskDateFormatProvider,
                                  [this](const LoftdeskDateFormat*, const LoftdeskDateFormat&) { apply(); });
  using Value = AsyncValue<OwnerDeviceRows>;
  rowsWatch_ = container_.listen(
      this, ownerDevicesProvider, key_,
      [this, reporter](const Value* previous, const Value& next) {
        recordWhenErrored(reporter, previous, next, u"listOwnerDevices"_s);
        if (next.hasError() && (previous == nullptr || !previous->hasError())) {
          if (SnackBarHost* host = nearestSnackBarHost(this)) {
            (void)showFailureSnackBarOnce(*host, ownerDevicesFailureCopy());
          }
        }
        apply();
      },
      true);
}

void OwnerDevicesSection::apply() {
  enum Kind { loading, failed, loaded };
  const AsyncValue<OwnerDeviceRows> value = container_.read(ownerDevicesProvider, key_);
  if (value.isLoading()) {
    (void)slot_.hold(loading, [this] { return captureSpinner("owner-devices-loading", this, 20, 20); });
  } else if (const OwnerDeviceRows* rows = value.dataOrNull()) {
    slot_.hold<OwnerDeviceList>(loaded, [this] { return new OwnerDeviceList(this); })
        ->apply(*rows, container_.read(loftdeskDateFormatProvider));
  } else {
    (void)slot_.hold(failed, [] { return nullptr; });
  }
}

}  // namespace pv
