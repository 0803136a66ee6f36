// The result of one scan: a code's text, the user's cancel, or why the
// camera could not be used. The text form never shows a code's text, which
// may carry keys.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <variant>

namespace pv {

struct ScanScanned {
  QString rawValue;  // never empty
  // "ScanScanned(N characters)".
  [[nodiscard]] QString toString() const;
  friend bool operator==(const ScanScanned&, const ScanScanned&) = default;
};

struct ScanCancelled {
  [[nodiscard]] static QString toString() { return QStringLiteral("ScanCancelled()"); }
  friend bool operator==(const ScanCancelled&, const ScanCancelled&) = default;
};

struct ScanCameraRefused {
  [[nodiscard]] static QString toString() { return QStringLiteral("ScanCameraRefused()"); }
  friend bool operator==(const ScanCameraRefused&, const ScanCameraRefused&) = default;
};

struct ScanCameraUnavailable {
  [[nodiscard]] static QString toString() { return QStringLiteral("ScanCameraUnavailable()"); }
  friend bool operator==(const ScanCameraUnavailable&, const ScanCameraUnavailable&) = default;
};

using ScanResult = std::variant<ScanScanned, ScanCancelled, ScanCameraRefused, ScanCameraUnavailable>;

[[nodiscard]] QString scanResultText(const ScanResult& result);
[[nodiscard]] std::size_t qHash(const ScanResult& result, std::size_t seed = 0) noexcept;

// Why a frame source cannot give frames.
enum class FrameSourceError {
  // The user or the system refused the camera.
  permissionDenied,
  // The source was asked to start while it already ran elsewhere.
  alreadyStarted,
  unsupported,
  failed,
  // The source was used after it went away.
  disposed,
};

// What a caller learns of a source's error.
[[nodiscard]] std::optional<ScanResult> scanResultForError(FrameSourceError error);

}  // namespace pv
