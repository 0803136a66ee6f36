#include "cloud/auth/scan/scan_result.h"

#include <QHashFunctions>

namespace pv {

QString ScanScanned::toString() const {
  return QStringLiteral("ScanScanned(%1 characters)").arg(rawValue.size());
}

QString scanResultText(const ScanResult& result) {
  return std::visit([](const auto& value) { return value.toString(); }, result);
}

std::size_t qHash(const ScanResult& result, std::size_t seed) noexcept {
  const std::size_t kind = ::qHash(result.index(), seed);
  if (const auto* scanned = std::get_if<ScanScanned>(&result)) return ::qHash(scanned->rawValue, kind);
  return kind;
}

std::optional<ScanResult> scanResultForError(FrameSourceError error) {
  switch (error) {
    case FrameSourceError::permissionDenied:
    case FrameSourceError::alreadyStarted:
      return ScanCameraRefused{};
    case FrameSourceError::unsupported:
    case FrameSourceError::failed:
    case FrameSourceError::disposed:
      return ScanCameraUnavailable{};
  }
  return std::nullopt;
}

}  // namespace pv
