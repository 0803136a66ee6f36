#include "ui/cloud/capture/captured_receipts_section.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPromise>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>
#include <variant>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "app/state/read_counter.h"
#include "app/state/session_state.h"
#include "cloud/blobs/capture_partition_state.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/blobs/storage_access.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/live_sync_values.h"
#include "cloud/sync/partition_records_transport.h"
#include "core/crypto/secret_bytes.h"
#include "core/date_format.h"
#include "core/future_watch.h"
#include "core/local_day.h"
#include "core/money.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcCapturedReceipts, "CapturedReceiptsSection")

QObject* app() { return QCoreApplication::instance(); }

const Family<CapturePartitionKey, ControllerProvider<ReadCounter>> receiptsReadsProvider(
    u"capturedReceiptsReadsProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey&) {
      return ControllerProvider<ReadCounter>(u"capturedReceiptsReadsProvider"_s,
                                               [] { return std::make_unique<ReadCounter>(); });
    });

using Fetched = std::shared_ptr<const CapturedReceiptsFetch>;

QFuture<Fetched> failedWith(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<Fetched>(std::move(error));
}
QFuture<Fetched> refusedWith(const QString& message) {
  return failedWith(std::make_exception_ptr(StateError(message.toStdString())));
}

// What the readers after a successful start need, taken in the build.
struct AfterStart {
  std::shared_ptr<const Sodium> sodium;
  std::shared_ptr<const PartitionRecordsTransport> records;
  std::shared_ptr<const OwnerDevicesTransport> ownerDevices;
  std::shared_ptr<const EnrollmentRingTransport> ring;
  std::optional<QString> email;
  std::shared_ptr<const KeychainCapturePartitionKeyStore> partitionKeys;
  std::shared_ptr<const CapturePartitionBlobSweeper> sweeper;
  CapturePartitionKeyLookup keyForVersion;
};

QFuture<Fetched> readAfterStart(const CapturePartitionKey& key, const AfterStart& parts,
                                const CapturePartitionStartResult& started) {
  if (std::holds_alternative<CapturePartitionGenesisIncomplete>(started)) {
    return refusedWith(captureStillFinishingSetupCopy());
  }
  if (const auto* diagnosis = std::get_if<CapturePartitionDiagnosis>(&started)) {
    return thenOn(app(),
                  capturePartitionDiagnosisCopy(diagnosis->reason, parts.email, parts.ring, diagnosis->detail,
                                                key.ownerUid),
                  [](const QString& words) -> Fetched { throw StateError(words.toStdString()); });
  }
  if (const auto* failed = std::get_if<CapturePartitionPreconditionFailed>(&started)) {
    return refusedWith(capturePartitionPreconditionCopy(failed->precondition));
  }
  auto reader = std::make_shared<const CapturedReceiptsReader>(CapturedReceiptsReader::Parts{
      parts.sodium, parts.records, parts.ownerDevices, parts.ring, parts.email,
      std::make_shared<const ZoneComputerClock>()});
  std::shared_ptr<const KeychainCapturePartitionKeyStore> store = parts.partitionKeys;
  CaptureGranteesForVersion grantees = [store, key](std::int64_t version) {
    return store->readVersionGrantees(key.ownerUid, key.documentUid, key.partitionId, version);
  };
  return thenOn(app(), reader->fetch(key.documentUid, key.ownerUid, key.partitionId, parts.keyForVersion, grantees),
                [reader, key, sweeper = parts.sweeper, keyFor = parts.keyForVersion](const CapturedReceiptsFetch& got) {
                  if (sweeper) {
                    // Not waited for; the sweeper logs its own failures.
                    whenFinished(app(), sweeper->sweepIfDueQuietly(key.documentUid, keyFor, key.ownerUid,
                                                                   key.partitionId),
                                 [sweeper](const QFuture<void>&) {});
                  }
                  return std::make_shared<const CapturedReceiptsFetch>(got);
                });
}

// The sweeper of the open document, or none (logged) when it cannot be made.
std::shared_ptr<const CapturePartitionBlobSweeper> sweeperFor(
    Ref& ref, AppDatabase* database, const std::shared_ptr<const Sodium>& sodium,
    std::shared_ptr<const PartitionRecordsTransport> records) {
  try {
    std::shared_ptr<PartitionBlobStorageTransport> blobs = ref.read(partitionBlobStorageTransportProvider);
    return std::make_shared<const CapturePartitionBlobSweeper>(CapturePartitionBlobSweeper::forDocument(
        std::move(blobs), std::shared_ptr<AppDatabase>(database, [](AppDatabase*) {}), std::move(records), sodium,
        ref.read(captureSweepsInFlightProvider)));
  } catch (const std::exception& error) {
    qCWarning(lcCapturedReceipts).noquote()
        << u"capture photo sweep not started: "_s + QString::fromUtf8(error.what());
  } catch (...) {
    qCWarning(lcCapturedReceipts).noquote() << u"capture photo sweep not started: unknown failure"_s;
  }
  return nullptr;
}

