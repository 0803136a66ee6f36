#include "ui/transactions/attachments_field.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <variant>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/session_state.h"
#include "app/state/stream_value.h"
#include "cloud/blobs/attachment_sync.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "database/schema/attachment_files.h"
#include "documents/attachments/attachment_files.h"
#include "documents/attachments/attachments_state.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/transactions/attachment_file_picker.h"
#include "ui/transactions/attachment_picture.h"

namespace pv {

namespace {

constexpr int kNameWidth = 220;

const QString kNeedsKeyWords = QStringLiteral(
    "This computer doesn't hold this document's key yet. Get it under Cloud \u25B8 Sync \u25B8 Get this document's "
    "key, then sync again.");
const QString kFetchFailedWords = QStringLiteral("Sync didn't finish. Check your connection and try again.");

QLabel* pictureLabel(const AttachmentPicture& picture, QWidget* parent) {
  auto* label = plainLabel(parent);
  label->setObjectName(QStringLiteral("attachment-picture"));
  label->setFixedSize(kAttachmentPictureSize, kAttachmentPictureSize);
  label->setPixmap(picture.pixmap);
  label->setAccessibleName(describe(picture.kind));
  return label;
}

// The name on one line, cut with an ellipsis; the whole name as its tooltip.
QLabel* nameLabel(const QString& name, QWidget* parent) {
  auto* label = plainLabel(parent);
  label->setObjectName(QStringLiteral("attachment-name"));
  label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth));
  label->setToolTip(plainAutoText(name));
  label->setMinimumWidth(0);
  return label;
}

QPushButton* rowButton(const QString& name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

// The file of a stored attachment on this computer, joined only through
// attachmentFilePath: a stored name that arrived by sync and is not plain has no path.
std::optional<QString> storedPathOf(StateContainer& state, const TransactionAttachment& row) {
  if (state.read(databaseProvider) == nullptr) return std::nullopt;
  const std::shared_ptr<DocumentAttachments> files = state.read(attachmentServiceProvider);
  if (files == nullptr) return std::nullopt;
  return attachmentFilePath(files->directory(), row.storedPath);
}

}  // namespace

// A stored attachment's row, with its own small state: whether an open is
// running and the last open's error.
class StoredAttachmentRow final : public QWidget {
 public:
  StoredAttachmentRow(StateContainer& state, TransactionAttachment row, std::function<void(qint64)> remove,
                      QWidget* parent)
      : QWidget(parent), state_(state), row_(std::move(row)) {
    setObjectName(QStringLiteral("attachment-") + QString::number(row_.id));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    line_ = new QHBoxLayout;
    column->addLayout(line_);
    busy_ = busyBar(QStringLiteral("attachment-busy"), this);
    downloading_ = new QLabel(QStringLiteral("Downloading\u2026"), this);
    downloading_->setObjectName(QStringLiteral("attachment-downloading"));
    open_ = rowButton(QStringLiteral("attachment-open"), QStringLiteral("Open"), this);
    remove_ = rowButton(QStringLiteral("attachment-remove"), QStringLiteral("Remove"), this);
    error_ = errorLine(QStringLiteral("attachment-error"), this);
    column->addWidget(error_);
    QObject::connect(open_, &QPushButton::clicked, this, [this] { open(); });
    QObject::connect(remove_, &QPushButton::clicked, this, [this, remove = std::move(remove)] { remove(row_.id); });
    setRow(row_);
  }

  void setRow(TransactionAttachment row) {
    row_ = std::move(row);
    // The picture and name are made again; the buttons and the indicator stay.
    while (QLayoutItem* item = line_->takeAt(0)) delete item;
    delete picture_;
    delete name_;
    picture_ = pictureLabel(attachmentPicture(row_.fileName, storedPathOf(state_, row_)), this);
    name_ = nameLabel(row_.fileName, this);
    line_->addWidget(picture_);
    line_->addWidget(name_, 1);
    line_->addWidget(busy_);
    line_->addWidget(downloading_);
    line_->addWidget(open_);
    line_->addWidget(remove_);
    show();
  }

