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
#include "ledger/editing/attachment_marks.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

class StoredAttachmentRow;

class AttachmentsField final : public QWidget {
 public:
  // Shows the live attachments of `transactionId` (none for a new
  // transaction) and edits `marks`. `state` and `marks` outlive the field;
  // `grown` runs after the rows were drawn again.
  AttachmentsField(StateContainer& state, AttachmentMarks& marks, std::optional<qint64> transactionId,
                   std::function<void()> grown = {}, QWidget* parent = nullptr);
  ~AttachmentsField() override;

  [[nodiscard]] const std::vector<PendingAttachment>& pending() const noexcept { return marks_.pending(); }
  [[nodiscard]] const std::set<qint64>& removedIds() const noexcept { return marks_.removed(); }
  // The stored attachments shown: the live ones not marked for removal.
  [[nodiscard]] std::vector<TransactionAttachment> shownStored() const;

  // Asks the file picker for a file and appends it; a dismissed panel changes nothing.
  void attach();
  void addPending(PendingAttachment file);
  void removePending(std::size_t index);
  // Marks a stored attachment for removal; its row goes, its file stays.
  void removeStored(qint64 attachmentId);

  // Stores the marks for the stored transaction (AttachmentMarks::commit)
  // in the open document and starts the new files' upload. Finishes on the
  // UI thread, failed with the first error.
  [[nodiscard]] QFuture<void> commit(qint64 transactionId);

 private:
  void showStored(const std::vector<TransactionAttachment>& rows);
  void redraw();
  void startUpload(std::vector<qint64> ids);

  StateContainer& state_;
  AttachmentMarks& marks_;
  std::optional<qint64> transactionId_;
  std::function<void()> grown_;
  StateSubscription storedWatch_;
  std::vector<TransactionAttachment> stored_;
  std::map<qint64, StoredAttachmentRow*> storedRows_;
  bool redrawQueued_ = false;

  QVBoxLayout* storedColumn_ = nullptr;
  QVBoxLayout* pendingColumn_ = nullptr;
  QPushButton* attach_ = nullptr;
};

}  // namespace pv
