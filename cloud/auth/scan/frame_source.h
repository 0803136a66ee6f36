// Where the scanner's frames come from. A live camera would be one source;
// this build has no camera stack, so the product's source is a picture the
// user picks or pastes, handed on as a frame while the source runs. UI
// thread only.
#pragma once

#include <QFuture>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>

#include "cloud/auth/scan/scan_result.h"

namespace pv {

class FrameSource {
 public:
  struct Handlers {
    std::function<void(const QImage&)> onFrame;
    // After a change of isInitialised or error.
    std::function<void()> onStateChanged;
  };

  virtual ~FrameSource();
  virtual void setHandlers(Handlers handlers) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  [[nodiscard]] virtual bool isInitialised() const = 0;
  [[nodiscard]] virtual bool isRunning() const = 0;
  [[nodiscard]] virtual std::optional<FrameSourceError> error() const = 0;
  // True only for a camera that films: callers offer typing otherwise.
  [[nodiscard]] virtual bool isLiveCamera() const = 0;
};

// Hands on the last picture given whenever it starts, and each new picture
// while it runs.
class PictureFrameSource final : public FrameSource {
 public:
  void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
  void start() override;
  void stop() override { running_ = false; }
  [[nodiscard]] bool isInitialised() const override { return initialised_; }
  [[nodiscard]] bool isRunning() const override { return running_; }
  [[nodiscard]] std::optional<FrameSourceError> error() const override { return std::nullopt; }
  [[nodiscard]] bool isLiveCamera() const override { return false; }

  void showPicture(const QImage& picture);

 private:
  Handlers handlers_;
  QImage picture_;
  bool initialised_ = false;
  bool running_ = false;
};

using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>()>;

// True when the sources made by `factory` are live cameras.
[[nodiscard]] QFuture<bool> isCameraAvailable(const FrameSourceFactory& factory);

}  // namespace pv