  void open() {
    if (opening_ || !serviceAvailable()) return;
    opening_ = true;
    error_->clear();
    show();
    const AttachmentFetch fetch = state_.read(attachmentFetchProvider);
    QPointer<StoredAttachmentRow> self = this;
    whenFinished(this, fetch(state_, row_), [self](const QFuture<AttachmentFetchResult>& done) {
      StoredAttachmentRow* const row = self.data();
      if (row == nullptr) return;
      AttachmentFetchResult result = AttachmentFetchFailed{};
      try {
        QFuture<AttachmentFetchResult> ended(done);
        if (ended.resultCount() > 0) result = ended.result();
      } catch (...) {
        // shown as a failed fetch
      }
      row->opening_ = false;
      if (const auto* available = std::get_if<AttachmentAvailable>(&result)) {
        (void)row->state_.read(attachmentOpenProvider)(available->path);
      } else if (std::holds_alternative<AttachmentNeedsKey>(result)) {
        row->error_->setText(kNeedsKeyWords);
      } else if (std::holds_alternative<AttachmentFetchFailed>(result)) {
        row->error_->setText(kFetchFailedWords);
      }
      row->show();
    });
  }

  [[nodiscard]] bool opening() const noexcept { return opening_; }

 private:
  [[nodiscard]] bool serviceAvailable() const {
    return state_.read(databaseProvider) != nullptr && state_.read(attachmentServiceProvider) != nullptr;
  }

  void show() {
    busy_->setVisible(opening_);
    downloading_->setVisible(opening_);
    open_->setEnabled(!opening_ && serviceAvailable());
    error_->setVisible(!error_->text().isEmpty());
  }

  StateContainer& state_;
  TransactionAttachment row_;
  bool opening_ = false;
  QHBoxLayout* line_ = nullptr;
  QLabel* picture_ = nullptr;
  QLabel* name_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QLabel* downloading_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* remove_ = nullptr;
  QLabel* error_ = nullptr;
};

