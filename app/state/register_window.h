// Which transactions the register shows: all of them, or only those since a
// day. The register owns the choice; this build always shows them all.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

#include "app/state/state_fwd.h"

namespace pv {

struct RegisterWindow {
  std::optional<QDate> since;  // none: unbounded

  [[nodiscard]] bool isUnbounded() const noexcept { return !since.has_value(); }
  // "RegisterWindow.unbounded" or "RegisterWindow.since(yyyy-MM-dd)".
  [[nodiscard]] QString toString() const;
  friend bool operator==(const RegisterWindow&, const RegisterWindow&) = default;
};

extern const ComputedProvider<RegisterWindow> registerWindowPolicyProvider;

}  // namespace pv