// Settles once the key's receipts entry has a value that is not loading.
QFuture<void> receiptsSettled(StateContainer& container, const CapturePartitionKey& key) {
  using Value = AsyncValue<Fetched>;
  struct Pending {
    QPromise<void> promise;
    StateSubscription subscription;
    bool settled = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->promise.start();
  QFuture<void> result = pending->promise.future();
  pending->subscription = container.listen(
      capturedReceiptsProvider, key,
      [pending](const Value*, const Value& next) {
        if (pending->settled || next.isLoading()) return;
        pending->settled = true;
        if (const AsyncError* failure = next.errorOrNull()) pending->promise.setException(failure->error);
        pending->promise.finish();
        // The subscription holds this handler: it goes from the event loop.
        QMetaObject::invokeMethod(
            app(), [pending] { pending->subscription = StateSubscription(); }, Qt::QueuedConnection);
      },
      true);
  return result;
}


}  // namespace

const ComputedProvider<CapturedReceiptsStart> capturedReceiptsStartOverrideProvider(
    u"capturedReceiptsStartOverrideProvider"_s, [](Ref&) { return CapturedReceiptsStart(); });

const ComputedProvider<std::shared_ptr<const CapturePartitionBlobSweeper>> capturedReceiptsSweeperOverrideProvider(
    u"capturedReceiptsSweeperOverrideProvider"_s,
    [](Ref&) { return std::shared_ptr<const CapturePartitionBlobSweeper>(); });

const Family<CapturePartitionKey, FutureProvider<Fetched>> capturedReceiptsProvider(
    u"capturedReceiptsProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey& key) {
      return FutureProvider<Fetched>(
          u"capturedReceiptsProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<Fetched>> {
            (void)ref.watch(receiptsReadsProvider, key);
            const AsyncValue<std::shared_ptr<const Sodium>>& sodium = ref.watch(sodiumProvider);
            if (const AsyncError* error = sodium.errorOrNull()) return failedWith(error->error);
            const AsyncValue<QString>& deviceId = ref.watch(enrollmentDeviceIdProvider);
            if (const AsyncError* error = deviceId.errorOrNull()) return failedWith(error->error);
            const std::shared_ptr<const Sodium>* const sodiumData = sodium.dataOrNull();
            const QString* const deviceData = deviceId.dataOrNull();
            if (sodiumData == nullptr || deviceData == nullptr) return std::nullopt;
            try {
              AfterStart parts;
              parts.sodium = *sodiumData;
              const QString device = *deviceData;
              const CapturedReceiptsStart replacement = ref.watch(capturedReceiptsStartOverrideProvider);
              std::shared_ptr<const CapturePartitionBlobSweeper> sweeper =
                  ref.read(capturedReceiptsSweeperOverrideProvider);
              parts.records = ref.watch(partitionRecordsTransportProvider);
              parts.ownerDevices = ref.watch(ownerDevicesTransportProvider);
              parts.ring = ref.watch(enrollmentRingTransportProvider);
              parts.email = ref.watch(currentUserEmailProvider);
              QFuture<CapturePartitionStartResult> started;
              if (replacement) {
                parts.partitionKeys = ref.watch(capturePartitionKeyStoreProvider);
                started = replacement(key.ownerUid, key.documentUid, device);
              } else {
                AppDatabase* const database = ref.watch(databaseProvider);
                (void)ref.watch(capturePartitionTransportProvider);
                if (database == nullptr) throw StateError("no document is open");
                parts.partitionKeys = ref.read(capturePartitionKeyStoreProvider);
                std::shared_ptr<const CloudCapturePartitionGenesisService> genesis =
                    captureGenesisServiceFor(parts.sodium, ref);
                started = continueOn(app(), genesis->start(device, key.documentUid, key.ownerUid),
                                     [genesis](const QFuture<CapturePartitionStartResult>& done) {
                                       return done.result();
                                     });
                if (!sweeper) sweeper = sweeperFor(ref, database, parts.sodium, parts.records);
              }
              std::shared_ptr<const KeychainCapturePartitionKeyStore> store = parts.partitionKeys;
              parts.keyForVersion = [store, key](std::int64_t version) {
                return store->readVersion(key.ownerUid, key.documentUid, key.partitionId, version);
              };
              parts.sweeper = std::move(sweeper);
              return thenOn(app(), started, [key, parts](const CapturePartitionStartResult& result) {
                return readAfterStart(key, parts, result);
              });
            } catch (...) {
              return failedWith(std::current_exception());
            }
          },
          Lifetime::whileWatched);
    });

