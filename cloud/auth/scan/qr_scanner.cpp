#include "cloud/auth/scan/qr_scanner.h"

#include <QFuture>
#include <QPointer>
#include <QtConcurrent>

#include "cloud/auth/scan/qr_reading.h"
#include "core/future_watch.h"

namespace pv {

std::optional<QString> firstScannedCode(const QStringList& codes) {
  if (codes.isEmpty() || codes.front().isEmpty()) return std::nullopt;
  return codes.front();
}

QrScanner::QrScanner(std::unique_ptr<FrameSource> source, std::function<void(const QStringList&)> onCodes,
                     std::function<void()> onStateChanged, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      onCodes_(std::move(onCodes)),
      onStateChanged_(std::move(onStateChanged)) {
  source_->setHandlers({[this](const QImage& frame) { frameArrived(frame); },
                        [this] {
                          if (onStateChanged_) onStateChanged_();
                        }});
}

QrScanner::~QrScanner() {
  source_->stop();
  source_->setHandlers({});
}

void QrScanner::frameArrived(const QImage& frame) {
  if (reading_) {
    pending_ = frame;
    return;
  }
  read(frame);
}

void QrScanner::read(const QImage& frame) {
  reading_ = true;
  whenFinished(this, QtConcurrent::run([frame] { return readCodes(frame); }),
               [this](const QFuture<QStringList>& done) { readDone(done); });
}

void QrScanner::readDone(const QFuture<QStringList>& done) {
  reading_ = false;
  const QStringList codes = holdsValue(done) ? done.result() : QStringList();
  const QPointer<QrScanner> alive(this);
  if (onCodes_) onCodes_(codes);
  if (alive.isNull() || !pending_) return;
  const QImage next = *std::exchange(pending_, std::nullopt);
  if (source_->isRunning()) read(next);
}

}  // namespace pv
