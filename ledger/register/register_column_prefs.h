// Which of the register's ten user columns are shown, and whether the
// columns fit the window: the document setting "register.columns.v1". The
// controller starts empty for each document and takes the stored value
// when it arrives, unless the user changed the preferences first. Stores
// are not awaited; a failed one keeps the state as set. UI thread only.
#pragma once

#include <QString>

#include <array>
#include <utility>
#include <vector>
#include <optional>

#include "app/state/future_value.h"
#include "app/state/state_fwd.h"

namespace pv {

inline constexpr const char* kRegisterColumnsSetting = "register.columns.v1";

// In column-table order.
inline constexpr std::array<const char*, 10> kUserColumnFields = {
    "num", "date", "payee", "category", "s", "withdrawal", "deposit", "balance", "comment", "tags"};
[[nodiscard]] bool isUserColumnField(const QString& field);

struct RegisterColumnPrefs {
  // User fields only, in the order first set (the stored order); a field
  // absent follows its default.
  std::vector<std::pair<QString, bool>> shown{};
  bool fitColumnsToWindow = false;

  [[nodiscard]] bool hidden(const QString& field, bool hiddenByDefault) const;
  [[nodiscard]] std::optional<bool> shownEntry(const QString& field) const;
  // A field outside the ten gives the same preferences.
  [[nodiscard]] RegisterColumnPrefs withShown(const QString& field, bool show) const;
  [[nodiscard]] RegisterColumnPrefs withFitColumns(bool fit) const;
  // The shown entries as field-to-boolean members in the map's order, then
  // "fitColumnsToWindow":true only when on; compact.
  [[nodiscard]] QString toJson() const;
  // Empty, malformed or non-object text gives the empty preferences;
  // unknown members and non-boolean values are skipped.
  [[nodiscard]] static RegisterColumnPrefs fromJson(const std::optional<QString>& stored);
  friend bool operator==(const RegisterColumnPrefs&, const RegisterColumnPrefs&) = default;
};

class RegisterColumnPrefsController final
    : public LoadOnceController<RegisterColumnPrefs, std::optional<QString>> {
 public:
  RegisterColumnPrefs build(Ref& ref) override;
  void setShown(const QString& field, bool show);
  void setFitColumns(bool fit);
  void reset();

 private:
  void loaded(const std::optional<QString>& stored) override;
  void change(RegisterColumnPrefs next);
};

extern const ControllerProvider<RegisterColumnPrefsController> registerColumnPrefsProvider;

}  // namespace pv
