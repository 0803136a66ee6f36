#include "ui/foundation/inputs/name_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

#include "database/migration/bank_catalog.h"
#include "database/tables/banks_table.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "app/state/catalog_source.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

constexpr qsizetype kMostBankOptions = 50;

QString keyOf(const QString& name) { return name.trimmed().toLower(); }

QLabel* mutedLine(const QString& text, QWidget* parent) {
  auto* line = plainLabel(text, parent);
  line->setForegroundRole(QPalette::PlaceholderText);
  return line;
}

}  // namespace

QStringList nameSuggestions(const QStringList& names, const QString& text) {
  const QString query = text.trimmed().toLower();
  if (query.isEmpty()) return names;
  QStringList found;
  for (const QString& name : names) {
    if (name.toLower().contains(query)) found.append(name);
  }
  return found;
}

NameAutocompleteField::NameAutocompleteField(Parts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), field_(new SuggestionField(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(literalBuddyLabel(parts_.label, field_, this));
  field_->setObjectName(QStringLiteral("name-field"));
  field_->setAccessibleName(parts_.label);
  field_->setText(parts_.initialText);
  layout->addWidget(field_);
  helper_ = mutedLine(QStringLiteral("Type to search or add a new one"), this);
  helper_->setObjectName(QStringLiteral("name-helper"));
  layout->addWidget(helper_);
  connect(field_, &QLineEdit::textEdited, this, [this] { suggest(); });
  field_->setOnPicked([this](int index) {
    if (parts_.onSelected) parts_.onSelected(shown_.at(index));
  });
  suggest();
  if (parts_.onFieldReady) parts_.onFieldReady(*field_);
}

void NameAutocompleteField::suggest() {
  shown_ = nameSuggestions(parts_.names, field_->text());
  std::vector<Suggestion> list;
  for (const QString& name : shown_) list.push_back({name});
  field_->setSuggestions(list);
}

bool NameAutocompleteField::validate() {
  const std::optional<QString> problem = parts_.validator ? parts_.validator(field_->text()) : std::nullopt;
  // The theme's error colour is its BrightText role.
  helper_->setText(problem.value_or(QStringLiteral("Type to search or add a new one")));
  helper_->setForegroundRole(problem.has_value() ? QPalette::BrightText : QPalette::PlaceholderText);
  return !problem.has_value();
}

std::vector<BankPick> bankPickerOptions(const std::vector<Bank>& banks,
                                        const std::vector<BankCatalogEntry>& catalogResults, const QString& typed) {
  const QString query = keyOf(typed);
  std::vector<std::pair<QString, const Bank*>> starting;
  std::vector<std::pair<QString, const Bank*>> containing;
  QSet<QString> documentKeys;
  for (const Bank& bank : banks) {
    const QString key = keyOf(bank.name);
    documentKeys.insert(key);
    if (key.startsWith(query)) {
      starting.emplace_back(key, &bank);
    } else if (key.contains(query)) {
      containing.emplace_back(key, &bank);
    }
  }
  // Plain code-unit order of the keys; equal keys keep the document's order.
  const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(starting.begin(), starting.end(), byKey);
  std::stable_sort(containing.begin(), containing.end(), byKey);

  std::vector<BankPick> options;
  for (const auto* group : {&starting, &containing}) {
    for (const auto& [key, bank] : *group) {
      options.push_back({bank->id, bank->catalogId.value_or(QString()), bank->name, bank->country});
    }
  }
  for (const BankCatalogEntry& entry : catalogResults) {
    if (!documentKeys.contains(keyOf(entry.name))) options.push_back({std::nullopt, entry.id, entry.name, entry.country});
  }
  if (std::ssize(options) > kMostBankOptions) options.resize(kMostBankOptions);
  return options;
}

BankPicker::BankPicker(CatalogSource& catalog, std::vector<Bank> banks,
                       std::function<void(const std::optional<BankPick>&)> onPicked,
                       const std::optional<QString>& initialText, QWidget* parent)
    : QWidget(parent),
      catalog_(catalog),
      banks_(std::move(banks)),
      onPicked_(std::move(onPicked)),
      field_(new SuggestionField(this)) {
  const QString label = QStringLiteral("Bank (optional)");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(literalBuddyLabel(label, field_, this));
  field_->setObjectName(QStringLiteral("bank-field"));
  field_->setAccessibleName(label);
  field_->addAction(symbolIcon(Symbol::bank, palette().color(QPalette::Text)), QLineEdit::LeadingPosition);
  field_->setText(initialText.value_or(QString()));
  layout->addWidget(field_);
  layout->addWidget(mutedLine(QStringLiteral("Type to search"), this));
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString name = text.trimmed();
    if (onPicked_) onPicked_(name.isEmpty() ? std::nullopt : std::optional<BankPick>(BankPick{.name = name}));
    suggest();
  });
  field_->setOnPicked([this](int index) {
    if (onPicked_) onPicked_(options_.at(static_cast<std::size_t>(index)));
  });
  suggest();
}

BankPicker::~BankPicker() = default;

void BankPicker::suggest() {
  const QString typed = field_->text();
  std::vector<BankCatalogEntry> found;
  try {
    found = catalog_.searchBanks(typed, kCatalogLimit);
  } catch (const std::exception&) {
    // An unreadable catalogue offers no catalogue banks; the document's stay.
  }
  options_ = bankPickerOptions(banks_, found, typed);
  std::vector<Suggestion> list;
  for (const BankPick& option : options_) list.push_back({option.name});
  field_->setSuggestions(list);
}

}  // namespace pv
