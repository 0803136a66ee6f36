// How the register asks for the full transaction dialog: a new transaction
// on an account, or one to edit. Until the dialog is there, the opener only
// records the requests. UI thread only.
#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

#include "app/state/state_container.h"

namespace pv {

struct RegisterDialogRequest {
  qint64 accountId = 0;
  std::optional<qint64> transactionId{};  // none for a new transaction
  friend bool operator==(const RegisterDialogRequest&, const RegisterDialogRequest&) = default;
};

// The state is the requests made so far.
class RegisterDialogOpener : public Controller<std::vector<RegisterDialogRequest>> {
 public:
  std::vector<RegisterDialogRequest> build(Ref&) override { return {}; }
  virtual void open(const RegisterDialogRequest& request);
};

extern const ControllerProvider<RegisterDialogOpener> registerDialogOpenerProvider;

}  // namespace pv
