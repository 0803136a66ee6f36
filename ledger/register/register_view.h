// The register of one account as its screen shows it: every input of
// buildRegister gathered from the state graph, and the lines built from
// them. Re-worked whenever an input changes: a write that re-sends several
// inputs is worked once, after the deliveries it caused, and only the lines
// it touched are worked again. UI thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include "app/state/async_value.h"
#include "app/state/state_fwd.h"
#include "core/decimal.h"
#include "core/error.h"
#include "database/access/register/register_rows.h"
#include "database/tables/accounts_table.h"

namespace pv {

template <class T>
class FutureProvider;

struct RegisterView {
  Account account;
  RegisterData data;
  // The lists compare by identity: they stay the same objects while
  // nothing in them changed.
  friend bool operator==(const RegisterView& a, const RegisterView& b) {
    return a.account == b.account && a.data.rows == b.data.rows && a.data.bills == b.data.bills &&
           a.data.summary == b.data.summary;
  }
};

// The register asked for an account that is not among the accounts.
class RegisterAccountNotFound final : public Error {
 public:
  explicit RegisterAccountNotFound(qint64 accountId);
};

struct WindowOpeningBalanceKey {
  qint64 accountId = 0;
  QDate asOfDate{};
};

// The account's balance at the start of the day. Worked out again when the
// account's transactions or the split lines change.
extern const Family<WindowOpeningBalanceKey, FutureProvider<Decimal>> windowOpeningBalanceProvider;

// By account id: loading until every input has data, the first input's
// error when one failed, RegisterAccountNotFound for an unknown account.
extern const Family<qint64, ComputedProvider<AsyncValue<RegisterView>>> registerViewProvider;

}  // namespace pv
