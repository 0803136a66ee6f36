// The market-data key fields: one masked field per key with its free plan's
// allowance and the link to the service's sign-up page. The fields are
// filled from the stored keys once, at the first sight of any; from then on
// every edit goes to ApiKeysController at once, and a key the keychain
// refused says so under its field. Keys never leave the fields but to the
// controller. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

#include "app/platform/launch_url.h"
#include "app/state/state_fwd.h"
#include "market/api_keys.h"

class QLabel;

namespace pv {

class PasswordField;

// The sign-up page of a key's service (the two Alpaca fields share one).
[[nodiscard]] QString apiKeySignUpAddress(ApiKeyField field);
// "Finnhub API key", ...
[[nodiscard]] QString apiKeyLabel(ApiKeyField field);

class ApiKeysSection final : public QWidget {
 public:
  // `opener` opens the sign-up pages (launchUrl's).
  explicit ApiKeysSection(StateContainer& container, QString opener = QString::fromLatin1(kSystemOpener),
                          QWidget* parent = nullptr);
  ~ApiKeysSection() override;

  [[nodiscard]] PasswordField& field(ApiKeyField key) const;
  [[nodiscard]] QLabel& errorLine(ApiKeyField key) const;

 private:
  void seed(const ApiKeys& keys);
  void edited(ApiKeyField key, const QString& text);

  StateContainer& container_;
  QString opener_;
  std::array<PasswordField*, kApiKeyFields.size()> fields_{};
  std::array<QLabel*, kApiKeyFields.size()> errors_{};
  std::array<std::uint64_t, kApiKeyFields.size()> edits_{};  // the latest edit of each field
  bool seeded_ = false;
};

}  // namespace pv
