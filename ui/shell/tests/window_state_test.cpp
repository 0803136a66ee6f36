#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "app/preferences/atomic_write.h"
#include "ui/shell/window/window_state.h"

namespace pv {
namespace {

template <class T>
T awaited(QFuture<T> future) {
  QDeadlineTimer deadline(10'000);
  while (!future.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return future.result();
}

class WindowStateFile : public ::testing::Test {
 protected:
  QString file() const { return QDir(folder.path()).filePath(QStringLiteral("window_state.json")); }
  void write(const QByteArray& text) const {
    QFile out(file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
  }
  QTemporaryDir folder;
  std::shared_ptr<AtomicFileWriter> writer = std::make_shared<AtomicFileWriter>();
  WindowState state{folder.path(), writer};
};

TEST_F(WindowStateFile, ReadsFourNumbersOrNothing) {
  EXPECT_EQ(awaited(state.load()), std::nullopt);  // no file
  const std::pair<const char*, std::optional<QRectF>> cases[] = {
      {R"({"x": 10, "y": 20, "width": 1000, "height": 700})", QRectF(10, 20, 1000, 700)},
      {R"({"x": 10.5, "y": -20, "width": 1000.25, "height": 700, "screen": "A"})", QRectF(10.5, -20, 1000.25, 700)},
      {R"({"x": 10, "y": 20, "width": 1000})", std::nullopt},
      {R"({"x": "10", "y": 20, "width": 1000, "height": 700})", std::nullopt},
      {R"([10, 20, 1000, 700])", std::nullopt},
      {"{\"x\": 10,", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    write(text);
    EXPECT_EQ(awaited(state.load()), expected);
    // Reading changes nothing: the file stays as it was and nothing is written.
    QFile in(file());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray(text));
    EXPECT_FALSE(writer->hasPendingWrite(file()));
  }
}

TEST_F(WindowStateFile, EveryMoveAndResizeIsSavedAndReadBack) {
  QWidget window;
  window.setGeometry(100, 120, 990, 650);
  new WindowBoundsPersister(window, std::make_shared<const WindowState>(folder.path(), writer));
  window.show();
  window.setGeometry(30, 40, 1001, 701);
  QCoreApplication::processEvents();
  QDeadlineTimer deadline(10'000);
  while (awaited(state.load()) != std::optional<QRectF>(QRectF(window.geometry())) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(awaited(state.load()), std::optional<QRectF>(QRectF(window.geometry())));
  while (writer->hasPendingWrite(file()) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".tmp")));
}

TEST(WindowPlacement, CentresOnTheNamedDisplayOnly) {
  const std::vector<AttachedDisplay> displays = {
      {QStringLiteral("DELL U2720Q"), QSizeF(3840, 2160), QPointF(0, 0), QSizeF(3840, 2135)},
      {QStringLiteral("S27C900P"), QSizeF(2560, 1440), QPointF(0, 25), QSizeF(2560, 1415)},
  };
  EXPECT_EQ(centeredOnDisplay(displays), QRectF(690, 352.5, 1180, 760));
  EXPECT_EQ(centeredOnDisplay({{QStringLiteral("S27C900P"), QSizeF(1920, 1080), std::nullopt, std::nullopt}}),
            QRectF(370, 160, 1180, 760));
  EXPECT_EQ(centeredOnDisplay({displays.front()}), std::nullopt);
}

TEST(WindowTitle, NamesTheDocumentButNotTheDefaultOne) {
  EXPECT_EQ(composeWindowTitle(QStringLiteral("Pennyvane")), QStringLiteral("Pennyvane Loftdesk"));
  EXPECT_EQ(composeWindowTitle(QStringLiteral("Household 2024")), QStringLiteral("Household 2024 — Pennyvane Loftdesk"));
}

}  // namespace
}  // namespace pv
