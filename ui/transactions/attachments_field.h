// The transaction dialog's attachments: the stored files of the transaction
// being edited, the files chosen to add, and the "Attach file" button.
// Additions and removals are only marked here; commit() stores them once
// the transaction is stored, so that Cancel copies, deletes and uploads
// nothing. UI thread only.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "database/tables/transaction_attachments_table.h"
#include "ledger/editing/attachment_commit.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

class StoredAttachmentRow;

class AttachmentsField final : public QWidget {
 public:
  // Shows the live attachments of `transactionId` (none for a new
  // transaction). `state` outlives the field; `grown` runs after the rows
  // were drawn again.
  AttachmentsField(StateContainer& state, std::optional<qint64> transactionId, std::function<void()> grown = {},
                   QWidget* parent = nullptr);
  ~AttachmentsField() override;

  [[nodiscard]] const std::vector<PendingAttachment>& pending() const noexcept { return pending_; }
  [[nodiscard]] const std::set<qint64>& removedIds() const noexcept { return removed_; }
  // The stored attachments shown: the live ones not marked for removal.
  [[nodiscard]] std::vector<TransactionAttachment> shownStored() const;

  // Asks the file picker for a file and appends it; a dismissed panel changes nothing.
  void attach();
  void addPending(PendingAttachment file);
  void removePending(std::size_t index);
  // Marks a stored attachment for removal; its row goes, its file stays.
  void removeStored(qint64 attachmentId);

  // Stores the marks for the stored transaction: copies the chosen files in
  // with their rows and starts their upload, then soft-deletes each marked
  // row and deletes its file. Each step done is dropped from the marks, so a
  // repeated commit redoes only what failed. Finishes on the UI thread,
  // failed with the first error; at once when nothing is marked. Goes on
  // when the field is destroyed meanwhile.
  [[nodiscard]] QFuture<void> commit(qint64 transactionId);

 private:
  struct Commit;
  void showStored(const std::vector<TransactionAttachment>& rows);
  void redraw();
  void startUpload(std::vector<qint64> ids);
  static void removeNext(const std::shared_ptr<Commit>& run);

  StateContainer& state_;
  std::optional<qint64> transactionId_;
  std::function<void()> grown_;
  StateSubscription storedWatch_;
  std::vector<TransactionAttachment> stored_;
  std::vector<PendingAttachment> pending_;
  std::set<qint64> removed_;
  std::map<qint64, StoredAttachmentRow*> storedRows_;
  bool redrawQueued_ = false;

  QVBoxLayout* storedColumn_ = nullptr;
  QVBoxLayout* pendingColumn_ = nullptr;
  QPushButton* attach_ = nullptr;
};

}  // namespace pv
