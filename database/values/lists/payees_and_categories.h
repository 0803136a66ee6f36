// A payee's details as one value, written by updatePayeeDetails
// (database/access/lists/payees_and_categories.h).
#pragma once

#include <QString>

namespace pv {

// The payee details dialog's fields, in its order.
struct PayeeDetails {
  QString street{};
  QString city{};
  QString state{};
  QString zip{};
  QString country{};
  QString homePhone{};
  QString workPhone{};
  QString mobilePhone{};
  QString email{};
  QString website{};
  QString notes{};
};

}  // namespace pv
