// What the update cycle keeps between runs, in two small JSON files of the
// application-support directory, and the cycle's small helpers: the delay to
// the next check, the process-wide cycle gate, the free-space probe and the
// ready-tree check. Both files are outside input: a bad one is logged and
// read as empty. UI thread, except the pure functions.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/error.h"

namespace pv {

class AtomicFileWriter;
class UpdateFeedSelection;

inline constexpr const char* kUpdateCheckStateFile = "update_check_state.json";
inline constexpr const char* kUpdateInstallStateFile = "update_install_state.json";
inline constexpr const char* kStagedUpdateRecordFile = "update_staged_record.json";

// A state file whose shape is not the expected one.
class UpdateStateFormatError : public Error {
 public:
  using Error::Error;
};

// An operation this platform does not offer.
class UnsupportedOperationError : public Error {
 public:
  using Error::Error;
};

struct UpdateCheckState {
  std::optional<QString> etag{};
  std::optional<QDateTime> lastVerifiedManifestPubDate{};
  qint64 consecutiveSignatureFailures = 0;
  std::optional<QDateTime> lastCheckedAt{};
  friend bool operator==(const UpdateCheckState&, const UpdateCheckState&) = default;
};

struct UpdateInstallState {
  std::optional<qint64> persistedInstalledSequence{};
  std::map<qint64, qint64> failedInstallAttempts{};  // by update sequence number
  friend bool operator==(const UpdateInstallState&, const UpdateInstallState&) = default;
};

// Throw UpdateStateFormatError for anything but the file's shape. A date
// text that does not parse counts as absent.
[[nodiscard]] UpdateCheckState readUpdateCheckState(const QByteArray& json);
[[nodiscard]] UpdateInstallState readUpdateInstallState(const QByteArray& json);
// The four keys in the file's order, absent values as null.
[[nodiscard]] QByteArray updateCheckStateJson(const UpdateCheckState& state);
// ISO 8601 with milliseconds; a UTC time ends in "Z", a local one has no
// zone. Read back leniently; none for text that is not a date-time.
[[nodiscard]] QString updateStateDateText(const QDateTime& time);
[[nodiscard]] std::optional<QDateTime> updateStateDateOf(const QString& text);

class UpdateCheckStateStore {
 public:
  virtual ~UpdateCheckStateStore() = default;
  [[nodiscard]] virtual const UpdateCheckState& state() const = 0;
  // Stores the time and schedules a write after the ones before it.
  virtual void setLastCheckedAt(const QDateTime& time) = 0;
  // The last scheduled write; finished when none is pending.
  [[nodiscard]] virtual QFuture<void> pendingWrite() const = 0;
};

class FileUpdateCheckStateStore final : public UpdateCheckStateStore {
 public:
  // Never fails: a missing file is an empty state, a bad one is logged and
  // gives an empty state.
  [[nodiscard]] static std::shared_ptr<FileUpdateCheckStateStore> load(const QString& supportDirectory,
                                                                     std::shared_ptr<AtomicFileWriter> writer);
  [[nodiscard]] const UpdateCheckState& state() const override { return state_; }
  void setLastCheckedAt(const QDateTime& time) override;
  [[nodiscard]] QFuture<void> pendingWrite() const override { return pendingWrite_; }
  [[nodiscard]] const QString& file() const noexcept { return file_; }

  FileUpdateCheckStateStore(QString file, UpdateCheckState state, std::shared_ptr<AtomicFileWriter> writer);

 private:
  QString file_;
  UpdateCheckState state_;
  std::shared_ptr<AtomicFileWriter> writer_;
  QFuture<void> pendingWrite_;
};

// Read only here.
class FileUpdateStateStore final {
 public:
  [[nodiscard]] static std::shared_ptr<FileUpdateStateStore> load(const QString& supportDirectory);
  [[nodiscard]] const UpdateInstallState& state() const noexcept { return state_; }
  explicit FileUpdateStateStore(UpdateInstallState state) : state_(std::move(state)) {}

 private:
  UpdateInstallState state_;
};

// 24 h plus a jitter of (u × 0.2 − 0.1) × 24 h, rounded to the microsecond;
// `u` in [0, 1).
[[nodiscard]] std::chrono::microseconds nextCheckDelay(double u);
// nextCheckDelay of a fresh uniform number.
[[nodiscard]] std::chrono::microseconds nextCheckDelay();

// The cycle in progress across the process.
class UpdateCycleGate {
 public:
  struct CancelToken {};
  struct Begun {
    std::function<void()> release;  // a second call does nothing
    CancelToken token;
  };
  [[nodiscard]] static UpdateCycleGate& instance();
  [[nodiscard]] Begun begin();
  // Finishes when the cycle in progress ends; none when there is none.
  [[nodiscard]] std::optional<QFuture<void>> currentCycle() const;

 private:
  struct Signal;
  std::shared_ptr<Signal> current_;
};

// The update feed's platform key; this platform has none, so it always
// throws UnsupportedOperationError.
[[nodiscard]] QString currentUpdatePlatformKey();
[[nodiscard]] QString updateManifestUrl(const UpdateFeedSelection& selection);
[[nodiscard]] QString updateSignatureUrl(const UpdateFeedSelection& selection);

// 2^62 bytes: the free space assumed when it cannot be measured.
inline constexpr qint64 kAssumedFreeSpaceBytes = qint64{1} << 62;
// The free bytes from the output of `df -k PATH` that exited with 0: the
// fourth field of the last line, in 1024-byte blocks; kAssumedFreeSpaceBytes
// when there is no such number.
[[nodiscard]] qint64 availableBytesFromDf(const QByteArray& output);
// Runs `df -k path` (no shell); never fails. Needs the caller's event loop.
[[nodiscard]] QFuture<qint64> probeAvailableDiskSpaceBytes(const QString& path);

// Whether an application tree in `directory` has its executable, the
// engine's framework and App.framework, checked in that order.
[[nodiscard]] bool readyTreeCanLaunch(const QString& directory);

}  // namespace pv
