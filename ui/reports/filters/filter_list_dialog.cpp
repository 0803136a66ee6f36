#include "ui/reports/filters/filter_list_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <utility>

#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

constexpr int kDepthRole = Qt::UserRole + 1;

// Rows start 20 pixels in per level, plus 4.
class InsetDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem shifted = option;
    shifted.rect.adjust(inset(index), 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    return {natural.width() + inset(index), natural.height()};
  }

 private:
  static int inset(const QModelIndex& index) { return 20 * index.data(kDepthRole).toInt() + 4; }
};

Qt::CheckState boxOf(TickState state) {
  switch (state) {
    case TickState::ticked:
      return Qt::Checked;
    case TickState::mixed:
      return Qt::PartiallyChecked;
    case TickState::unticked:
      break;
  }
  return Qt::Unchecked;
}

}  // namespace

FilterListDialog::FilterListDialog(const QString& label, std::vector<FilterChoice> choices, std::set<qint64> initial,
                                   QWidget* parent)
    : QDialog(parent), choices_(std::move(choices)), chosen_(std::move(initial)), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("filter-list-dialog"));
  setWindowTitle(label);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* selectAll = new QPushButton(QStringLiteral("Select all"), this);
  selectAll->setObjectName(QStringLiteral("filter-list-select-all"));
  selectAll->setFlat(true);
  auto* clearAll = new QPushButton(QStringLiteral("Clear all"), this);
  clearAll->setObjectName(QStringLiteral("filter-list-clear-all"));
  clearAll->setFlat(true);
  top->addWidget(selectAll);
  top->addWidget(clearAll);
  top->addStretch(1);
  layout->addLayout(top);

  list_->setObjectName(QStringLiteral("filter-list"));
  list_->setItemDelegate(new InsetDelegate(list_));
  list_->setTextElideMode(Qt::ElideRight);
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->installEventFilter(this);
  for (const FilterChoice& choice : choices_) {
    auto* item = new QListWidgetItem(choice.label, list_);
    // Not user-checkable: the box's state is ours to set from the ticks,
    // never Qt's own cycle.
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(kDepthRole, choice.depth);
    item->setToolTip(plainAutoText(choice.label));
  }
  layout->addWidget(list_, 1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("filter-list-cancel"));
  QPushButton* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
  done->setObjectName(QStringLiteral("filter-list-done"));
  done->setDefault(true);
  layout->addWidget(buttons);

  connect(selectAll, &QPushButton::clicked, this, [this] {
    chooseAll(choices_, chosen_);
    refresh();
  });
  connect(clearAll, &QPushButton::clicked, this, [this] {
    chosen_.clear();
    refresh();
  });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { tap(list_->row(item)); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(560, 480);
  refresh();
}

void FilterListDialog::tap(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= choices_.size()) return;
  tapChoice(choices_[static_cast<std::size_t>(row)], chosen_);
  refresh();
}

bool FilterListDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    tap(list_->currentRow());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void FilterListDialog::refresh() {
  for (int row = 0; row < list_->count(); ++row) {
    list_->item(row)->setCheckState(boxOf(tickOf(choices_[static_cast<std::size_t>(row)], chosen_)));
  }
}

std::optional<std::set<qint64>> showFilterListDialog(QWidget* context, std::vector<FilterChoice> choices,
                                                     std::set<qint64> initial, const QString& label) {
  // On the heap: a context destroyed while the dialog runs takes its child
  // dialog with it, and a dialog on the stack would then be deleted twice.
  auto* dialog = new FilterListDialog(label, std::move(choices), std::move(initial), context);
  const QPointer<FilterListDialog> alive(dialog);
  const bool done = dialog->exec() == QDialog::Accepted;
  if (alive.isNull()) return std::nullopt;
  std::optional<std::set<qint64>> chosen;
  if (done) chosen = dialog->chosen();
  delete dialog;
  return chosen;
}

std::optional<QString> askFilterText(QWidget* context, const QString& initial) {
  auto* made = new QDialog(context);
  const QPointer<QDialog> alive(made);
  QDialog& dialog = *made;
  dialog.setObjectName(QStringLiteral("text-filter-dialog"));
  dialog.setWindowTitle(QStringLiteral("Text"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* field = new QLineEdit(initial, &dialog);
  field->setObjectName(QStringLiteral("text-filter-field"));
  field->setMinimumWidth(320);
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("text-filter-cancel"));
  cancel->setAutoDefault(false);
  QPushButton* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
  done->setObjectName(QStringLiteral("text-filter-done"));
  done->setAutoDefault(false);
  layout->addWidget(buttons);
  QObject::connect(field, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  field->setFocus();
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  if (alive.isNull()) return std::nullopt;
  std::optional<QString> text;
  if (confirmed) text = field->text();
  delete made;
  return text;
}

}  // namespace pv
