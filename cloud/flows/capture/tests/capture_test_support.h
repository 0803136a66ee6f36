// What the capture tests share: a crash reporter that keeps the contexts
// it heard, a value replaced by a constant or a ready future, and a
// keychain in memory.
#pragma once

#include <QString>

#include <exception>
#include <map>
#include <optional>
#include <vector>

#include "app/state/state_container.h"
#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/testing/context_reporter.h"

namespace pv::testsupport {

template <class T>
Override constantValue(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

template <class T>
Override readyValue(const FutureProvider<T>& provider, T value) {
  return Override::of(provider, FutureProvider<T>(provider.name(), [value](Ref&) {
                        return std::optional(QtFuture::makeReadyFuture(value));
                      }));
}

class MemoryKeychainStore final : public SecureKeyValueStore {
 public:
  QFuture<std::optional<QString>> read(const QString& key) const override {
    const auto found = values.find(key);
    return QtFuture::makeReadyFuture(found == values.end() ? std::optional<QString>() : std::optional(found->second));
  }
  QFuture<void> write(const QString& key, const QString& value) const override {
    values[key] = value;
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> remove(const QString& key) const override {
    values.erase(key);
    return QtFuture::makeReadyFuture();
  }
  mutable std::map<QString, QString> values;
};

}  // namespace pv::testsupport
