// Form fields that suggest names as the user types: a name field over a
// list of names where a new name may also be typed, and the optional bank
// field of the account form, which suggests the document's banks first and
// then banks of the built-in catalogue. UI thread only, apart from the pure
// suggestion rules.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace pv {

class CatalogSource;
class SuggestionField;
struct Bank;
struct BankCatalogEntry;

// All names in their order for a blank text, else those whose lower-cased
// form holds the trimmed, lower-cased text.
[[nodiscard]] QStringList nameSuggestions(const QStringList& names, const QString& text);

class NameAutocompleteField final : public QWidget {
 public:
  struct Parts {
    QString label;
    QString initialText{};
    QStringList names{};
    std::function<void(QLineEdit&)> onFieldReady{};  // the field whose text the form reads
    std::function<void(const QString&)> onSelected{};
    std::function<std::optional<QString>(const QString&)> validator{};  // the problem, or none
  };
  explicit NameAutocompleteField(Parts parts, QWidget* parent = nullptr);

  [[nodiscard]] SuggestionField& field() const noexcept { return *field_; }
  // Runs the validator over the text and shows its problem in place of the
  // helper line; true when there is none.
  bool validate();

 private:
  void suggest();

  Parts parts_;
  SuggestionField* field_;
  QLabel* helper_;
  QStringList shown_;
};

// A suggestion of the bank field: a document bank (with its row id) or a
// catalogue bank (without one).
struct BankPick {
  std::optional<qint64> bankId{};
  QString catalogId{};  // empty when none
  QString name{};
  QString country{};    // empty when not known

  friend bool operator==(const BankPick&, const BankPick&) = default;
};

// The document's banks whose trimmed, lower-cased name starts with the
// typed text's key, then those holding it elsewhere, each by key; then the
// catalogue results whose key no document bank has, in their order. At
// most 50.
[[nodiscard]] std::vector<BankPick> bankPickerOptions(const std::vector<Bank>& banks,
                                                      const std::vector<BankCatalogEntry>& catalogResults,
                                                      const QString& typed);

class BankPicker final : public QWidget {
 public:
  static constexpr int kCatalogLimit = 20;

  // `catalog` outlives the picker.
  BankPicker(CatalogSource& catalog, std::vector<Bank> banks, std::function<void(const std::optional<BankPick>&)> onPicked,
             const std::optional<QString>& initialText = std::nullopt, QWidget* parent = nullptr);
  ~BankPicker() override;

  [[nodiscard]] SuggestionField& field() const noexcept { return *field_; }
  [[nodiscard]] const std::vector<BankPick>& options() const noexcept { return options_; }

 private:
  void suggest();

  CatalogSource& catalog_;
  std::vector<Bank> banks_;
  std::function<void(const std::optional<BankPick>&)> onPicked_;
  SuggestionField* field_;
  std::vector<BankPick> options_;
};

}  // namespace pv
