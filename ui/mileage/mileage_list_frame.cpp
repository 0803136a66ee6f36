#include "ui/mileage/mileage_list_frame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "core/future_watch.h"
#include "core/resilience.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/mileage/mileage_empty_state.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

QWidget* centred(QWidget* inner, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  column->addWidget(inner, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

}  // namespace

MileageListFrame::MileageListFrame(MileageListTexts texts, QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  auto* progress = new QProgressBar(this);
  progress->setObjectName(texts_.name + u"-loading"_s);
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedWidth(160);
  stack_->addWidget(centred(progress, stack_));

  error_ = plainLabel(stack_);
  error_->setObjectName(texts_.name + u"-error"_s);
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  stack_->addWidget(centred(error_, stack_));

  auto* emptyState = new MileageEmptyState(texts_.emptyIcon, texts_.emptyTitle, texts_.emptyMessage, stack_);
  emptyState->setObjectName(texts_.name + u"-empty"_s);
  stack_->addWidget(emptyState);

  auto* scroll = new QScrollArea(stack_);
  scroll->setObjectName(texts_.name + u"-list"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  rows_ = new QWidget(scroll);
  rows_->setObjectName(texts_.name + u"-rows"_s);
  rowColumn_ = new QVBoxLayout(rows_);
  rowColumn_->setContentsMargins(0, 0, 0, 0);
  rowColumn_->setSpacing(0);
  scroll->setWidget(rows_);
  stack_->addWidget(scroll);
}

void MileageListFrame::showLoading() { stack_->setCurrentIndex(loading); }

void MileageListFrame::showFailure(const QString& error) {
  error_->setText(texts_.failurePrefix + u'\n' + error);
  stack_->setCurrentIndex(failure);
}

void MileageListFrame::showRows(const std::vector<QWidget*>& rows) {
  while (QLayoutItem* item = rowColumn_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  if (rows.empty()) {
    stack_->setCurrentIndex(empty);
    return;
  }
  bool first = true;
  for (QWidget* row : rows) {
    if (!first) {
      auto* divider = new QFrame(rows_);
      divider->setObjectName(texts_.name + u"-divider"_s);
      divider->setFrameShape(QFrame::HLine);
      divider->setFixedHeight(1);
      divider->setForegroundRole(QPalette::Midlight);
      rowColumn_->addWidget(divider);
    }
    first = false;
    row->setParent(rows_);
    rowColumn_->addWidget(row);
  }
  rowColumn_->addStretch(1);
  stack_->setCurrentIndex(list);
}

MileageListFrame::Page MileageListFrame::shown() const { return static_cast<Page>(stack_->currentIndex()); }

void MileageListFrame::failed(const QString& words) {
  if (SnackBarHost* host = nearestSnackBarHost(this)) (void)showFailureSnackBarOnce(*host, words);
}

void MileageListFrame::reportFailure(const QFuture<void>& write, const QString& what) {
  whenFinished(this, write, [this, what](QFuture<void> done) {
    try {
      rethrowIfFailed(done);
    } catch (...) {
      // The list keeps what the stream holds.
      failed(what + u' ' + classifyFault(std::current_exception()).message());
    }
  });
}

void MileageListFrame::refreshSoon() {
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        if (refresh_) refresh_();
      },
      Qt::QueuedConnection);
}

bool askToDelete(QWidget* parent, const QString& name, const QString& title, const QString& text) {
  // On the heap: a parent that goes while the question is up takes it along.
  auto* box = new QMessageBox(parent);
  box->setObjectName(name + u"-delete-question"_s);
  box->setWindowTitle(title);
  setPlainTexts(*box, text);
  QPushButton* cancel = box->addButton(literalText(u"Cancel"_s), QMessageBox::RejectRole);
  cancel->setObjectName(name + u"-delete-cancel"_s);
  QPushButton* remove = box->addButton(literalText(u"Delete"_s), QMessageBox::DestructiveRole);
  remove->setObjectName(name + u"-delete-confirm"_s);
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  const QPointer<QMessageBox> alive(box);
  box->exec();
  if (alive.isNull()) return false;
  const bool confirmed = box->clickedButton() == remove;
  delete box;
  return confirmed;
}

MileageListRow::MileageListRow(const QString& prefix, const QString& uid, const QIcon& icon, const QString& title,
                               const std::optional<QString>& subtitle, std::function<void()> open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)) {
  setObjectName(prefix + u"-row-"_s + uid);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  setCursor(Qt::PointingHandCursor);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(12, 8, 8, 8);
  auto* leading = new QLabel(this);
  leading->setObjectName(prefix + u"-icon"_s);
  leading->setPixmap(icon.pixmap(22, 22));
  row_->addWidget(leading, 0, Qt::AlignVCenter);

  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  QLabel* heading = plainLabel(title, this);
  heading->setObjectName(prefix + u"-title"_s);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  text->addWidget(heading);
  if (subtitle) {
    QLabel* below = plainLabel(*subtitle, this);
    below->setObjectName(prefix + u"-subtitle"_s);
    below->setForegroundRole(QPalette::PlaceholderText);
    text->addWidget(below);
  }
  row_->addLayout(text, 1);
}

void MileageListRow::addTrailing(QWidget* action) {
  action->setParent(this);
  row_->addWidget(action, 0, Qt::AlignVCenter);
}

void MileageListRow::mousePressEvent(QMouseEvent* event) {
  // Taken, so that the release comes here too.
  if (event->button() == Qt::LeftButton) return event->accept();
  QWidget::mousePressEvent(event);
}

void MileageListRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    return QWidget::mouseReleaseEvent(event);
  }
  event->accept();
  if (open_) open_();
}

}  // namespace pv::mileage
