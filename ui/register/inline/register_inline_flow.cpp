#include "ui/register/inline/register_inline_flow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

#include <algorithm>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/values/register/register_rows.h"
#include "ledger/register/register_duplicate_number.h"
#include "ledger/register/register_inline_edit.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/week_start.h"
#include "ui/register/grid/register_columns.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/grid/register_grid_style.h"
#include "ui/register/inline/inline_state_picker.h"
#include "ui/register/page/register_page.h"
#include "ui/transactions/duplicate_check_number.h"

namespace pv {

namespace {

constexpr qint64 kFocusHoldMs = 900;

bool isNameField(const QString& field) {
  return field == QLatin1String("payee") || field == QLatin1String("category");
}

QFuture<std::optional<QString>> answerNow(std::optional<QString> answer = std::nullopt) {
  return QtFuture::makeReadyFuture(std::move(answer));
}

QString fieldName(RegisterField field) { return QString::fromLatin1(registerColumn(field).name); }

}  // namespace

std::optional<QString> nextTabField(const std::vector<QString>& visibleFields, const QString& current,
                                    const std::function<bool(const QString&)>& hasInlineEditor) {
  const auto at = std::find(visibleFields.begin(), visibleFields.end(), current);
  if (at == visibleFields.end()) return std::nullopt;
  const auto next = std::find_if(std::next(at), visibleFields.end(), hasInlineEditor);
  if (next == visibleFields.end()) return std::nullopt;
  return *next;
}

bool hasInlineEditor(const QString& field) { return isNameField(field) || isInlineEditableField(field); }

RegisterInlineFlow::RegisterInlineFlow(RegisterPage& page, StateContainer& container, RegisterGrid& grid,
                                       std::shared_ptr<Clock> clock, InlineEditorColours colours)
    : QObject(&grid),
      page_(page),
      container_(container),
      grid_(grid),
      clock_(std::move(clock)),
      colours_(std::move(colours)) {
  QTableView& view = grid_.view();
  // The view never edits by itself: its one editor is opened here.
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  // After the register's key map, so that this filter sees the view's keys first.
  view.installEventFilter(this);
  connect(&view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { cellDoubleTapped(index); });
  const QAbstractItemModel* model = view.model();
  // A reset takes every cell widget away, a removal those of its rows.
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { discard(); });
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            if (cell_.isValid() && cell_.row() >= first && cell_.row() <= last) discard();
          });
  page_.setInlineCloser([flow = QPointer<RegisterInlineFlow>(this)] {
    if (flow) flow->closeInline();
  });
}

RegisterInlineFlow::~RegisterInlineFlow() = default;

bool RegisterInlineFlow::onScreen() const { return page_.isVisible(); }

bool RegisterInlineFlow::holdFocus() const {
  return edit_.has_value() && startedAt_.msecsTo(clock_->now()) < kFocusHoldMs;
}

const RegisterRow* RegisterInlineFlow::shownRow(qint64 id) const {
  const std::optional<int> row = grid_.model().rowOfId(id);
  return row ? &grid_.model().rowAt(*row) : nullptr;
}

void RegisterInlineFlow::cellDoubleTapped(const QModelIndex& index) {
  if (!index.isValid() || index.row() >= grid_.model().rowCount()) return;
  const std::optional<RegisterField> field = fieldAt(index.column());
  const RegisterRow& row = grid_.model().rowAt(index.row());
  const qint64 id = row.id;
  grid_.view().selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  if (field) {
    const QString name = fieldName(*field);
    if (isInlineEditable(row, name) && hasInlineEditor(name)) {
      startInline(row, name);
      return;
    }
  }
  page_.openForEdit(id);
}

