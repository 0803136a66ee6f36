// The register's words from a message catalogue.
#pragma once

#include "database/access/register/register_rows.h"

namespace pv {

class AppLocalizations;

class CatalogueRegisterTexts final : public RegisterTexts {
 public:
  // `catalogue` outlives this.
  explicit CatalogueRegisterTexts(const AppLocalizations& catalogue) : catalogue_(catalogue) {}
  [[nodiscard]] QString transferFrom(const QString& account) const override;
  [[nodiscard]] QString transferTo(const QString& account) const override;
  [[nodiscard]] QString splitLineTransfer(const QString& account) const override;

 private:
  const AppLocalizations& catalogue_;
};

}  // namespace pv
