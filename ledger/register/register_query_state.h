// The search text and filters of each account's register. A query stays
// while its document is open, whether or not a screen shows it, and every
// account starts afresh with the empty query when another document opens.
#pragma once

#include <QtGlobal>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"
#include "database/values/register/register_query.h"

namespace pv {

class RegisterQueryController final : public Controller<RegisterQuery> {
 public:
  RegisterQuery build(Ref& ref) override;
  // Writers replace the whole query.
  void set(RegisterQuery query);
};

// By account id.
extern const Family<qint64, ControllerProvider<RegisterQueryController>> registerQueryProvider;

}  // namespace pv
