// What the register page's action units share: the refusal words and the
// reading of finished futures. Internal to ui/register/page.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

#include "app/state/async_value.h"
#include "core/future_watch.h"

namespace pv::register_actions {

inline const QString kSelectARow = QStringLiteral("Select a row first.");
inline const QString kSelectATransfer = QStringLiteral("Select a transfer row first.");

inline QFuture<void> done() { return QtFuture::makeReadyFuture(); }

// The value of a finished future, none when it was cancelled; a failure is
// thrown on, for the guard to word.
template <class T>
std::optional<T> valueOf(const QFuture<T>& ended) {
  if (const std::exception_ptr failure = failureOf(ended)) std::rethrow_exception(failure);
  if (!holdsValue(ended)) return std::nullopt;
  return ended.result();
}

// A copy: the value read from the graph is a temporary.
template <class T>
std::vector<T> listOf(const AsyncValue<std::vector<T>>& value) {
  return value.hasData() ? value.value() : std::vector<T>{};
}

}  // namespace pv::register_actions
