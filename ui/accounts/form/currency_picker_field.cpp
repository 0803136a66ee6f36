#include "ui/accounts/form/currency_picker_field.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <set>
#include <utility>

#include "core/world_currencies.h"
#include "database/tables/currencies_table.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

std::vector<CurrencyPickerEntry> CurrencyPickerField::entriesFor(std::span<const Currency> documentCurrencies) {
  std::vector<CurrencyPickerEntry> entries;
  std::set<QString> listed;
  for (const WorldCurrency& world : worldCurrencies()) {
    entries.push_back({world.code, world.code + QStringLiteral(" \u2014 ") + world.name});
    listed.insert(world.code);
  }
  for (const Currency& currency : documentCurrencies) {
    if (!listed.insert(currency.code).second) continue;
    const QString name = currency.name.trimmed();
    entries.push_back(
        {currency.code, name.isEmpty() ? currency.code : currency.code + QStringLiteral(" \u2014 ") + currency.name});
  }
  return entries;
}

CurrencyPickerField::CurrencyPickerField(CurrencyPickerInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), box_(new QComboBox(this)) {
  setObjectName(QStringLiteral("currency-picker-") + inputs_.selectedCode);
  if (inputs_.emptyLabel.has_value()) entries_.push_back({QString(), *inputs_.emptyLabel});
  for (CurrencyPickerEntry& entry : entriesFor(inputs_.documentCurrencies)) entries_.push_back(std::move(entry));

  const QString label = inputs_.label.value_or(QStringLiteral("Currency"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* caption = plainLabel(label, this);
  caption->setObjectName(QStringLiteral("currency-picker-label"));
  column->addWidget(caption);
  box_->setObjectName(QStringLiteral("currency-picker-box"));
  box_->setAccessibleName(label);
  box_->setEditable(true);
  box_->setInsertPolicy(QComboBox::NoInsert);
  box_->setMaxVisibleItems(kMenuHeight / 24);
  int chosen = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    box_->addItem(entries_[i].label, entries_[i].code);
    if (entries_[i].code == inputs_.selectedCode) chosen = static_cast<int>(i);
  }
  box_->setCurrentIndex(chosen);
  if (chosen < 0) box_->setEditText(QString());
  auto* completer = new QCompleter(box_->model(), box_);
  completer->setFilterMode(Qt::MatchContains);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  completer->popup()->setMaximumHeight(kMenuHeight);
  box_->setCompleter(completer);
  column->addWidget(box_);
  if (inputs_.note.has_value()) {
    auto* note = plainLabel(*inputs_.note, this);
    note->setObjectName(QStringLiteral("currency-picker-note"));
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note);
  }
  // Built without calling back; only a choice in the list does. The
  // signal is connected after the entry was set.
  QObject::connect(box_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    if (inputs_.onChanged) inputs_.onChanged(entries_[static_cast<std::size_t>(index)].code);
  });
}

CurrencyPickerField::~CurrencyPickerField() = default;

}  // namespace pv
