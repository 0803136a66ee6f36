// A future that has already finished, for fakes whose writes succeed at once.
#pragma once

#include <QFuture>
#include <QPromise>

namespace pv::testsupport {

inline QFuture<void> finishedFuture() {
  QPromise<void> p;
  p.start();
  p.finish();
  return p.future();
}

}  // namespace pv::testsupport
