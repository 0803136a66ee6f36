// Records every line that Qt's logging gives, with every category switched
// on, while it lives; the previous handler and rules come back afterwards.
// For tests that show what reaches a log. Safe from any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace pv::testing {

class RecordingMessageHandler {
 public:
  RecordingMessageHandler();
  ~RecordingMessageHandler();
  RecordingMessageHandler(const RecordingMessageHandler&) = delete;
  RecordingMessageHandler& operator=(const RecordingMessageHandler&) = delete;

  [[nodiscard]] QStringList lines() const;
};

}  // namespace pv::testing
