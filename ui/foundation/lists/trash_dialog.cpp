#include "ui/foundation/lists/trash_dialog.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "core/future_watch.h"
#include "app/text/app_localizations.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/lists/trash_rows.h"

namespace pv {

namespace {

enum Page { loading = 0, empty = 1, list = 2 };

// The theme's error colour (its BrightText role) on the button's text.
void markDestructive(QPushButton& button) {
  QPalette palette = button.palette();
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::BrightText));
  button.setPalette(palette);
}

bool askToPurge(QWidget* parent, const QString& body) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete permanently?"), QString(), QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("trash-confirm"));
  setPlainTexts(box, body);
  QPushButton* cancel = box.addButton(literalText(QStringLiteral("Cancel")), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("trash-confirm-cancel"));
  QPushButton* yes = box.addButton(literalText(QStringLiteral("Delete permanently")), QMessageBox::DestructiveRole);
  yes->setObjectName(QStringLiteral("trash-confirm-delete"));
  markDestructive(*yes);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  // Closing the box any other way is a no.
  return box.clickedButton() == yes;
}

void sayPurgeFailed(QWidget* parent, const QString& body) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete failed"), QString(), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("trash-delete-failed"));
  setPlainTexts(box, body);
  box.exec();
}

// The trash's rows: Enter restores the current item, Delete deletes it
// for good after the question.
class TrashRowsView final : public QListView {
 public:
  TrashRowsView(QWidget* parent, std::function<void(const QModelIndex&, const QString&)> onKey)
      : QListView(parent), onKey_(std::move(onKey)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const QModelIndex current = currentIndex();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const char16_t* control = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) control = trash_control::restore;
    if (event->key() == Qt::Key_Delete) control = trash_control::purge;
    if (current.isValid() && modifiers == Qt::NoModifier && control != nullptr) {
      event->accept();
      onKey_(current, QString::fromUtf16(control));
      return;
    }
    QListView::keyPressEvent(event);
  }

 private:
  std::function<void(const QModelIndex&, const QString&)> onKey_;
};

QFuture<void> started(const std::function<QFuture<void>(qint64)>& operation, qint64 id) {
  try {
    return operation(id);
  } catch (...) {
    QPromise<void> failed;
    failed.start();
    failed.setException(std::current_exception());
    failed.finish();
    return failed.future();
  }
}

}  // namespace

QString trashConfirmBody(const QObject* context, const QString& label, const std::optional<QString>& purgeWarning) {
  QString body = l10nOf(context)->widgetsTrashConfirmBody(label);
  if (purgeWarning.has_value()) body += QStringLiteral("\n\n") + *purgeWarning;
  return body;
}

TrashDialog::TrashDialog(TrashDialogParts parts, QWidget* parent)
    : QDialog(parent), parts_(std::move(parts)), pages_(new QStackedWidget(this)), alive_(std::make_shared<bool>(true)) {
  setObjectName(QStringLiteral("trash-dialog"));
  setWindowTitle(parts_.title);
  auto* layout = new QVBoxLayout(this);
  auto* title = plainLabel(parts_.title, this);
  QFont heading = title->font();
  heading.setBold(true);
  title->setFont(heading);
  layout->addWidget(title);

  auto* progress = new QProgressBar(pages_);
  progress->setObjectName(QStringLiteral("trash-loading"));
  progress->setRange(0, 0);
  pages_->addWidget(progress);
  auto* emptyText = new QLabel(QStringLiteral("Trash is empty"), pages_);
  emptyText->setObjectName(QStringLiteral("trash-empty"));
  emptyText->setAlignment(Qt::AlignCenter);
  emptyText->setForegroundRole(QPalette::PlaceholderText);
  pages_->addWidget(emptyText);
  rows_ = new TrashRowsView(pages_, [this](const QModelIndex& index, const QString& control) {
    press(index, control);
  });
  rows_->setObjectName(QStringLiteral("trash-rows"));
  rows_->setFrameShape(QFrame::NoFrame);
  rows_->setSelectionMode(QAbstractItemView::NoSelection);
  rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  rows_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  rows_->viewport()->setBackgroundRole(QPalette::Window);
  rows_->viewport()->setMouseTracking(true);
  model_ = new TrashItemModel(rows_);
  delegate_ = new TrashRowDelegate(*rows_, [this](const QModelIndex& index, const QString& control, const QRect&) {
    press(index, control);
  });
  rows_->setItemDelegate(delegate_);
  rows_->setModel(model_);
  pages_->addWidget(rows_);
  pages_->setFixedSize(440, 360);
  layout->addWidget(pages_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton(literalText(QStringLiteral("Close")), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("trash-close"));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(buttons);

  pages_->setCurrentIndex(loading);
  if (parts_.items) {
    std::weak_ptr<bool> alive = alive_;
    subscription_ = parts_.items(
        [this, alive](const std::vector<TrashItem>& items) {
          if (!alive.expired()) showItems(items);
        },
        [](std::exception_ptr) {});
  }
}

TrashDialog::~TrashDialog() {
  subscription_.reset();
  alive_.reset();
}

void TrashDialog::showItems(const std::vector<TrashItem>& items) {
  shown_ = items;
  model_->setItems(items);
  pages_->setCurrentIndex(items.empty() ? empty : list);
}

QRect TrashDialog::controlRect(qint64 id, const QString& control) {
  const std::optional<int> row = model_->rowOf(id);
  if (!row || pages_->currentIndex() != list) return {};
  const QModelIndex index = model_->index(*row);
  rows_->scrollTo(index);
  return delegate_->controlRect(index, control);
}

void TrashDialog::press(const QModelIndex& index, const QString& control) {
  if (!index.isValid() || index.model() != model_) return;
  // A copy: the list may change while the question is open.
  const TrashItem item = model_->at(index.row());
  if (control == QStringView(trash_control::restore)) restore(item);
  if (control == QStringView(trash_control::purge)) purge(item);
}

void TrashDialog::restore(const TrashItem& item) {
  // Not awaited and not reported here: a failure is an uncaught error.
  whenFinished(this, started(parts_.restore, item.id), [report = parts_.reportError](const QFuture<void>& ended) {
    if (const std::exception_ptr error = failureOf(ended); error && report) report(error);
  });
}

bool TrashDialog::onScreen(qint64 id) const {
  if (!shown_.has_value()) return false;
  return std::any_of(shown_->begin(), shown_->end(), [id](const TrashItem& item) { return item.id == id; });
}

void TrashDialog::purge(const TrashItem& item) {
  const QString body = trashConfirmBody(this, item.label, parts_.purgeWarning);
  const bool yes = parts_.confirm ? parts_.confirm(this, body) : askToPurge(this, body);
  if (!yes) return;
  std::weak_ptr<bool> alive = alive_;
  whenFinished(this, started(parts_.purge, item.id), [this, alive, item](const QFuture<void>& ended) {
    if (!failureOf(ended) || alive.expired() || !onScreen(item.id)) return;
    const QString failed = l10nOf(this)->widgetsTrashDeleteFailedBody(item.label);
    if (parts_.tellFailure) {
      parts_.tellFailure(this, failed);
    } else {
      sayPurgeFailed(this, failed);
    }
  });
}

void showTrashDialog(QWidget* context, TrashDialogParts parts) {
  TrashDialog dialog(std::move(parts), context);
  dialog.exec();
}

}  // namespace pv