void RegisterInlineFlow::startInline(const RegisterRow& row, const QString& field) {
  if (field == QLatin1String("date")) {
    pickDate(row);
    return;
  }
  const std::optional<RegisterField> column = fieldNamed(field);
  const std::optional<int> at = grid_.model().rowOfId(row.id);
  if (!column || !at) return;
  closeInline();
  if (host_) {  // left by a reset or a removal that dropped the last edit
    host_->hide();
    host_->deleteLater();
    host_.clear();
  }
  startedAt_ = clock_->now();
  edit_ = InlineEdit{row.id, field, ++serial_};
  grid_.setEditingCell(RegisterEditingCell{row.id, *column});

  QTableView& view = grid_.view();
  // The editor's wrapper never takes the focus; keys the editor passes on
  // are marked here for the grid to skip.
  auto* host = new QWidget(view.viewport());
  host->setObjectName(QStringLiteral("inline-host"));
  host->setFocusPolicy(Qt::NoFocus);
  host->setAutoFillBackground(true);
  // The editor's text sits where the cell's was, in the cell's size.
  QFont font = host->font();
  font.setPixelSize(RegisterGridStyle::kTextPixelSize);
  host->setFont(font);
  auto* layout = new QHBoxLayout(host);
  layout->setContentsMargins(4, 2, 4, 2);
  QWidget* editor = buildEditor(row, *edit_, host);
  editor->setObjectName(QStringLiteral("inline-%1-%2").arg(row.id).arg(field));
  layout->addWidget(editor);
  host->installEventFilter(this);
  cell_ = grid_.model().index(*at, columnIndex(*column));
  host_ = host;
  editor_ = editor;
  // A cell widget is left alone by data changes: what was typed stays.
  view.setIndexWidget(cell_, host);
  view.viewport()->update();
}

QWidget* RegisterInlineFlow::buildEditor(const RegisterRow& row, const InlineEdit& edit, QWidget* parent) {
  const QString& field = edit.field;
  InlineCellEditorRequest request;
  request.initialText = inlineInitialText(row, field, container_.read(numberMarksProvider));
  request.onCommit = [flow = QPointer<RegisterInlineFlow>(this), edit](const QString& text, InlineCommit how) {
    return flow ? flow->commitText(edit, text, how) : answerNow();
  };
  request.onCancel = [flow = QPointer<RegisterInlineFlow>(this), edit] {
    RegisterInlineFlow* const self = flow.data();
    if (self != nullptr && self->edit_ == edit) self->closeInline();
  };
  request.holdFocus = [flow = QPointer<RegisterInlineFlow>(this)] { return flow && flow->holdFocus(); };
  if (field == QLatin1String("s")) {
    const qint64 id = row.id;
    return new InlineStatePicker(
        row.state,
        [flow = QPointer<RegisterInlineFlow>(this), id, edit](TransactionState state) {
          RegisterInlineFlow* const self = flow.data();
          if (self == nullptr || self->edit_ != edit) return;
          (void)self->page_.applyInline(id, QStringLiteral("s"), InlineValue{.state = state});
          self->closeInline();
        },
        request.onCancel, parent);
  }
  if (field == QLatin1String("payee")) return payeeInlineEditorBuilder(container_, colours_)(std::move(request), parent);
  if (field == QLatin1String("category")) {
    return categoryInlineEditorBuilder(container_, colours_)(std::move(request), parent);
  }
  const bool amount = field == QLatin1String("withdrawal") || field == QLatin1String("deposit");
  return new InlineTextEditor(std::move(request), amount, parent);
}

QFuture<std::optional<QString>> RegisterInlineFlow::commitText(const InlineEdit& edit, const QString& text,
                                                               InlineCommit how) {
  // An editor on its way out (the edit was closed or dropped) saves nothing.
  if (edit_ != edit) return answerNow();
  if (const RegisterRow* row = shownRow(edit.transactionId);
      row != nullptr && isNameField(edit.field) &&
      text.trimmed() == inlineInitialText(*row, edit.field, container_.read(numberMarksProvider))) {
    finishCommit(edit, how);
    return answerNow();
  }
  if (edit.field != QLatin1String("num")) return applyText(edit, text, how);
  return continueOn(this, confirmCheckNumber(edit.transactionId, text),
                    [this, edit, text, how](const QFuture<bool>& confirmed) -> QFuture<std::optional<QString>> {
                      if (!confirmed.result()) {
                        // Declined: the number stays in the editor, with no words.
                        if (how == InlineCommit::blur && edit_ == edit) closeInline();
                        return answerNow(QString());
                      }
                      return applyText(edit, text, how);
                    });
}

QFuture<std::optional<QString>> RegisterInlineFlow::applyText(const InlineEdit& edit, const QString& text,
                                                              InlineCommit how) {
  if (!onScreen()) return answerNow();
  return continueOn(this, page_.applyInline(edit.transactionId, edit.field, InlineValue{.text = text}),
                    [this, edit, how](const QFuture<std::optional<QString>>& applied) -> std::optional<QString> {
                      const std::optional<QString> words = applied.result();
                      if (words) {
                        // The page has shown them; after blur the edit ends anyway.
                        if (how == InlineCommit::blur && edit_ == edit) closeInline();
                        return words;
                      }
                      finishCommit(edit, how);
                      return std::nullopt;
                    });
}

