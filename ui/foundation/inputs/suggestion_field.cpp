#include "ui/foundation/inputs/suggestion_field.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStandardItemModel>

namespace pv {

SuggestionField::SuggestionField(QWidget* parent)
    : QLineEdit(parent), completer_(new QCompleter(this)), model_(new QStandardItemModel(this)) {
  completer_->setModel(model_);
  // The owner filters; the list shows every entry it is given.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setMaxVisibleItems(8);
  setCompleter(completer_);
  connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
          [this](const QModelIndex& index) { pick(index.row()); });
}

void SuggestionField::setSuggestions(const std::vector<Suggestion>& suggestions) {
  suggestions_ = suggestions;
  model_->clear();
  for (const Suggestion& s : suggestions_) {
    auto* item = new QStandardItem(s.text);
    item->setData(s.key, Qt::UserRole);
    item->setEditable(false);
    model_->appendRow(item);
  }
  if (hasFocus() && !suggestions_.empty()) {
    completer_->complete();
  } else if (suggestions_.empty()) {
    completer_->popup()->hide();
  }
}

void SuggestionField::pick(int index) {
  if (index < 0 || index >= static_cast<int>(suggestions_.size())) return;
  const Suggestion picked = suggestions_[static_cast<std::size_t>(index)];
  if (text() != picked.text) setText(picked.text);
  completer_->popup()->hide();
  if (onPicked_) onPicked_(index);
}

void SuggestionField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!suggestions_.empty()) completer_->complete();
}

}  // namespace pv
