// Machine-wide display preferences: small JSON files of one member each in
// the document support folder, read once at launch and written atomically in
// the background. A file that cannot be read reads as no stored value. Each
// choice has a controller seeded with the launch value; without a seed it
// starts automatic and takes the stored choice when it arrives, unless the
// user chose first. Its futures finish on the thread pool.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/preferences/atomic_write.h"
#include "app/state/future_value.h"
#include "app/state/state_container.h"

namespace pv {

// The folder of the preference files: documentSupportFolder().
extern const ComputedProvider<QString> preferenceFolderProvider;
// The pending writes of the process (processStateProvider's).
extern const ComputedProvider<std::shared_ptr<AtomicFileWriter>> atomicFileWriterProvider;

// One text member of a JSON object in a file of the folder.
class PreferenceFile {
 public:
  PreferenceFile(QString folder, QString fileName, QString member, std::shared_ptr<AtomicFileWriter> writer);

  [[nodiscard]] QString path() const;
  // None for a missing or empty file, content that is not a JSON object, a
  // missing or non-text member, or any failure.
  [[nodiscard]] QFuture<std::optional<QString>> load() const;
  // What load() gives, read now on the calling thread.
  [[nodiscard]] std::optional<QString> read() const;
  // `decode` of what load() gives, run in the read's own pool task so that
  // nothing continues the read; a throw from `decode` fails the result.
  template <class R, class Decode>
  [[nodiscard]] QFuture<R> loadAs(Decode decode) const {
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> result = promise->future();
    inBackground([file = *this, promise, decode = std::move(decode)] {
      try {
        promise->addResult(decode(file.read()));
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    return result;
  }
  // Writes {member: text}; never fails.
  [[nodiscard]] QFuture<void> save(const QString& text) const;

 private:
  static void inBackground(std::function<void()> task);

  QString folder_;
  QString fileName_;
  QString member_;
  std::shared_ptr<AtomicFileWriter> writer_;
};

// Reads and writes one choice by its stored code. Stateless.
template <class E>
class ChoiceFileStore {
 public:
  using Decode = std::optional<E> (*)(const QString&);
  using Code = QString (*)(E);
  ChoiceFileStore(PreferenceFile file, Decode decode, Code code)
      : file_(std::move(file)), decode_(decode), code_(code) {}

  // The stored choice; none when the file holds none or an unknown code.
  [[nodiscard]] QFuture<std::optional<E>> load() const {
    return file_.loadAs<std::optional<E>>(
        [store = *this](const std::optional<QString>& code) { return store.decoded(code); });
  }
  [[nodiscard]] std::optional<E> decoded(const std::optional<QString>& code) const {
    return code.has_value() ? decode_(*code) : std::optional<E>();
  }
  [[nodiscard]] QFuture<void> save(E choice) const { return file_.save(code_(choice)); }
  [[nodiscard]] const PreferenceFile& file() const noexcept { return file_; }

 private:
  PreferenceFile file_;
  Decode decode_;
  Code code_;
};

// The launch value: the stored choice, else `fallback`; never fails.
template <class E>
QFuture<E> loadLaunchChoice(const ChoiceFileStore<E>& store, E fallback) {
  return store.file().template loadAs<E>([store, fallback](const std::optional<QString>& code) {
    try {
      return store.decoded(code).value_or(fallback);
    } catch (...) {
      return fallback;
    }
  });
}

// A machine-wide choice. E has a value `automatic`.
template <class E, class Store = ChoiceFileStore<E>>
class ChoiceController final : public LoadOnceController<E, std::optional<E>> {
 public:
  using StoreProvider = ComputedProvider<std::shared_ptr<const Store>>;
  ChoiceController(const StoreProvider& store, std::optional<E> seed) : store_(store), seed_(seed) {}

  E build(Ref& ref) override {
    this->dropLoad();  // a load of an earlier build is dropped
    if (seed_.has_value()) return *seed_;
    this->load(ref.read(store_)->load());
    return E::automatic;
  }

  // The state changes at once; the write goes after the earlier ones and its
  // outcome is not reported.
  void set(E choice) {
    this->choose(choice);
    lastWrite_ = this->container().read(store_)->save(choice);
  }
  // The last write started by set(), for whoever must wait for it.
  [[nodiscard]] QFuture<void> lastWrite() const { return lastWrite_; }

 private:
  void loaded(const std::optional<E>& stored) override {
    if (stored.has_value()) this->setState(*stored);
  }

  const StoreProvider& store_;
  std::optional<E> seed_;
  QFuture<void> lastWrite_ = QtFuture::makeReadyFuture();
};

}  // namespace pv
