// Reading the codes of one full-HD frame, as the scanner does for every
// frame it takes. Goal: under 100 ms per frame.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include "cloud/auth/scan/qr_drawing.h"
#include "cloud/auth/scan/qr_reading.h"

namespace {

QImage frameWithCode() {
  QImage frame(1920, 1080, QImage::Format_RGB32);
  frame.fill(QColor(0x70, 0x70, 0x70));
  const std::optional<QImage> code = pv::drawQrCode(
      QStringLiteral("otpauth://totp/Pennyvane:ann%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Pennyvane"), 420);
  QPainter(&frame).drawImage(1100, 300, *code);
  return frame;
}

void BM_ReadFullHdFrameWithCode(benchmark::State& state) {
  const QImage frame = frameWithCode();
  for (auto _ : state) benchmark::DoNotOptimize(pv::readCodes(frame));
}
BENCHMARK(BM_ReadFullHdFrameWithCode)->Unit(benchmark::kMillisecond);

void BM_ReadFullHdFrameWithout(benchmark::State& state) {
  QImage frame(1920, 1080, QImage::Format_RGB32);
  frame.fill(QColor(0x70, 0x70, 0x70));
  for (auto _ : state) benchmark::DoNotOptimize(pv::readCodes(frame));
}
BENCHMARK(BM_ReadFullHdFrameWithout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
