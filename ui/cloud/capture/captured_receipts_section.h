// The captured receipts card of the capture section: what capture devices
// wrote into the document's capture partition (capturedReceiptsProvider),
// refreshed by its button and live while the application is in the
// foreground. UI thread only.
#pragma once

#include <QAbstractListModel>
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
#include "cloud/flows/capture/captured_receipts_state.h"
#include "ui/cloud/capture/capture_card_parts.h"

class QLabel;
class QListView;
class QVBoxLayout;

namespace pv {

class LoftdeskDateFormat;
struct NumberMarks;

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

// Built once; apply() brings it up to date from the receipts entry, the
// number marks and the date format.
class CapturedReceiptsSection final : public CaptureRefreshCard {
 public:
  // `container` must outlive the card.
  CapturedReceiptsSection(StateContainer& container, CapturePartitionKey key, QWidget* parent = nullptr);

  [[nodiscard]] const CapturePartitionKey& key() const noexcept { return key_; }

 private:
  void apply();

  StateContainer& container_;
  CapturePartitionKey key_;
  StateSubscription receiptsWatch_;
  StateSubscription liveWatch_;
  StateSubscription marksWatch_;
  StateSubscription datesWatch_;
  ShapeSlot slot_;
  CapturedReceiptsModel* model_;
};

}  // namespace pv
