// The store the shared-expense screens work against: people, expenses and
// settle-ups read from memory, changes written through. Listeners hear of
// every successful change and of nothing else. UI thread only; its futures
// finish on the UI thread.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "split/model/settlement.h"
#include "split/model/split_expense.h"
#include "split/model/split_person.h"

namespace pv {

class SplitStore {
 public:
  using Listener = std::function<void()>;

  SplitStore() = default;
  virtual ~SplitStore();
  SplitStore(const SplitStore&) = delete;
  SplitStore& operator=(const SplitStore&) = delete;

  // The live people, by name compared case-insensitively.
  [[nodiscard]] virtual std::vector<SplitPerson> people() const = 0;
  // The live expenses, newest occurredAt first, undated ones last.
  [[nodiscard]] virtual std::vector<SplitExpense> expenses() const = 0;
  // The live settle-ups in the order they were recorded.
  [[nodiscard]] virtual std::vector<Settlement> settlements() const = 0;

  // Each fails with the write's error, memory as it was before the call.
  [[nodiscard]] virtual QFuture<void> saveExpense(const SplitExpense& expense) = 0;
  [[nodiscard]] virtual QFuture<SplitPerson> addPerson(const QString& name) = 0;
  [[nodiscard]] virtual QFuture<void> addSettlement(const Settlement& settlement) = 0;
  // Nothing happens for a uid the store does not hold.
  [[nodiscard]] virtual QFuture<void> deleteExpense(const QString& uid) = 0;

  // "You" for "me", else the name of the first live person with that uid,
  // else the id itself.
  [[nodiscard]] QString nameOf(const QString& memberId) const;

  std::uint64_t addListener(Listener listener);
  void removeListener(std::uint64_t id);

 protected:
  void notifyListeners();

 private:
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t lastListener_ = 0;
};

// The member key of the user of this device.
inline constexpr const char16_t* kSplitMe = u"me";

}  // namespace pv
