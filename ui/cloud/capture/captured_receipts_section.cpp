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

using namespace Qt::Literals::StringLiterals;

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

// The loaded receipts: the two count lines, "No captures yet." or the list.
class LoadedReceipts final : public QWidget {
 public:
  LoadedReceipts(CapturedReceiptsModel* model, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    needKey_ = smallLine(QString(), "captured-receipts-need-key", this);
    integrity_ = captureInError(smallLine(QString(), "captured-receipts-integrity", this));
    empty_ = mutedLine(u"No captures yet."_s, "captured-receipts-empty", this);
    list_ = new QListView(this);
    list_->setObjectName(u"captured-receipts-list"_s);
    list_->setModel(model);
    list_->setItemDelegate(new ReceiptRowDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    for (QWidget* part : std::initializer_list<QWidget*>{needKey_, integrity_, empty_, list_}) column->addWidget(part);
  }

  void apply(const CapturedReceiptsFetch& got, int rows) {
    needKey_->setText(capturedReceiptsNeedKeyLine(got.needsKeyFetchCount));
    needKey_->setVisible(got.needsKeyFetchCount > 0);
    integrity_->setText(capturedReceiptsIntegrityLine(got.integrityFailedCount));
    integrity_->setVisible(got.integrityFailedCount > 0);
    empty_->setVisible(got.receipts.isEmpty() && got.needsKeyFetchCount == 0 && got.integrityFailedCount == 0);
    const int rowHeight = list_->fontMetrics().height() * 2 + 16;
    list_->setFixedHeight(std::min(rows, 8) * rowHeight + 4);
    list_->setVisible(rows > 0);
  }

 private:
  QLabel* needKey_;
  QLabel* integrity_;
  QLabel* empty_;
  QListView* list_;
};

// A column that holds one widget, as the card's states are laid out.
QWidget* holding(QWidget* part, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  part->setParent(holder);
  column->addWidget(part);
  return holder;
}

}  // namespace

// The card.

CapturedReceiptsSection::CapturedReceiptsSection(StateContainer& container, CapturePartitionKey key, QWidget* parent)
    : CaptureRefreshCard({.name = "captured-receipts-card",
                          .title = u"Captured receipts"_s,
                          .titleName = "captured-receipts-title",
                          .refreshName = "captured-receipts-refresh",
                          .text = u"What your capture devices have sent — the photo itself isn't synced yet."_s,
                          .textName = "captured-receipts-text"},
                         [this] { refreshCapturedReceipts(container_, key_); }, parent),
      container_(container),
      key_(std::move(key)),
      slot_(content()),
      model_(new CapturedReceiptsModel(this)) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  liveWatch_ = container_.listen(capturedReceiptsLiveProvider, key_, [](const bool*, const bool&) {}, true);
  marksWatch_ = container_.listen(this, numberMarksProvider, [this](const NumberMarks*, const NumberMarks&) { apply(); });
  datesWatch_ = container_.listen(this, loftdeskDateFormatProvider,
                                  [this](const LoftdeskDateFormat*, const LoftdeskDateFormat&) { apply(); });
  using Value = AsyncValue<std::shared_ptr<const CapturedReceiptsFetch>>;
  receiptsWatch_ = container_.listen(
      this, capturedReceiptsProvider, key_, [this](const Value*, const Value&) { apply(); }, true);
}

void CapturedReceiptsSection::apply() {
  enum Kind { loading, failed, loaded };
  const AsyncValue<std::shared_ptr<const CapturedReceiptsFetch>> value = container_.read(capturedReceiptsProvider, key_);
  if (value.isLoading()) {
    (void)slot_.hold(loading, [this] { return holding(captureSpinner("captured-receipts-loading", this, 160, 0), this); });
    return;
  }
  if (const AsyncError* error = value.errorOrNull()) {
    QLabel* line = slot_.hold<QWidget>(failed, [this] {
                          return holding(captureInError(smallLine(QString(), "captured-receipts-error", this)), this);
                        })->findChild<QLabel*>();
    line->setText(u"Could not load captured receipts: "_s + captureErrorText(error->error));
    return;
  }
  const CapturedReceiptsFetch& got = *value.value();
  const NumberMarks marks = container_.read(numberMarksProvider);
  const LoftdeskDateFormat dates = container_.read(loftdeskDateFormatProvider);
  QList<std::pair<QString, QString>> rows;
  rows.reserve(got.receipts.size());
  for (const CapturedReceiptSummary& receipt : got.receipts) {
    rows.push_back({capturedReceiptTitle(receipt), describeCapturedReceipt(receipt, marks, dates)});
  }
  model_->setRows(std::move(rows));
  slot_.hold<LoadedReceipts>(loaded, [this] { return new LoadedReceipts(model_, this); })
      ->apply(got, model_->rowCount());
}

}  // namespace pv
