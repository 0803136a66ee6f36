// The document's default quote-page site ("investments.defaultLinkSite"):
// the site a holding opens on when it names none of its own. "yahoo" at
// once and for a document without a stored choice; the stored id is taken
// as it is, known to the site table or not. UI thread only.
#pragma once

#include <QString>

#include <optional>

#include "app/preferences/document_setting_preference.h"
#include "app/state/state_fwd.h"

namespace pv {

inline constexpr const char* kDefaultLinkSiteSetting = "investments.defaultLinkSite";

class DefaultLinkSite final : public DocumentSettingPreference<QString> {
 public:
  DefaultLinkSite() : DocumentSettingPreference(kDefaultLinkSiteSetting) {}
  // The state becomes `siteId` now; the write is not awaited and a failed
  // one leaves the state as set.
  void set(const QString& siteId) { change(siteId); }

 private:
  [[nodiscard]] QString initial() const override;
  // An absent or empty stored value keeps the state.
  [[nodiscard]] std::optional<QString> read(const std::optional<QString>& stored) const override;
  [[nodiscard]] QString written(const QString& value) const override { return value; }
};

extern const ControllerProvider<DefaultLinkSite> defaultLinkSiteProvider;

}  // namespace pv
