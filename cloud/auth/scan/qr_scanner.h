// Reads the codes in a frame source's frames off the UI thread: one frame
// at a time, and of the frames that arrive meanwhile only the latest. Each
// batch found (empty ones too) and every state change of the source are
// handed on on the UI thread; nothing arrives once the scanner has gone.
#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "cloud/auth/scan/frame_source.h"

namespace pv {

// The code a batch gives: its first code when that is not empty; later
// codes of the batch are not looked at.
[[nodiscard]] std::optional<QString> firstScannedCode(const QStringList& codes);

class QrScanner final : public QObject {
 public:
  QrScanner(std::unique_ptr<FrameSource> source, std::function<void(const QStringList&)> onCodes,
            std::function<void()> onStateChanged, QObject* parent = nullptr);
  ~QrScanner() override;

  [[nodiscard]] FrameSource& source() noexcept { return *source_; }
  void start() { source_->start(); }
  void stop() { source_->stop(); }

 private:
  void frameArrived(const QImage& frame);
  void read(const QImage& frame);
  void readDone(const QFuture<QStringList>& done);

  std::unique_ptr<FrameSource> source_;
  std::function<void(const QStringList&)> onCodes_;
  std::function<void()> onStateChanged_;
  bool reading_ = false;
  std::optional<QImage> pending_;
};

}  // namespace pv
