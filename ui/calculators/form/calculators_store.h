// The last inputs of the calculators, kept machine-wide in
// "calculators.json" in the application-support directory: one object whose
// members are the calculators' names, each an object of its inputs, written
// in member order. Reads and writes never fail: an unreadable file reads as
// no entries and a failed write changes nothing. Callable from any thread;
// the file work runs, and the futures finish, on the store's own threads.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>

#include <nlohmann/json.hpp>

class QThreadPool;

namespace pv {

class AtomicFileWriter;

class CalculatorsStore {
 public:
  CalculatorsStore(QString supportDirectory, std::shared_ptr<AtomicFileWriter> writer);
  // Waits for the writes still queued.
  ~CalculatorsStore();
  CalculatorsStore(const CalculatorsStore&) = delete;
  CalculatorsStore& operator=(const CalculatorsStore&) = delete;

  [[nodiscard]] QString filePath() const;

  // An object of the entries whose values are objects; empty for a missing,
  // unreadable or malformed file.
  [[nodiscard]] QFuture<nlohmann::ordered_json> load() const;
  // The whole map written over the file; finishes when written or failed.
  [[nodiscard]] QFuture<void> save(nlohmann::ordered_json all);
  // Reads the file again, puts `entry` under `name` (in the place of an
  // earlier entry of that name, the others left as read) and writes it
  // all; queued behind the writes before it, so none is lost to another.
  [[nodiscard]] QFuture<void> saveEntry(QString name, nlohmann::ordered_json entry);

 private:
  [[nodiscard]] nlohmann::ordered_json readNow() const;
  void writeNow(const nlohmann::ordered_json& all) const;

  QString folder_;
  std::shared_ptr<AtomicFileWriter> writer_;
  std::unique_ptr<QThreadPool> reads_;
  // One thread: the writes run in the order queued.
  std::unique_ptr<QThreadPool> writes_;
};

// What `load` keeps of a decoded text: each member whose value is an
// object; anything but an object gives an empty object.
[[nodiscard]] nlohmann::ordered_json calculatorEntriesOf(const QByteArray& text);

}  // namespace pv
