// The one control that chooses a currency by its code: the world currency
// table in its order, then the document's other currencies, in an editable
// drop-down that filters as the user types. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>
#include <vector>

class QComboBox;

namespace pv {

struct Currency;

struct CurrencyPickerEntry {
  QString code;
  QString label;
  friend bool operator==(const CurrencyPickerEntry&, const CurrencyPickerEntry&) = default;
};

struct CurrencyPickerInputs {
  QString selectedCode{};  // empty: the empty entry, when there is one
  std::function<void(const QString&)> onChanged{};
  std::vector<Currency> documentCurrencies{};
  std::optional<QString> label{};       // none: "Currency"
  std::optional<QString> emptyLabel{};  // none: no empty entry
  std::optional<QString> note{};
};

class CurrencyPickerField final : public QWidget {
 public:
  static constexpr int kMenuHeight = 320;

  // The world currencies, then each document code not yet listed (the first
  // occurrence wins); the empty entry left out.
  [[nodiscard]] static std::vector<CurrencyPickerEntry> entriesFor(std::span<const Currency> documentCurrencies);

  explicit CurrencyPickerField(CurrencyPickerInputs inputs, QWidget* parent = nullptr);
  ~CurrencyPickerField() override;

  [[nodiscard]] QComboBox& box() const noexcept { return *box_; }
  [[nodiscard]] const std::vector<CurrencyPickerEntry>& entries() const noexcept { return entries_; }

 private:
  CurrencyPickerInputs inputs_;
  std::vector<CurrencyPickerEntry> entries_;
  QComboBox* box_;
};

}  // namespace pv