AttachmentsField::AttachmentsField(StateContainer& state, AttachmentMarks& marks, std::optional<qint64> transactionId,
                                   std::function<void()> grown, QWidget* parent)
    : QWidget(parent), state_(state), marks_(marks), transactionId_(transactionId), grown_(std::move(grown)) {
  setObjectName(QStringLiteral("transaction-attachments"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QLabel(QStringLiteral("Attachments"), this);
  heading->setObjectName(QStringLiteral("attachments-heading"));
  column->addWidget(heading);
  storedColumn_ = new QVBoxLayout;
  pendingColumn_ = new QVBoxLayout;
  column->addLayout(storedColumn_);
  column->addLayout(pendingColumn_);
  attach_ = new QPushButton(symbolIcon(Symbol::paperclip, palette().color(QPalette::ButtonText)),
                            QStringLiteral("Attach file"), this);
  attach_->setObjectName(QStringLiteral("attachment-attach"));
  attach_->setAutoDefault(false);
  QObject::connect(attach_, &QPushButton::clicked, this, [this] { attach(); });
  column->addWidget(attach_, 0, Qt::AlignLeft);

  if (transactionId_.has_value()) {
    // Kept as it comes and drawn after this turn: reading the list again
    // from inside its first listener would let the container drop it.
    storedWatch_ = state_.listen(
        attachmentsForTransactionProvider, *transactionId_,
        [this](const auto*, const AsyncValue<std::vector<TransactionAttachment>>& rows) {
          if (rows.isLoading()) return;
          stored_ = rows.hasData() ? rows.value() : std::vector<TransactionAttachment>();
          redraw();
        },
        true);
  }
}

AttachmentsField::~AttachmentsField() = default;

std::vector<TransactionAttachment> AttachmentsField::shownStored() const {
  std::vector<TransactionAttachment> shown;
  for (const TransactionAttachment& row : stored_) {
    if (!marks_.removed().contains(row.id)) shown.push_back(row);
  }
  return shown;
}

void AttachmentsField::attach() {
  const AttachmentFilePicker pick = state_.read(attachmentFilePickerProvider);
  const std::optional<QString> path = pick(window());
  if (!path.has_value() || path->isEmpty()) return;
  addPending({*path, QFileInfo(*path).fileName()});
}

void AttachmentsField::addPending(PendingAttachment file) {
  marks_.add(std::move(file));
  redraw();
}

void AttachmentsField::removePending(std::size_t index) {
  marks_.removePending(index);
  redraw();
}

void AttachmentsField::removeStored(qint64 attachmentId) {
  marks_.removeStored(attachmentId);
  redraw();
}

void AttachmentsField::redraw() {
  if (std::exchange(redrawQueued_, true)) return;
  QTimer::singleShot(0, this, [this] {
    redrawQueued_ = false;
    showStored(shownStored());
  });
}

void AttachmentsField::showStored(const std::vector<TransactionAttachment>& rows) {
  // Stored rows keep their widget, and with it a running open and its error.
  std::map<qint64, StoredAttachmentRow*> kept;
  for (const TransactionAttachment& row : rows) {
    StoredAttachmentRow* widget = nullptr;
    if (const auto found = storedRows_.find(row.id); found != storedRows_.end()) {
      widget = found->second;
      storedRows_.erase(found);
      widget->setRow(row);
    } else {
      widget = new StoredAttachmentRow(state_, row, [this](qint64 id) { removeStored(id); }, this);
    }
    storedColumn_->removeWidget(widget);
    storedColumn_->addWidget(widget);
    kept.emplace(row.id, widget);
  }
  for (const auto& [id, widget] : storedRows_) delete widget;
  storedRows_ = std::move(kept);

  while (QLayoutItem* item = pendingColumn_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (std::size_t i = 0; i < marks_.pending().size(); ++i) {
    const PendingAttachment& file = marks_.pending()[i];
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pending-attachment-") + QString::number(i));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(pictureLabel(attachmentPicture(file.name, file.path), row));
    line->addWidget(nameLabel(file.name + QStringLiteral(" (new)"), row), 1);
    QPushButton* open = rowButton(QStringLiteral("attachment-open"), QStringLiteral("Open"), row);
    QPushButton* remove = rowButton(QStringLiteral("attachment-remove"), QStringLiteral("Remove"), row);
    line->addWidget(open);
    line->addWidget(remove);
    QObject::connect(open, &QPushButton::clicked, this,
                     [this, path = file.path] { (void)state_.read(attachmentOpenProvider)(path); });
    QObject::connect(remove, &QPushButton::clicked, this, [this, i] { removePending(i); });
    pendingColumn_->addWidget(row);
  }
  updateGeometry();
  if (grown_) grown_();
}

QFuture<void> AttachmentsField::commit(qint64 transactionId) {
  QPointer<AttachmentsField> self = this;
  return marks_.commit(state_.read(databaseProvider), state_.read(attachmentServiceProvider), transactionId,
                       [self](std::vector<qint64> ids) {
                         if (AttachmentsField* field = self.data()) {
                           field->redraw();
                           field->startUpload(std::move(ids));
                         }
                       });
}

void AttachmentsField::startUpload(std::vector<qint64> ids) {
  if (ids.empty() || !window()->isVisible()) return;
  const std::optional<QString> uid = state_.read(currentUserUidProvider);
  if (!state_.read(loftdeskSyncGateOpenProvider) || !uid.has_value()) {
    // Uploaded by the first run of held uploads once sync runs here.
    (void)holdNewAttachments(std::move(ids), state_);
    return;
  }
  (void)state_.read(attachmentUploadProvider)(std::move(ids), state_, *uid);
}

}  // namespace pv
