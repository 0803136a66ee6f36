#include <gtest/gtest.h>

#include <QPainter>
#include <QThreadPool>

#include "cloud/auth/scan/frame_source.h"
#include "cloud/auth/scan/qr_drawing.h"
#include "cloud/auth/scan/qr_reading.h"
#include "cloud/auth/scan/qr_scanner.h"
#include "cloud/auth/scan/scan_result.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using testsupport::spinUntil;

const QString kUrl = QStringLiteral(
    "otpauth://totp/Pennyvane:ann%40example.com?secret=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP&issuer=Pennyvane");

TEST(QrDrawing, DrawsReadableSquareCodeWithWhiteMargin) {
  for (const QString& text : {kUrl, QStringLiteral("x"), QStringLiteral("Grüße · 💶")}) {
    const std::optional<QImage> image = drawQrCode(text, 240);
    ASSERT_TRUE(image) << text.toStdString();
    EXPECT_EQ(image->size(), QSize(240, 240));
    for (int i = 0; i < 240; ++i) {
      for (int inset : {0, kQrQuietMargin - 1}) {
        ASSERT_EQ(image->pixel(i, inset), qRgb(255, 255, 255));
        ASSERT_EQ(image->pixel(inset, i), qRgb(255, 255, 255));
      }
    }
    // The finder pattern's corner module is dark.
    EXPECT_EQ(image->pixel(kQrQuietMargin, kQrQuietMargin), qRgb(0, 0, 0));
    EXPECT_EQ(readCodes(*image), QStringList{text});
  }
}

TEST(QrDrawing, RefusesWhatCannotBeDrawn) {
  EXPECT_FALSE(drawQrCode(QString(), 240));
  EXPECT_FALSE(drawQrCode(kUrl, 40));  // fewer pixels than modules
  EXPECT_FALSE(drawQrCode(QString(8000, u'a'), 2000));
}

TEST(QrReading, FindsCodeInLargerPictureAndNothingInBlank) {
  QImage frame(1280, 720, QImage::Format_RGB32);
  frame.fill(Qt::lightGray);
  EXPECT_TRUE(readCodes(frame).isEmpty());
  EXPECT_TRUE(readCodes(QImage()).isEmpty());
  QPainter(&frame).drawImage(700, 200, *drawQrCode(kUrl, 300));
  EXPECT_EQ(readCodes(frame), QStringList{kUrl});
}

TEST(ScanResult, TextFormHidesTheCodeAndEqualityFollowsKind) {
  const ScanResult scanned = ScanScanned{QString(64, u'k')};
  EXPECT_EQ(scanResultText(scanned), QStringLiteral("ScanScanned(64 characters)"));
  EXPECT_EQ(scanResultText(ScanCancelled{}), QStringLiteral("ScanCancelled()"));
  EXPECT_EQ(scanResultText(ScanCameraRefused{}), QStringLiteral("ScanCameraRefused()"));
  EXPECT_EQ(scanResultText(ScanCameraUnavailable{}), QStringLiteral("ScanCameraUnavailable()"));
  EXPECT_EQ(scanned, ScanResult(ScanScanned{QString(64, u'k')}));
  EXPECT_NE(scanned, ScanResult(ScanScanned{QString(63, u'k')}));
  EXPECT_NE(ScanResult(ScanCancelled{}), ScanResult(ScanCameraRefused{}));
  EXPECT_EQ(qHash(scanned), qHash(ScanResult(ScanScanned{QString(64, u'k')})));
  EXPECT_EQ(qHash(ScanResult(ScanCancelled{})), qHash(ScanResult(ScanCancelled{})));
}

TEST(ScanResult, ErrorKindsMapToRefusedOrUnavailable) {
  using E = FrameSourceError;
  const std::pair<E, ScanResult> cases[] = {{E::permissionDenied, ScanCameraRefused{}},
                                            {E::alreadyStarted, ScanCameraRefused{}},
                                            {E::unsupported, ScanCameraUnavailable{}},
                                            {E::failed, ScanCameraUnavailable{}},
                                            {E::disposed, ScanCameraUnavailable{}}};
  for (const auto& [error, expected] : cases) EXPECT_EQ(scanResultForError(error), expected);
}

TEST(QrScanner, ReadsPicturesOffTheUiThreadAndStopsWhenGone) {
  auto picture = std::make_unique<PictureFrameSource>();
  PictureFrameSource* source = picture.get();
  std::vector<QStringList> batches;
  int stateChanges = 0;
  auto scanner = std::make_unique<QrScanner>(
      std::move(picture), [&](const QStringList& codes) { batches.push_back(codes); }, [&] { ++stateChanges; });
  source->showPicture(*drawQrCode(kUrl, 240));
  EXPECT_TRUE(batches.empty());  // not running yet
  scanner->start();
  EXPECT_EQ(stateChanges, 1);
  ASSERT_TRUE(spinUntil([&] { return batches.size() == 1; }));
  EXPECT_EQ(batches[0], QStringList{kUrl});
  // Frames arriving while one is read: only the latest is read after it.
  QImage blank(200, 200, QImage::Format_RGB32);
  blank.fill(Qt::white);
  source->showPicture(blank);
  source->showPicture(blank);
  source->showPicture(*drawQrCode(QStringLiteral("second"), 240));
  ASSERT_TRUE(spinUntil([&] { return batches.size() == 3; }));
  EXPECT_EQ(batches[1], QStringList{});
  EXPECT_EQ(batches[2], QStringList{QStringLiteral("second")});
  // A read still running when the scanner goes hands nothing on.
  source->showPicture(*drawQrCode(kUrl, 240));
  scanner.reset();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(batches.size(), 3U);
}

TEST(QrScanner, OnlyANonEmptyFirstCodeCounts) {
  EXPECT_EQ(firstScannedCode({}), std::nullopt);
  EXPECT_EQ(firstScannedCode({QString(), QStringLiteral("later")}), std::nullopt);
  EXPECT_EQ(firstScannedCode({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a"));
}

TEST(CameraAvailability, OnlyLiveCamerasCount) {
  EXPECT_FALSE(isCameraAvailable([] { return std::make_unique<PictureFrameSource>(); }).result());
  EXPECT_FALSE(isCameraAvailable({}).result());
}

}  // namespace
}  // namespace pv
