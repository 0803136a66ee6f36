#include "cloud/auth/scan/frame_source.h"

#include <QFuture>

namespace pv {

FrameSource::~FrameSource() = default;

void PictureFrameSource::start() {
  const bool wasInitialised = initialised_;
  initialised_ = true;
  running_ = true;
  if (!wasInitialised && handlers_.onStateChanged) handlers_.onStateChanged();
  if (running_ && !picture_.isNull() && handlers_.onFrame) handlers_.onFrame(picture_);
}

void PictureFrameSource::showPicture(const QImage& picture) {
  picture_ = picture;
  if (running_ && !picture_.isNull() && handlers_.onFrame) handlers_.onFrame(picture_);
}

QFuture<bool> isCameraAvailable(const FrameSourceFactory& factory) {
  bool live = false;
  if (factory) {
    if (const std::unique_ptr<FrameSource> source = factory()) live = source->isLiveCamera();
  }
  return QtFuture::makeReadyFuture(live);
}

}  // namespace pv
