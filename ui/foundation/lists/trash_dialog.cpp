#include "ui/foundation/lists/trash_dialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/future_watch.h"
#include "app/text/app_localizations.h"
#include "ui/foundation/design/literal_text.h"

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
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete permanently?"), body, QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("trash-confirm"));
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
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete failed"), body, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("trash-delete-failed"));
  box.exec();
}

QFrame* trashDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Midlight);
  return line;
}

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
  auto* title = new QLabel(parts_.title, this);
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
  auto* scroll = new QScrollArea(pages_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* rowsHolder = new QWidget(scroll);
  rows_ = new QVBoxLayout(rowsHolder);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->addStretch();
  scroll->setWidget(rowsHolder);
  pages_->addWidget(scroll);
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
  while (rows_->count() > 1) {
    QLayoutItem* item = rows_->takeAt(0);
    if (QWidget* widget = item->widget()) {
      // A row may be the sender of the click that led here: let go of it
      // now, destroy it once the click is over.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TrashItem item = items[i];
    const QString key = QString::number(item.id);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("trash-row-") + key);
    auto* line = new QHBoxLayout(row);
    line->addWidget(new QLabel(item.label, row), 1);
    auto* restore = new QPushButton(literalText(QStringLiteral("Restore")), row);
    restore->setObjectName(QStringLiteral("trash-restore-") + key);
    auto* purgeButton = new QPushButton(literalText(QStringLiteral("Delete permanently")), row);
    purgeButton->setObjectName(QStringLiteral("trash-purge-") + key);
    markDestructive(*purgeButton);
    line->addWidget(restore);
    line->addWidget(purgeButton);
    connect(restore, &QPushButton::clicked, this, [this, item] {
      // Not awaited and not reported here: a failure is an uncaught error.
      whenFinished(this, started(parts_.restore, item.id), [report = parts_.reportError](const QFuture<void>& ended) {
        if (const std::exception_ptr error = failureOf(ended); error && report) report(error);
      });
    });
    connect(purgeButton, &QPushButton::clicked, this, [this, item] { purge(item); });
    const int at = rows_->count() - 1;
    if (i > 0) rows_->insertWidget(at, trashDivider(nullptr));
    rows_->insertWidget(rows_->count() - 1, row);
  }
  pages_->setCurrentIndex(items.empty() ? empty : list);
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
