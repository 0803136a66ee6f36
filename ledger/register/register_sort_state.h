// The register's sort in the state graph: the one stored in the document,
// and the one in force, the user's choice once made. Both start afresh
// when another document opens. UI thread only; the read finishes on the
// document's worker and is watched.
#pragma once

#include <optional>

#include "app/state/async_value.h"
#include "app/state/controller.h"
#include "app/state/state_fwd.h"
#include "database/values/register/register_sort.h"

namespace pv {

template <class T>
class FutureProvider;
class AppDatabase;

// The stored "register.sort.v1"; a failed read gives date ascending.
extern const FutureProvider<RegisterSort> registerSavedSortProvider;

class RegisterSortController final : public Controller<RegisterSort> {
 public:
  // The user's choice when made, else the saved sort (date ascending while
  // it loads).
  RegisterSort build(Ref& ref) override;
  // Publishes `sort` and stores it without waiting for the write.
  void set(const RegisterSort& sort);

 private:
  AppDatabase* builtFor_ = nullptr;
  std::optional<RegisterSort> chosen_;
};

extern const ControllerProvider<RegisterSortController> registerSortProvider;

}  // namespace pv
