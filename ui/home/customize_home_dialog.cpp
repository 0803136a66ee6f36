#include "ui/home/customize_home_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "schedule/home/home_layout.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

constexpr int kListWidth = 420;
const char* const kRowMime = "application/x-pv-home-row";

// The grip a row is dragged by; a drag carries the row's index.
class DragHandle final : public QLabel {
 public:
  DragHandle(int index, QWidget* parent) : QLabel(parent), index_(index) {
    setPixmap(appPixmap(AppIcon::drag, palette().color(QPalette::PlaceholderText), 18, devicePixelRatioF()));
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Drag to reorder"));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { pressed_ = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - pressed_).manhattanLength() < QApplication::startDragDistance()) return;
    auto* carried = new QMimeData();
    carried->setData(QString::fromLatin1(kRowMime), QByteArray::number(index_));
    auto* drag = new QDrag(this);
    drag->setMimeData(carried);
    drag->setPixmap(parentWidget()->grab());
    drag->exec(Qt::MoveAction);
  }

 private:
  int index_;
  QPoint pressed_;
};

QString titleOf(const QWidget* context, HomeCard card) {
  return homeCardTitleIn(*l10nOf(context), card);
}

}  // namespace

std::optional<int> homeDropIndex(int oldIndex, int insertBefore) {
  const int finalIndex = insertBefore > oldIndex ? insertBefore - 1 : insertBefore;
  if (finalIndex == oldIndex) return std::nullopt;
  return finalIndex;
}

// The rows, one per card of the order; a row dropped here is reordered.
class CustomizeHomeDialog::RowList final : public QWidget {
 public:
  RowList(StateContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
    setAcceptDrops(true);
    setFixedWidth(kListWidth);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
  }

  void show(const HomeLayout& layout) {
    // A row's own button may be the one that changed the layout: the old
    // rows go once its signal is done.
    for (QWidget* row : rows_) {
      layout_->removeWidget(row);
      row->hide();
      // Nameless until it goes, so that a name finds the row shown.
      row->setObjectName(QString());
      for (QWidget* part : row->findChildren<QWidget*>()) part->setObjectName(QString());
      row->deleteLater();
    }
    rows_.clear();
    const int count = static_cast<int>(layout.order.size());
    for (int index = 0; index < count; ++index) {
      rows_.push_back(makeRow(layout.order[static_cast<std::size_t>(index)], index, count, layout));
      layout_->addWidget(rows_.back());
    }
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kRowMime))) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kRowMime))) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    bool read = false;
    const int from = event->mimeData()->data(QString::fromLatin1(kRowMime)).toInt(&read);
    if (!read) return;
    int before = static_cast<int>(rows_.size());
    for (int index = 0; index < static_cast<int>(rows_.size()); ++index) {
      if (event->position().y() < rows_[static_cast<std::size_t>(index)]->geometry().center().y()) {
        before = index;
        break;
      }
    }
    event->acceptProposedAction();
    if (const std::optional<int> to = homeDropIndex(from, before)) {
      container_.controller(homeLayoutProvider).reorder(from, *to);
    }
  }

 private:
  QWidget* makeRow(HomeCard card, int index, int count, const HomeLayout& layout) {
    const QString key = QStringLiteral("customize-home-") + homeCardName(card);
    const QString title = titleOf(this, card);
    auto* row = new QWidget(this);
    row->setObjectName(key);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);

    auto* visible = new QCheckBox(row);
    visible->setObjectName(key + QStringLiteral("-visible"));
    visible->setAccessibleName(title);
    visible->setChecked(!layout.hidden.contains(card));
    QObject::connect(visible, &QCheckBox::stateChanged, row, [this, card](int state) {
      // Partly checked counts as ticked.
      container_.controller(homeLayoutProvider).setVisible(card, state != Qt::Unchecked);
    });
    line->addWidget(visible);
    line->addWidget(plainLabel(title, row), 1);

    const auto arrow = [&](Qt::ArrowType type, const char* suffix, const QString& tip, int step, bool enabled) {
      auto* button = new QToolButton(row);
      button->setObjectName(key + QString::fromLatin1(suffix));
      button->setArrowType(type);
      button->setToolTip(tip);
      button->setAccessibleName(tip);
      button->setEnabled(enabled);
      QObject::connect(button, &QToolButton::clicked, row,
                       [this, card, step] { container_.controller(homeLayoutProvider).move(card, step); });
      line->addWidget(button);
    };
    arrow(Qt::UpArrow, "-up", QStringLiteral("Move up"), -1, index > 0);
    arrow(Qt::DownArrow, "-down", QStringLiteral("Move down"), +1, index < count - 1);

    auto* handle = new DragHandle(index, row);
    handle->setObjectName(key + QStringLiteral("-handle"));
    line->addWidget(handle);
    return row;
  }

  StateContainer& container_;
  QVBoxLayout* layout_ = nullptr;
  std::vector<QWidget*> rows_;
};

CustomizeHomeDialog::CustomizeHomeDialog(StateContainer& container, QWidget* parent)
    : QDialog(parent), container_(container) {
  setObjectName(QStringLiteral("customize-home"));
  setWindowTitle(QStringLiteral("Customize Home"));
  auto* column = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Customize Home"), this);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  column->addWidget(heading);
  rows_ = new RowList(container_, this);
  column->addWidget(rows_);
  auto* buttons = new QDialogButtonBox(this);
  reset_ = buttons->addButton(QStringLiteral("Reset to default"), QDialogButtonBox::ResetRole);
  reset_->setObjectName(QStringLiteral("customize-home-reset"));
  QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
  close->setObjectName(QStringLiteral("customize-home-close"));
  connect(reset_, &QPushButton::clicked, this, [this] { container_.controller(homeLayoutProvider).reset(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  column->addWidget(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);
  container_.observe(this, homeLayoutProvider, [this](const HomeLayout& layout) { showLayout(layout); });
}

void CustomizeHomeDialog::showLayout(const HomeLayout& layout) {
  rows_->show(layout);
  reset_->setEnabled(!layout.isDefault());
}

void showCustomizeHomeDialog(StateContainer& container, QWidget* parent) {
  CustomizeHomeDialog dialog(container, parent);
  dialog.exec();
}

}  // namespace pv
