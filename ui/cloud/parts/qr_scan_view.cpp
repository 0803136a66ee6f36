#include "ui/cloud/parts/qr_scan_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/state/app_lifecycle.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "cloud/auth/scan/qr_scanner.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/app_icon.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/dialog_placement.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

enum PreviewPage { cameraPage, errorPage };

}  // namespace

const ComputedProvider<FrameSourceFactory> frameSourceFactoryProvider(
    u"frameSourceFactoryProvider"_s,
    [](Ref&) -> FrameSourceFactory { return [] { return std::make_unique<PictureFrameSource>(); }; });

QrScanView::QrScanView(std::unique_ptr<FrameSource> source, std::shared_ptr<AppLifecycle> lifecycle,
                       QrScanViewOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), lifecycle_(std::move(lifecycle)) {
  setObjectName(u"qr-scan-view"_s);
  const bool live = source->isLiveCamera();
  scanner_ = new QrScanner(
      std::move(source), [this](const QStringList& codes) { codesFound(codes); }, [this] { stateChanged(); }, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (!options_.prompt.isEmpty()) {
    QLabel* prompt = bodyLine(options_.prompt, "qr-scan-prompt", this);
    prompt->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(prompt);
    column->addWidget(scroll, 2);
  }
  preview_ = new QStackedWidget(this);
  preview_->setObjectName(u"qr-scan-preview"_s);
  auto* camera = new QWidget(preview_);
  auto* cameraColumn = new QVBoxLayout(camera);
  picture_ = new QLabel(camera);
  picture_->setObjectName(u"qr-scan-picture"_s);
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setMinimumSize(200, 200);
  picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  picture_->setScaledContents(false);
  cameraColumn->addWidget(picture_, 1);
  if (!live) {
    cameraColumn->addWidget(
        mutedLine(u"Open or paste a picture of the code."_s, "qr-scan-picture-hint", camera));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* open = dialogActionButton(u"Open picture…"_s, "qr-scan-open-picture", camera);
    QPushButton* paste = dialogActionButton(u"Paste picture"_s, "qr-scan-paste-picture", camera);
    buttons->addWidget(open);
    buttons->addWidget(paste);
    buttons->addStretch(1);
    cameraColumn->addLayout(buttons);
    connect(open, &QPushButton::clicked, this, [this] { openPicture(); });
    connect(paste, &QPushButton::clicked, this, [this] { pastePicture(); });
  }
  preview_->addWidget(camera);
  auto* error = new QWidget(preview_);
  error->setObjectName(u"qr-scan-error"_s);
  error->setAttribute(Qt::WA_StyledBackground);
  error->setStyleSheet(u"#qr-scan-error { background: black; } #qr-scan-error QLabel { color: white; }"_s);
  auto* errorColumn = new QVBoxLayout(error);
  errorColumn->addStretch(1);
  auto* icon = new QLabel(error);
  icon->setObjectName(u"qr-scan-error-icon"_s);
  icon->setPixmap(appPixmap(AppIcon::eyeOff, Qt::white, 48, devicePixelRatioF()));
  icon->setAlignment(Qt::AlignCenter);
  errorColumn->addWidget(icon);
  errorText_ = bodyLine(QString(), "qr-scan-error-text", error);
  errorText_->setAlignment(Qt::AlignCenter);
  errorColumn->addWidget(errorText_);
  QPushButton* close = dialogActionButton(options_.closeLabel, "qr-scan-error-close", error);
  close->setEnabled(static_cast<bool>(options_.onClose));
  connect(close, &QPushButton::clicked, this, [this] {
    if (options_.onClose) options_.onClose();
  });
  errorColumn->addWidget(close, 0, Qt::AlignCenter);
  errorColumn->addStretch(1);
  preview_->addWidget(error);
  column->addWidget(preview_, 3);
  if (lifecycle_) {
    lifecycleObserver_ = lifecycle_->addObserver(
        [this](AppLifecycleState state) { lifecycleChanged(static_cast<int>(state)); });
  }
}

QrScanView::~QrScanView() {
  if (lifecycle_) lifecycle_->removeObserver(lifecycleObserver_);
}

FrameSource& QrScanView::source() { return scanner_->source(); }

void QrScanView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!scanner_->source().isRunning() && !reported_) scanner_->start();
}

