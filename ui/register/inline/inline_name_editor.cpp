#include "ui/register/inline/inline_name_editor.h"

#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "core/future_watch.h"
#include "core/validation.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

constexpr int kMostNames = 8;
constexpr int kPopupMinWidth = 220;
constexpr int kPopupMaxWidth = 360;
constexpr int kPopupMaxHeight = 260;

QString kindLabel(InlineNameKind kind) {
  return kind == InlineNameKind::payee ? QStringLiteral("Payee") : QStringLiteral("Category");
}

}  // namespace

InlineNameEditor::InlineNameEditor(InlineNameKind kind, std::vector<QString> names, InlineCellEditorRequest request,
                                   InlineEditorColours colours, QWidget* parent)
    : QLineEdit(parent),
      kind_(kind),
      names_(std::move(names)),
      request_(std::move(request)),
      colours_(std::move(colours)) {
  setFrame(false);
  setPlaceholderText(kindLabel(kind_));
  setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  setText(request_.initialText);
  selectAll();
  connect(this, &QLineEdit::textChanged, this, [this] {
    highlighted_.reset();
    error_.reset();
    refreshPopup();
  });
  QTimer::singleShot(0, this, [this] {
    if (done_ || !isVisible()) return;
    showPopup();
    setFocus(Qt::OtherFocusReason);
  });
}

InlineNameEditor::~InlineNameEditor() { delete popup_.data(); }

void InlineNameEditor::setNames(std::vector<QString> names) {
  names_ = std::move(names);
  highlighted_.reset();
  refreshPopup();
}

std::vector<QString> InlineNameEditor::suggestions() const {
  const QString typed = text().trimmed();
  const QString query = typed.toLower();
  std::vector<QString> kept;
  for (const QString& name : names_) {
    if (static_cast<int>(kept.size()) == kMostNames) break;
    if (name == typed) continue;
    if (query.isEmpty() || name.toLower().contains(query)) kept.push_back(name);
  }
  return kept;
}

void InlineNameEditor::showPopup() {
  if (popup_ || window() == this) return;
  // A sibling in the window, so that it neither takes focus nor is cut by the cell.
  auto* frame = new QFrame(window());
  frame->setObjectName(QStringLiteral("inline-name-popup"));
  frame->setFocusPolicy(Qt::NoFocus);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setAutoFillBackground(true);
  QPalette colours = frame->palette();
  colours.setColor(QPalette::Window, colours_.surface);
  colours.setColor(QPalette::WindowText, colours_.text);
  frame->setPalette(colours);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(2);
  errorLine_ = plainLabel(frame);
  errorLine_->setObjectName(QStringLiteral("inline-name-error"));
  errorLine_->setWordWrap(true);
  QFont small = errorLine_->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  errorLine_->setFont(small);
  QPalette red = errorLine_->palette();
  red.setColor(QPalette::WindowText, colours_.error);
  errorLine_->setPalette(red);
  column->addWidget(errorLine_);
  list_ = new QListWidget(frame);
  list_->setObjectName(QStringLiteral("inline-name-suggestions"));
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setTextElideMode(Qt::ElideRight);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(list_);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(list_->row(item)); });
  popup_ = frame;
  refreshPopup();
}

void InlineNameEditor::refreshPopup() {
  if (!popup_) return;
  const bool showError = !done_ && error_.has_value() && !error_->isEmpty();
  const std::vector<QString> offered = !done_ && hasFocus() ? suggestions() : std::vector<QString>{};
  errorLine_->setVisible(showError);
  errorLine_->setText(showError ? *error_ : QString());
  list_->clear();
  for (std::size_t i = 0; i < offered.size(); ++i) {
    auto* item = new QListWidgetItem(offered[i], list_);
    if (highlighted_ == static_cast<int>(i)) {
      item->setBackground(colours_.highlight);
      item->setData(Qt::UserRole, true);
    }
  }
  list_->setVisible(!offered.empty());
  list_->doItemsLayout();  // shown now, not after the view's own layout timer
  // The error colour outlines the field while there are words.
  setStyleSheet(showError ? QStringLiteral("QLineEdit { border: 1px solid %1; }").arg(colours_.error.name())
                          : QString());
  if (!showError && offered.empty()) {
    popup_->hide();
    return;
  }
  const int width = std::clamp(this->width(), kPopupMinWidth, kPopupMaxWidth);
  // Before the list is first shown it cannot measure its rows itself.
  const int rowHeight = std::max(list_->sizeHintForRow(0), list_->fontMetrics().height() + 6);
  list_->setFixedHeight(offered.empty() ? 0 : rowHeight * static_cast<int>(offered.size()) + 2);
  popup_->setFixedWidth(width);
  popup_->layout()->activate();
  popup_->adjustSize();
  popup_->resize(width, std::min(popup_->sizeHint().height(), kPopupMaxHeight));
  popup_->move(mapTo(popup_->parentWidget(), QPoint(0, height())));
  popup_->show();
  popup_->raise();
}