QFuture<bool> RegisterInlineFlow::confirmCheckNumber(qint64 transactionId, const QString& number) {
  AppDatabase* const db = container_.read(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture(true);
  return continueOn(this, duplicateNumberToAsk(*db, transactionId, number),
                    [this](const QFuture<std::optional<QString>>& asked) -> QFuture<bool> {
                      // A failed read asks nothing: the save that follows reports the fault.
                      if (!holdsValue(asked)) return QtFuture::makeReadyFuture(true);
                      const std::optional<QString> toAsk = asked.result();
                      if (!toAsk || !onScreen()) return QtFuture::makeReadyFuture(true);
                      return askDuplicateCheckNumber(&page_, container_, *toAsk);
                    });
}

void RegisterInlineFlow::finishCommit(const InlineEdit& edit, InlineCommit how) {
  // A save that answers after another edit was opened leaves that one alone.
  if (edit_ && edit_ != edit) return;
  closeInline();
  if (how == InlineCommit::blur) return;
  const std::optional<int> row = grid_.model().rowOfId(edit.transactionId);
  if (!row) return;
  QTableView& view = grid_.view();
  std::optional<QString> target;
  int targetRow = *row;
  if (how == InlineCommit::tab) {
    // The columns as the user sees them: moved and hidden ones count.
    const QHeaderView& header = *view.horizontalHeader();
    std::vector<QString> visible;
    for (int shown = 0; shown < header.count(); ++shown) {
      const int logical = header.logicalIndex(shown);
      if (header.isSectionHidden(logical)) continue;
      if (const std::optional<RegisterField> field = fieldAt(logical)) visible.push_back(fieldName(*field));
    }
    target = nextTabField(visible, edit.field, hasInlineEditor);
  } else {
    if (*row + 1 >= grid_.model().rowCount()) return;
    targetRow = *row + 1;
    const std::optional<RegisterField> same = fieldNamed(edit.field);
    target = same && !view.isColumnHidden(columnIndex(*same)) ? edit.field : fieldName(RegisterField::payee);
  }
  if (!target) return;
  const std::optional<RegisterField> field = fieldNamed(*target);
  if (!field) return;
  // Enter takes the selection along to the row it moves to, as the arrow
  // keys do: the row left behind would otherwise stay selected beside it.
  const QItemSelectionModel::SelectionFlags selecting =
      how == InlineCommit::enter ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                 : QItemSelectionModel::NoUpdate;
  view.selectionModel()->setCurrentIndex(grid_.model().index(targetRow, columnIndex(*field)), selecting);
}

void RegisterInlineFlow::pickDate(const RegisterRow& row) {
  const QDate first(1900, 1, 1);
  const QDate last(2100, 1, 1);
  const QDate initial = std::clamp(row.date.isValid() ? row.date : first, first, last);
  auto* picker = new LoftdeskDatePicker({.first = first, .initial = initial, .last = last},
                                        OrderedDateDelegate(container_.read(loftdeskDateFormatProvider)),
                                        firstDayOfWeekIndexFor(container_.read(regionLocaleProvider)), &page_);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  const qint64 id = row.id;
  connect(picker, &QDialog::finished, this, [this, picker, id](int result) {
    if (result != QDialog::Accepted || !onScreen()) return;
    const std::optional<QDate> day = picker->chosen();
    if (day) (void)page_.applyInline(id, QStringLiteral("date"), InlineValue{.date = *day});
  });
  picker->open();
}

void RegisterInlineFlow::discard() {
  if (!edit_) return;
  edit_.reset();
  skipped_ = nullptr;
  grid_.setEditingCell(std::nullopt);
}

void RegisterInlineFlow::closeInline() {
  if (!edit_) return;
  discard();
  QTableView& view = grid_.view();
  // The grid takes the focus before the editor goes, so the editor's loss
  // of focus finds no edit to commit.
  view.setFocus(Qt::OtherFocusReason);
  if (host_) {
    host_->hide();
    if (cell_.isValid() && view.indexWidget(cell_) == host_) {
      view.setIndexWidget(cell_, nullptr);
    } else {
      host_->deleteLater();
    }
  }
  host_.clear();
  editor_.clear();
  cell_ = QPersistentModelIndex();
  if (onScreen()) view.viewport()->update();
}

bool RegisterInlineFlow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  if (watched == host_.data()) {
    skipped_ = event;
    return false;
  }
  if (watched == &grid_.view() && event == skipped_) {
    skipped_ = nullptr;
    // Not the grid's: it goes on to the window unhandled.
    event->ignore();
    return true;
  }
  return false;
}

}  // namespace pv
