// Reading a code from a frame source: the view (prompt, the source's
// picture and its error panel) that hands on the first non-empty code or
// one camera problem, the page around it, and the step that opens the page
// and gives one ScanResult. Without a camera stack here the product's
// source is a picture the user opens or pastes, so the view offers both.
// The scanned text is handed on once and kept nowhere. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "cloud/auth/scan/frame_source.h"
#include "cloud/auth/scan/scan_result.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace pv {

class AppLifecycle;
class QrScanner;

// The sources the scan view reads: pictures unless overridden.
extern const ComputedProvider<FrameSourceFactory> frameSourceFactoryProvider;

struct QrScanViewOptions {
  QString prompt;
  std::function<void(const QString&)> onScanned;
  std::function<void(const std::optional<ScanResult>&)> onProblem;
  QString closeLabel;
  std::function<void()> onClose{};
};

class QrScanView final : public QWidget {
 public:
  QrScanView(std::unique_ptr<FrameSource> source, std::shared_ptr<AppLifecycle> lifecycle, QrScanViewOptions options,
             QWidget* parent = nullptr);
  ~QrScanView() override;

  [[nodiscard]] bool taken() const noexcept { return taken_; }
  [[nodiscard]] FrameSource& source();
  // A picture, as the user opening or pasting one gives it.
  void takePicture(const QImage& picture);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void codesFound(const QStringList& codes);
  void stateChanged();
  void lifecycleChanged(int state);
  void openPicture();
  void pastePicture();

  QrScanViewOptions options_;
  std::shared_ptr<AppLifecycle> lifecycle_;
  std::uint64_t lifecycleObserver_ = 0;
  QrScanner* scanner_;
  bool taken_ = false;
  bool reported_ = false;
  QStackedWidget* preview_;
  QLabel* picture_;
  QLabel* errorText_;
};

class QrScanPage final : public QDialog {
 public:
  QrScanPage(StateContainer& container, const QString& warning, QWidget* parent = nullptr);
  [[nodiscard]] const std::optional<ScanResult>& result() const noexcept { return result_; }
  // The camera problem the view handed on, if any.
  [[nodiscard]] const std::optional<ScanResult>& problem() const noexcept { return problem_; }
  [[nodiscard]] QrScanView* view() const noexcept { return view_; }
  // Escape and the window's close run the page's close.
  void reject() override;

 private:
  void closeWith(ScanResult result);
  void closePage();

  std::optional<ScanResult> problem_;
  std::optional<ScanResult> result_;
  QrScanView* view_;
};

// Opens the scan page over `over`'s window; its result, or ScanCancelled
// when it closes without one.
[[nodiscard]] QFuture<ScanResult> scanQrCode(QWidget* over, StateContainer& container, const QString& warning);

}  // namespace pv
