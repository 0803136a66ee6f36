#include "ui/cloud/capture/owner_devices_section.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/state/future_value.h"
#include "app/state/read_counter.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/date_format.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* app() { return QCoreApplication::instance(); }

const Family<CapturePartitionKey, ControllerProvider<ReadCounter>> ownerDevicesReadsProvider(
    u"ownerDevicesReadsProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey&) {
      return ControllerProvider<ReadCounter>(u"ownerDevicesReadsProvider"_s,
                                                   [] { return std::make_unique<ReadCounter>(); });
    });

struct Labelling {
  std::shared_ptr<const EnrollmentRingTransport> ring;
  std::optional<QString> email;
  QString ownerUid;
  QList<OwnerDeviceMarker> markers;
  OwnerDeviceRows rows;
};

// Looks up the markers from `next` on, one after another.
QFuture<OwnerDeviceRows> labelFrom(std::shared_ptr<Labelling> work, qsizetype next) {
  if (next >= work->markers.size()) return QtFuture::makeReadyFuture<OwnerDeviceRows>(OwnerDeviceRows(work->rows));
  const OwnerDeviceMarker marker = work->markers[next];
  return thenOn(app(), work->ring->fetchDevice(marker.deviceId, work->ownerUid),
                [work, next, marker](const std::optional<DeviceEnrollmentRecord>& record) {
                  if (!record || record->status != u"revoked"_s) {
                    const QString label =
                        humanDevicePairLabel(work->email, marker.deviceId, record ? record->model : u"that device"_s,
                                             record ? record->name : std::nullopt);
                    work->rows.push_back({label, marker});
                  }
                  return labelFrom(work, next + 1);
                });
}

}  // namespace

const Family<CapturePartitionKey, FutureProvider<OwnerDeviceRows>> ownerDevicesProvider(
    u"ownerDevicesProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey& key) {
      return FutureProvider<OwnerDeviceRows>(
          u"ownerDevicesProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<OwnerDeviceRows>> {
            (void)ref.watch(ownerDevicesReadsProvider, key);
            try {
              std::shared_ptr<const OwnerDevicesTransport> transport = ref.watch(ownerDevicesTransportProvider);
              auto work = std::make_shared<Labelling>();
              work->ring = ref.watch(enrollmentRingTransportProvider);
              work->email = ref.watch(currentUserEmailProvider);
              work->ownerUid = key.ownerUid;
              if (!transport) throw StateError("no owner-devices transport");
              return thenOn(app(), transport->listOwnerDevices(key.documentUid, key.ownerUid, key.partitionId),
                            [work, transport](const QList<OwnerDeviceMarker>& markers) {
                              if (!markers.isEmpty() && !work->ring) throw StateError("no device ring transport");
                              work->markers = markers;
                              return labelFrom(work, 0);
                            });
            } catch (...) {
              return QtFuture::makeExceptionalFuture<OwnerDeviceRows>(std::current_exception());
            }
          },
          Lifetime::whileWatched);
    });

void refreshOwnerDevices(StateContainer& container, const CapturePartitionKey& key) {
  container.controller(ownerDevicesReadsProvider, key).next();
}

QString ownerDevicesFailureCopy() { return u"Couldn't list your own devices. Try again."_s; }

OwnerDevicesSection::OwnerDevicesSection(StateContainer& container, CapturePartitionKey key, QWidget* parent)
    : QFrame(parent), container_(container), key_(std::move(key)) {
  setObjectName(u"owner-devices-card"_s);
  setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignTop);
  auto* header = new QHBoxLayout();
  QLabel* title = bodyLine(u"Your own devices"_s, "owner-devices-title", this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  header->addWidget(title, 1);
  auto* refresh = new QToolButton(this);
  refresh->setObjectName(u"owner-devices-refresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAccessibleName(u"Refresh"_s);
  refresh->setAutoRaise(true);
  refresh->setIcon(symbolIcon(Symbol::sync, palette().color(QPalette::ButtonText), 18));
  connect(refresh, &QToolButton::clicked, this, [this] { refreshOwnerDevices(container_, key_); });
  header->addWidget(refresh);
  column->addLayout(header);
  column->addSpacing(4);
  column->addWidget(mutedLine(
      u"Your own phones that have joined shared capture for this document, apart from capture devices above."_s,
      "owner-devices-text", this));
  column->addSpacing(12);
  slot_ = new QVBoxLayout();
  slot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(slot_);

  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  datesWatch_ = container_.listen(this, loftdeskDateFormatProvider,
                                  [this](const LoftdeskDateFormat*, const LoftdeskDateFormat&) { rebuild(); });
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
        display(next);
      },
      true);
}

void OwnerDevicesSection::rebuild() { display(container_.read(ownerDevicesProvider, key_)); }

void OwnerDevicesSection::display(const AsyncValue<OwnerDeviceRows>& value) {
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  if (value.isLoading()) {
    auto* spinner = new QProgressBar(content);
    spinner->setObjectName(u"owner-devices-loading"_s);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(20, 20);
    column->addWidget(spinner);
  } else if (const OwnerDeviceRows* rows = value.dataOrNull()) {
    if (rows->isEmpty()) {
      column->addWidget(mutedLine(u"None of your own phones have joined yet."_s, "owner-devices-empty", content));
    }
    const LoftdeskDateFormat dates = container_.read(loftdeskDateFormatProvider);
    const QIcon phone = style()->standardIcon(QStyle::SP_ComputerIcon);
    int index = 0;
    for (const auto& [label, marker] : *rows) {
      auto* row = new QWidget(content);
      row->setObjectName(u"owner-device-row-%1"_s.arg(index++));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(12);
      auto* icon = new QLabel(row);
      icon->setPixmap(phone.pixmap(20, 20));
      line->addWidget(icon, 0, Qt::AlignVCenter);
      auto* texts = new QVBoxLayout();
      texts->setSpacing(0);
      texts->addWidget(bodyLine(label, "owner-device-label", row));
      const QDate joined = QDateTime::fromMSecsSinceEpoch(marker.joinedAtMillis).toLocalTime().date();
      texts->addWidget(mutedLine(u"Joined "_s + dates.named(joined), "owner-device-joined", row));
      line->addLayout(texts, 1);
      column->addWidget(row);
    }
  }
  if (content_ != nullptr) {
    slot_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  slot_->addWidget(content);
}

}  // namespace pv