const Family<CapturePartitionKey, ComputedProvider<bool>> capturedReceiptsLiveProvider(
    u"capturedReceiptsLiveProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey& key) {
      return ComputedProvider<bool>(
          u"capturedReceiptsLiveProvider"_s,
          [key](Ref& ref) {
            if (!ref.watch(appForegroundProvider)) return false;
            std::shared_ptr<const PartitionRecordsTransport> records = ref.watch(partitionRecordsTransportProvider);
            const LiveSyncTiming timing = ref.watch(liveSyncTimingProvider);
            std::shared_ptr<Clock> clock = ref.watch(liveSyncClockProvider);
            if (!records || !clock) return false;
            StateContainer* const container = &ref.container();
            std::weak_ptr<const void> lifetime = container->lifetime();
            LiveSyncTrigger::Listen listen = [records, key](MarkerHandlers handlers) {
              return records->watchForChanges(key.documentUid, key.ownerUid, key.partitionId)
                  .listen(std::move(handlers));
            };
            LiveSyncTrigger::Run run = [container, lifetime, key]() -> QFuture<void> {
              if (lifetime.expired()) return QtFuture::makeReadyFuture();
              refreshCapturedReceipts(*container, key);
              return receiptsSettled(*container, key);
            };
            auto trigger = std::make_shared<LiveSyncTrigger>(
                std::move(listen), std::move(run), LiveSyncTrigger::IsUnretryable(), LiveSyncTrigger::OnFailure(),
                *clock, timing);
            // The trigger holds the clock by reference.
            ref.onDispose([trigger, clock] { trigger->stop(); });
            trigger->start();
            return true;
          },
          Lifetime::whileWatched);
    });

void refreshCapturedReceipts(StateContainer& container, const CapturePartitionKey& key) {
  container.controller(receiptsReadsProvider, key).next();
}

QString localHourAndMinute(const QTime& time) {
  // The locale's short time form without its seconds.
  static const QRegularExpression seconds(u"[:.]?s+"_s);
  QString format = QLocale().timeFormat(QLocale::ShortFormat);
  format.remove(seconds);
  return QLocale().toString(time, format.trimmed());
}

QString capturedReceiptsNeedKeyLine(int count) {
  return QString::number(count) + u" captured receipt"_s + (count == 1 ? QString() : u"s"_s) +
         u" use a key this computer doesn't have yet."_s;
}

QString capturedReceiptsIntegrityLine(int count) {
  return u"⚠ "_s + QString::number(count) + u" captured receipt"_s + (count == 1 ? QString() : u"s"_s) +
         u" failed an integrity check on this computer."_s;
}

QString capturedReceiptTitle(const CapturedReceiptSummary& receipt) {
  if (!receipt.merchant || receipt.merchant->isEmpty()) return u"Unknown merchant"_s;
  return *receipt.merchant;
}

QString describeCapturedReceipt(const CapturedReceiptSummary& receipt, const NumberMarks& marks,
                                const LoftdeskDateFormat& dates) {
  QStringList parts;
  if (receipt.capturedAmount) {
    parts << (receipt.capturedCurrency.value_or(QString()) + u' ' +
              withDecimalMark(receipt.capturedAmount->toString(), marks))
                 .trimmed();
  }
  if (receipt.capturedDate) parts << dates.named(*receipt.capturedDate);
  if (!receipt.capturedAmount && !receipt.capturedDate) {
    const QDateTime at = receipt.capturedAt.toLocalTime();
    parts << u"Captured "_s + dates.named(at.date()) + u' ' + localHourAndMinute(at.time());
  }
  parts << receipt.captureDeviceLabel;
  return parts.join(u" · "_s);
}

// The model.

void CapturedReceiptsModel::setRows(QList<std::pair<QString, QString>> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int CapturedReceiptsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant CapturedReceiptsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const auto& [title, subtitle] = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return title;
    case kSubtitleRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
      return subtitle;
    default:
      return {};
  }
}

namespace {

// A receipt icon, the title, and the description below it in the muted
// colour; both plain text.
class ReceiptRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), option.fontMetrics.height() * 2 + 16};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const QPalette& palette = option.palette;
    const QRect box = option.rect.adjusted(8, 6, -8, -6);
    const QIcon icon = symbolIcon(Symbol::textLines, palette.color(QPalette::Text), 20);
    icon.paint(painter, QRect(box.left(), box.center().y() - 10, 20, 20));
    const QRect text = box.adjusted(32, 0, 0, 0);
    const int line = option.fontMetrics.height();
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(QRect(text.left(), text.top(), text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                    text.width()));
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(QRect(text.left(), text.top() + line, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data(CapturedReceiptsModel::kSubtitleRole).toString(),
                                                    Qt::ElideRight, text.width()));
    painter->restore();
  }
};

}  // namespace

