#include "ui/shell/window/window_state.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "app/preferences/atomic_write.h"

namespace pv {
namespace {

constexpr double kDefaultWidth = 1180;
constexpr double kDefaultHeight = 760;

std::optional<QRectF> readBounds(const QString& path) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  double values[4] = {};
  const char* keys[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    const QJsonValue value = object.value(QLatin1String(keys[i]));
    if (!value.isDouble()) return std::nullopt;
    values[i] = value.toDouble();
  }
  return QRectF(values[0], values[1], values[2], values[3]);
}

}  // namespace

WindowState::WindowState(QString supportFolder, std::shared_ptr<AtomicFileWriter> writer)
    : file_(QDir(supportFolder).filePath(QString::fromLatin1(kWindowStateFile))), writer_(std::move(writer)) {}

QFuture<std::optional<QRectF>> WindowState::load() const {
  return QtConcurrent::run([file = file_] { return readBounds(file); });
}

QFuture<void> WindowState::save(const QRectF& bounds) const {
  const QJsonObject object{{QStringLiteral("x"), bounds.left()},
                           {QStringLiteral("y"), bounds.top()},
                           {QStringLiteral("width"), bounds.width()},
                           {QStringLiteral("height"), bounds.height()}};
  const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
  return writer_->atomicWriteString(file_, text, AtomicFileWriter::Failures::dropped);
}

std::vector<AttachedDisplay> attachedDisplays() {
  std::vector<AttachedDisplay> displays;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect visible = screen->availableGeometry();
    // The monitor's model names it; the connector's name stands in without one.
    const QString name = screen->model().isEmpty() ? screen->name() : screen->model();
    displays.push_back({name, QSizeF(screen->geometry().size()), QPointF(visible.topLeft()),
                        QSizeF(visible.size())});
  }
  return displays;
}

std::optional<QRectF> centeredOnDisplay(const std::vector<AttachedDisplay>& displays) {
  for (const AttachedDisplay& display : displays) {
    if (display.name != QLatin1String(kCentringDisplayName)) continue;
    const QPointF origin = display.visiblePosition.value_or(QPointF(0, 0));
    const QSizeF area = display.visibleSize.value_or(display.size);
    return QRectF(origin.x() + (area.width() - kDefaultWidth) / 2, origin.y() + (area.height() - kDefaultHeight) / 2,
                  kDefaultWidth, kDefaultHeight);
  }
  return std::nullopt;
}

WindowBoundsPersister::WindowBoundsPersister(QWidget& window, std::shared_ptr<const WindowState> state)
    : QObject(&window), window_(window), state_(std::move(state)) {
  window.installEventFilter(this);
}

bool WindowBoundsPersister::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    (void)state_->save(QRectF(window_.geometry()));
  }
  return false;
}

QString composeWindowTitle(const QString& documentName) {
  static const QString base = QStringLiteral("Pennyvane Loftdesk");
  if (documentName == QLatin1String("Pennyvane")) return base;
  return documentName + QStringLiteral(" — ") + base;
}

}  // namespace pv