bool InlineNameEditor::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress && onKey(static_cast<const QKeyEvent&>(*event))) return true;
  if (event->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

bool InlineNameEditor::onKey(const QKeyEvent& key) {
  const std::vector<QString> offered = suggestions();
  const int count = static_cast<int>(offered.size());
  const bool pointsIn = highlighted_ && *highlighted_ >= 0 && *highlighted_ < count;
  switch (key.key()) {
    case Qt::Key_Escape:
      cancel();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (pointsIn) {
        pick(*highlighted_);
      } else {
        commit(InlineCommit::enter);
      }
      return true;
    case Qt::Key_Tab:
      if (key.modifiers() & Qt::ShiftModifier) return false;
      if (pointsIn) setText(offered[static_cast<std::size_t>(*highlighted_)]);
      commit(InlineCommit::tab);
      return true;
    case Qt::Key_Down:
      if (count == 0) return false;
      highlighted_ = !highlighted_ ? 0 : (*highlighted_ + 1) % count;
      refreshPopup();
      return true;
    case Qt::Key_Up:
      if (count == 0) return false;
      highlighted_ = !highlighted_ || *highlighted_ <= 0 ? count - 1 : *highlighted_ - 1;
      refreshPopup();
      return true;
    default:
      return false;
  }
}

void InlineNameEditor::pick(int index) {
  const std::vector<QString> offered = suggestions();
  if (index < 0 || index >= static_cast<int>(offered.size())) return;
  const QString chosen = offered[static_cast<std::size_t>(index)];
  setText(chosen);
  setCursorPosition(static_cast<int>(chosen.size()));
  commit(InlineCommit::enter, chosen);
}

void InlineNameEditor::commit(InlineCommit how, std::optional<QString> given) {
  if (done_ || busy_ || !request_.onCommit) return;
  const QString typed = given.value_or(text());
  const QString field = kind_ == InlineNameKind::payee ? QStringLiteral("payee") : QStringLiteral("category");
  const ValidationResult checked =
      Validate::text(typed, field, kindLabel(kind_), TextRule{.required = false});
  if (const std::optional<ValidationError> first = checked.first()) {
    keepOpen(first->message());
    return;
  }
  busy_ = true;
  error_.reset();
  refreshPopup();
  QFuture<std::optional<QString>> answer = request_.onCommit(typed, how);
  whenFinished(this, answer, [this](const QFuture<std::optional<QString>>& ended) {
    busy_ = false;
    if (!holdsValue(ended) || !isVisible()) return;
    const std::optional<QString> words = ended.result();
    if (!words) {
      done_ = true;
      refreshPopup();
      return;
    }
    keepOpen(*words);
  });
}

void InlineNameEditor::keepOpen(const QString& words) {
  if (!isVisible()) return;
  if (!words.isEmpty()) error_ = words;
  setFocus(Qt::OtherFocusReason);
  refreshPopup();
}

void InlineNameEditor::cancel() {
  if (done_) return;
  done_ = true;
  refreshPopup();
  if (request_.onCancel) request_.onCancel();
}

void InlineNameEditor::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  refreshPopup();
}

void InlineNameEditor::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (!done_ && !busy_ && focusLeftWithinWindow(event->reason())) {
    if (request_.holdFocus && request_.holdFocus()) {
      QTimer::singleShot(0, this, [this] {
        if (isVisible() && !done_ && !hasFocus()) setFocus(Qt::OtherFocusReason);
      });
    } else {
      commit(InlineCommit::blur);
    }
  }
  refreshPopup();
}

namespace {

template <class Row>
InlineEditorBuilder nameEditorBuilder(StateContainer& container, const StreamProvider<std::vector<Row>>& provider,
                                      InlineNameKind kind, InlineEditorColours colours) {
  return [&container, &provider, kind, colours](InlineCellEditorRequest request, QWidget* parent) -> QWidget* {
    auto* editor = new InlineNameEditor(kind, {}, std::move(request), colours, parent);
    container.observe(editor, provider, [editor](const AsyncValue<std::vector<Row>>& rows) {
      std::vector<QString> names;
      if (rows.hasData()) {
        names.reserve(rows.value().size());
        for (const Row& row : rows.value()) names.push_back(row.name);
      }
      editor->setNames(std::move(names));
    });
    return editor;
  };
}

}  // namespace

InlineEditorBuilder payeeInlineEditorBuilder(StateContainer& container, InlineEditorColours colours) {
  return nameEditorBuilder(container, scopedPayeesProvider, InlineNameKind::payee, std::move(colours));
}

InlineEditorBuilder categoryInlineEditorBuilder(StateContainer& container, InlineEditorColours colours) {
  return nameEditorBuilder(container, scopedCategoriesProvider, InlineNameKind::category, std::move(colours));
}

}  // namespace pv
