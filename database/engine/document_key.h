// The raw 32-byte key of an encrypted document, held only as the hexadecimal
// text of its key statement in a buffer that is wiped when dropped. Immutable
// once built; safe to read from any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

namespace pv {

// A std::string that wipes its bytes on destruction. For key texts only.
class WipedText {
 public:
  WipedText() = default;
  explicit WipedText(std::size_t reserve);
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText();

  [[nodiscard]] std::string& text() noexcept { return text_; }
  [[nodiscard]] const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
};

class DocumentKey {
 public:
  // Throws ArgumentValueError naming "rawKey.length" with the actual length
  // when `rawKey` is not exactly 32 bytes. `rawKey` is read, never kept: its
  // owner wipes it.
  [[nodiscard]] static std::shared_ptr<const DocumentKey> fromRaw(const QByteArray& rawKey);

  // PRAGMA key = "x'<64 lowercase hex digits>'"; — secret: never log it, and
  // run it with ErrorDetail::codeOnly.
  [[nodiscard]] std::unique_ptr<WipedText> keyStatement() const;

 private:
  DocumentKey() = default;
  WipedText hex_;
};

// Each byte as two lowercase hexadecimal digits, in order, nothing between.
[[nodiscard]] QString hexText(const QByteArray& bytes);

}  // namespace pv
