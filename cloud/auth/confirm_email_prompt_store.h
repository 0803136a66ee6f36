// Whom the sign-in dialog has asked to confirm their e-mail on this
// computer: one flag per uid in the user's preferences, never cleared. A
// store that cannot be read counts as "not asked"; one that cannot be
// written is ignored, so the same user may be asked again. UI thread only.
#pragma once

#include <QString>

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

// The preference of a uid is this followed by the uid.
inline constexpr const char* kConfirmEmailPromptedPreference = "loftdesk.confirm_email_prompted.";

class ConfirmEmailPromptStore {
 public:
  virtual ~ConfirmEmailPromptStore();
  [[nodiscard]] virtual bool wasPrompted(const QString& uid) const = 0;
  virtual void markPrompted(const QString& uid) = 0;
};

// QSettings; an INI file at `path` when one is given.
class SharedPreferencesConfirmEmailPromptStore final : public ConfirmEmailPromptStore {
 public:
  explicit SharedPreferencesConfirmEmailPromptStore(QString path = {}) : path_(std::move(path)) {}
  [[nodiscard]] bool wasPrompted(const QString& uid) const override;
  void markPrompted(const QString& uid) override;

 private:
  QString path_;
};

extern const ComputedProvider<std::shared_ptr<ConfirmEmailPromptStore>> confirmEmailPromptStoreProvider;

}  // namespace pv
