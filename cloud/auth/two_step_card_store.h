// Who chose "Not now" on the two-step card on this computer: one flag per
// uid in the user's preferences, never cleared. A store that cannot be read
// counts as "not dismissed"; one that cannot be written is ignored. UI
// thread only.
#pragma once

#include <QString>

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

// The preference of a uid is this followed by the uid.
inline constexpr const char* kTwoStepBankCardDismissedPreference = "loftdesk.two_step_bank_card_dismissed.";

class TwoStepCardStore {
 public:
  virtual ~TwoStepCardStore();
  [[nodiscard]] virtual bool wasDismissed(const QString& uid) const = 0;
  virtual void markDismissed(const QString& uid) = 0;
};

// QSettings; an INI file at `path` when one is given.
class SharedPreferencesTwoStepCardStore final : public TwoStepCardStore {
 public:
  explicit SharedPreferencesTwoStepCardStore(QString path = {}) : path_(std::move(path)) {}
  [[nodiscard]] bool wasDismissed(const QString& uid) const override;
  void markDismissed(const QString& uid) override;

 private:
  QString path_;
};

extern const ComputedProvider<std::shared_ptr<TwoStepCardStore>> twoStepCardStoreProvider;

}  // namespace pv