// The card.

CapturedReceiptsSection::CapturedReceiptsSection(StateContainer& container, CapturePartitionKey key, QWidget* parent)
    : QFrame(parent), container_(container), key_(std::move(key)), model_(new CapturedReceiptsModel(this)) {
  setObjectName(u"captured-receipts-card"_s);
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(8);
  column->setAlignment(Qt::AlignTop);
  auto* header = new QHBoxLayout();
  QLabel* title = bodyLine(u"Captured receipts"_s, "captured-receipts-title", this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  header->addWidget(title, 1);
  auto* refresh = new QToolButton(this);
  refresh->setObjectName(u"captured-receipts-refresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAccessibleName(u"Refresh"_s);
  refresh->setAutoRaise(true);
  refresh->setIcon(symbolIcon(Symbol::sync, palette().color(QPalette::ButtonText), 18));
  connect(refresh, &QToolButton::clicked, this, [this] { refreshCapturedReceipts(container_, key_); });
  header->addWidget(refresh);
  column->addLayout(header);
  column->addWidget(mutedLine(u"What your capture devices have sent — the photo itself isn't synced yet."_s,
                              "captured-receipts-text", this));
  slot_ = new QVBoxLayout();
  slot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(slot_);

  liveWatch_ = container_.listen(capturedReceiptsLiveProvider, key_, [](const bool*, const bool&) {}, true);
  marksWatch_ = container_.listen(this, numberMarksProvider, [this](const NumberMarks*, const NumberMarks&) {
    rebuild();
  });
  datesWatch_ = container_.listen(this, loftdeskDateFormatProvider,
                                  [this](const LoftdeskDateFormat*, const LoftdeskDateFormat&) { rebuild(); });
  using Value = AsyncValue<Fetched>;
  receiptsWatch_ = container_.listen(
      this, capturedReceiptsProvider, key_, [this](const Value*, const Value& next) { display(next); }, true);
}

void CapturedReceiptsSection::rebuild() { display(container_.read(capturedReceiptsProvider, key_)); }

void CapturedReceiptsSection::display(const AsyncValue<Fetched>& value) {
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const auto errorColour = [](QLabel* label) {
    label->setForegroundRole(QPalette::BrightText);
    return label;
  };
  if (value.isLoading()) {
    auto* spinner = new QProgressBar(content);
    spinner->setObjectName(u"captured-receipts-loading"_s);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    column->addWidget(spinner);
  } else if (const AsyncError* failed = value.errorOrNull()) {
    column->addWidget(errorColour(smallLine(u"Could not load captured receipts: "_s + captureErrorText(failed->error),
                                            "captured-receipts-error", content)));
  } else {
    const CapturedReceiptsFetch& got = *value.value();
    if (got.needsKeyFetchCount > 0) {
      column->addWidget(smallLine(capturedReceiptsNeedKeyLine(got.needsKeyFetchCount), "captured-receipts-need-key",
                                  content));
    }
    if (got.integrityFailedCount > 0) {
      column->addWidget(errorColour(smallLine(capturedReceiptsIntegrityLine(got.integrityFailedCount),
                                              "captured-receipts-integrity", content)));
    }
    if (got.receipts.isEmpty() && got.needsKeyFetchCount == 0 && got.integrityFailedCount == 0) {
      column->addWidget(mutedLine(u"No captures yet."_s, "captured-receipts-empty", content));
    }
    const NumberMarks marks = container_.read(numberMarksProvider);
    const LoftdeskDateFormat dates = container_.read(loftdeskDateFormatProvider);
    QList<std::pair<QString, QString>> rows;
    rows.reserve(got.receipts.size());
    for (const CapturedReceiptSummary& receipt : got.receipts) {
      rows.push_back({capturedReceiptTitle(receipt), describeCapturedReceipt(receipt, marks, dates)});
    }
    model_->setRows(std::move(rows));
    if (model_->rowCount() > 0) {
      auto* list = new QListView(content);
      list->setObjectName(u"captured-receipts-list"_s);
      list->setModel(model_);
      list->setItemDelegate(new ReceiptRowDelegate(list));
      list->setUniformItemSizes(true);
      list->setSelectionMode(QAbstractItemView::NoSelection);
      list->setFrameShape(QFrame::NoFrame);
      const int rowHeight = list->fontMetrics().height() * 2 + 16;
      list->setFixedHeight(std::min(model_->rowCount(), 8) * rowHeight + 4);
      column->addWidget(list);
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
