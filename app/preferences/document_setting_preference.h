// A small preference kept in a document setting, as a controller of the
// state graph: it answers with its initial value at once, reads the stored
// text in the background, and writes every change without waiting. A read
// is dropped when another document was opened since it began (the load
// generation moved on) or the user changed the value meanwhile (the changed
// flag): neither may overwrite the newer state. A failed read leaves the
// state as it is; a failed write is not reported and the state stays as
// changed. UI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_container.h"

class QObject;

namespace pv {

class AppDatabase;

namespace preference_detail {

// The untyped half: the open document, the generation and changed flag, and
// the read and write of the one setting.
class SettingSlot {
 public:
  explicit SettingSlot(QString key);
  ~SettingSlot();
  SettingSlot(const SettingSlot&) = delete;
  SettingSlot& operator=(const SettingSlot&) = delete;

  // Watches the open document through `ref` and reads the setting from it;
  // `loaded` takes the text (none when absent) if the read still counts.
  void startLoad(Ref& ref, std::function<void(const std::optional<QString>&)> loaded);
  // Marks the change (a read under way no longer counts) and writes `text`
  // to the open document without waiting.
  void write(const QString& text);
  // A read under way no longer counts.
  void stop() { ++generation_; }

 private:
  QString key_;
  AppDatabase* db_ = nullptr;
  std::uint64_t generation_ = 0;
  bool changed_ = false;
  // Owns the watches of the reads: they end with the preference.
  std::unique_ptr<QObject> anchor_;
};

}  // namespace preference_detail

template <class T>
class DocumentSettingPreference : public Controller<T> {
 public:
  T build(Ref& ref) final {
    slot_.startLoad(ref, [this](const std::optional<QString>& stored) {
      if (std::optional<T> value = read(stored)) this->setState(std::move(*value));
    });
    return initial();
  }

 protected:
  explicit DocumentSettingPreference(const char* key) : slot_(QString::fromLatin1(key)) {}
  // The value until the stored one is read, and for a document without one.
  [[nodiscard]] virtual T initial() const { return T{}; }
  // The stored text's value; none keeps the state as it is.
  [[nodiscard]] virtual std::optional<T> read(const std::optional<QString>& stored) const = 0;
  [[nodiscard]] virtual QString written(const T& value) const = 0;

  // The state becomes `next` now and is written without waiting.
  void change(T next) {
    const QString text = written(next);
    slot_.write(text);
    this->setState(std::move(next));
  }
  void stopped() override { slot_.stop(); }

 private:
  preference_detail::SettingSlot slot_;
};

}  // namespace pv
