// This installation's machine identifier: 16 lower-case hexadecimal digits
// in ".pv_machine_id" directly in the application-support directory, made
// from 8 secure random bytes when the file is missing or empty. The first
// request decides the answer for the life of the object (one per process,
// owned by the state graph); later requests never touch the file.
// Thread-safe; get() blocks on the file, so call it off the UI thread.
#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace pv {

class AtomicFileWriter;

class MachineIdentifier {
 public:
  MachineIdentifier(QString applicationSupportDirectory, std::shared_ptr<AtomicFileWriter> writer);

  // The identifier; none when the file could not be read, or a new one could
  // not be written (an identifier nobody can read again would make this
  // computer look like another one).
  [[nodiscard]] std::optional<QString> get();

  [[nodiscard]] QString filePath() const;

 private:
  [[nodiscard]] std::optional<QString> readOrMake() const;

  QString directory_;
  std::shared_ptr<AtomicFileWriter> writer_;
  std::mutex mutex_;
  bool decided_ = false;
  std::optional<QString> identifier_;
};

}  // namespace pv