void QrScanView::takePicture(const QImage& picture) {
  if (picture.isNull()) return;
  picture_->setPixmap(QPixmap::fromImage(picture).scaled(picture_->size(), Qt::KeepAspectRatioByExpanding,
                                                         Qt::SmoothTransformation));
  if (auto* pictures = dynamic_cast<PictureFrameSource*>(&scanner_->source())) pictures->showPicture(picture);
}

void QrScanView::codesFound(const QStringList& codes) {
  if (taken_) return;
  const std::optional<QString> code = firstScannedCode(codes);
  if (!code) return;
  taken_ = true;
  scanner_->stop();
  if (options_.onScanned) options_.onScanned(*code);
}

void QrScanView::stateChanged() {
  const std::optional<FrameSourceError> error = scanner_->source().error();
  if (!error || reported_) return;
  reported_ = true;
  errorText_->setText(*error == FrameSourceError::permissionDenied
                          ? u"Camera access was denied. You can type the code instead."_s
                          : u"Could not open the camera. You can type the code instead."_s);
  preview_->setCurrentIndex(errorPage);
  // After the error panel has been drawn.
  QTimer::singleShot(0, this, [this, kind = *error] {
    if (isVisible() && options_.onProblem) options_.onProblem(scanResultForError(kind));
  });
}

void QrScanView::lifecycleChanged(int state) {
  FrameSource& source = scanner_->source();
  if (!source.isInitialised() || source.error() == FrameSourceError::permissionDenied || taken_) return;
  const auto current = static_cast<AppLifecycleState>(state);
  if (current == AppLifecycleState::resumed) {
    source.start();
  } else if (current == AppLifecycleState::inactive) {
    source.stop();
  }
}

void QrScanView::openPicture() {
  const QPointer<QrScanView> view(this);
  const QString path = QFileDialog::getOpenFileName(this, u"Open picture"_s, QString(),
                                                    u"Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"_s);
  if (view.isNull() || path.isEmpty()) return;
  QImageReader reader(path);
  reader.setAutoTransform(true);
  takePicture(reader.read());
}

void QrScanView::pastePicture() {
  const QMimeData* pasted = QApplication::clipboard()->mimeData();
  if (pasted != nullptr && pasted->hasImage()) takePicture(qvariant_cast<QImage>(pasted->imageData()));
}

// The page --------------------------------------------------------------

QrScanPage::QrScanPage(StateContainer& container, const QString& warning, QWidget* parent) : QDialog(parent) {
  setObjectName(u"qr-scan-page"_s);
  setWindowTitle(u"Scan code"_s);
  auto* column = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout();
  auto* close = new QToolButton(this);
  close->setObjectName(u"qr-scan-close"_s);
  close->setIcon(appIcon(AppIcon::close));
  close->setToolTip(u"Cancel"_s);
  close->setAccessibleName(u"Cancel"_s);
  connect(close, &QToolButton::clicked, this, [this] { closePage(); });
  bar->addWidget(close);
  bar->addWidget(bodyLine(u"Scan code"_s, "qr-scan-title", this), 1);
  column->addLayout(bar);
  const FrameSourceFactory factory = container.read(frameSourceFactoryProvider);
  std::unique_ptr<FrameSource> source = factory ? factory() : nullptr;
  if (!source) source = std::make_unique<PictureFrameSource>();
  QrScanViewOptions options;
  options.prompt = warning;
  options.onScanned = [this](const QString& text) { closeWith(ScanScanned{text}); };
  options.onProblem = [this](const std::optional<ScanResult>& problem) { problem_ = problem; };
  options.closeLabel = u"Close"_s;
  options.onClose = [this] { closePage(); };
  view_ = new QrScanView(std::move(source), container.read(appLifecycleProvider), std::move(options), this);
  column->addWidget(view_, 1);
}

void QrScanPage::reject() { closePage(); }

void QrScanPage::closePage() { closeWith(problem_.value_or(ScanResult(ScanCancelled{}))); }

void QrScanPage::closeWith(ScanResult result) {
  if (result_) return;
  result_ = std::move(result);
  done(std::holds_alternative<ScanScanned>(*result_) ? QDialog::Accepted : QDialog::Rejected);
}

QFuture<ScanResult> scanQrCode(QWidget* over, StateContainer& container, const QString& warning) {
  QWidget* parent = dialogParent(over);
  auto* page = new QrScanPage(container, warning, parent);
  if (parent != nullptr) page->setGeometry(parent->window()->geometry());
  return openForAnswer<ScanResult>(
      page, [page] { return page->result().value_or(ScanResult(ScanCancelled{})); }, ScanCancelled{});
}

}  // namespace pv
