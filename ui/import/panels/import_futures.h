// Future helpers the import screens share. Header only.
#pragma once

#include <QFuture>

#include <exception>
#include <functional>
#include <stdexcept>

#include "core/future_watch.h"

namespace pv {

// The value of a finished future; rethrows its failure, and one that gave
// no value counts as a failure too.
template <class T>
T resultOf(const QFuture<T>& done) {
  QFuture<T> finished(done);
  rethrowIfFailed(finished);
  if (finished.resultCount() == 0) throw std::runtime_error("the future gave no value");
  return finished.result();
}

// What `start` returns; what it throws, as a failed future.
template <class T>
QFuture<T> started(const std::function<QFuture<T>()>& start) {
  try {
    return start();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
}

}  // namespace pv
