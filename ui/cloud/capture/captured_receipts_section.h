// The captured receipts card of the capture section: what capture devices
// wrote into the document's capture partition, read afresh on each
// computation (the partition started or adopted first), refreshed by its
// button and live while the application is in the foreground, with the
// partition's blob sweep let run after each read. The photos are not
// fetched here. UI thread only.
#pragma once

#include <QAbstractListModel>
#include <QFrame>
#include <QList>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>

#include "app/state/async_value.h"
#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/blobs/captured_receipts_reader.h"

class QLabel;
class QListView;
class QVBoxLayout;

namespace pv {

template <class T>
class FutureProvider;

class LoftdeskDateFormat;
struct NumberMarks;

// Replaces the partition start, given (owner uid, document uid, device id);
// none: a genesis service over the open document starts it.
using CapturedReceiptsStart = std::function<QFuture<CapturePartitionStartResult>(
    const QString& ownerUid, const QString& documentUid, const QString& deviceId)>;
extern const ComputedProvider<CapturedReceiptsStart> capturedReceiptsStartOverrideProvider;
// The sweeper to use in place of the one built for the open document.
extern const ComputedProvider<std::shared_ptr<const CapturePartitionBlobSweeper>>
    capturedReceiptsSweeperOverrideProvider;

// Dropped when nothing watches it; every computation starts the partition
// again, then reads.
extern const Family<CapturePartitionKey, FutureProvider<std::shared_ptr<const CapturedReceiptsFetch>>>
    capturedReceiptsProvider;
// While watched and the application is in the foreground: a live trigger
// over the partition's change stream that refreshes the receipts entry of
// its key. True while the trigger runs.
extern const Family<CapturePartitionKey, ComputedProvider<bool>> capturedReceiptsLiveProvider;

void refreshCapturedReceipts(StateContainer& container, const CapturePartitionKey& key);

// "3 captured receipts use a key this computer doesn't have yet." and the
// integrity line, each with the singular for 1.
[[nodiscard]] QString capturedReceiptsNeedKeyLine(int count);
[[nodiscard]] QString capturedReceiptsIntegrityLine(int count);
// The time in the locale's hour-and-minute form.
[[nodiscard]] QString localHourAndMinute(const QTime& time);
// The merchant, else "Unknown merchant".
[[nodiscard]] QString capturedReceiptTitle(const CapturedReceiptSummary& receipt);
// The amount with its currency, the captured date, or the capture moment
// when neither is known, and the capture device, joined with " · ".
[[nodiscard]] QString describeCapturedReceipt(const CapturedReceiptSummary& receipt, const NumberMarks& marks,
                                              const LoftdeskDateFormat& dates);

// The rows of the receipts list: title for the display role, the
// description under kSubtitleRole.
class CapturedReceiptsModel final : public QAbstractListModel {
 public:
  static constexpr int kSubtitleRole = Qt::UserRole + 1;
  explicit CapturedReceiptsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void setRows(QList<std::pair<QString, QString>> rows);
  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<std::pair<QString, QString>> rows_;  // title, subtitle
};

class CapturedReceiptsSection final : public QFrame {
 public:
  // `container` must outlive the card.
  CapturedReceiptsSection(StateContainer& container, CapturePartitionKey key, QWidget* parent = nullptr);

  [[nodiscard]] const CapturePartitionKey& key() const noexcept { return key_; }

 private:
  void display(const AsyncValue<std::shared_ptr<const CapturedReceiptsFetch>>& value);
  void rebuild();

  StateContainer& container_;
  CapturePartitionKey key_;
  StateSubscription receiptsWatch_;
  StateSubscription liveWatch_;
  StateSubscription marksWatch_;
  StateSubscription datesWatch_;
  QVBoxLayout* slot_;
  QWidget* content_ = nullptr;
  CapturedReceiptsModel* model_;
};

}  // namespace pv
