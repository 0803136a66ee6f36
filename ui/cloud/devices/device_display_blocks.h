// The display blocks the tabs of the Cloud Devices page share: a code on a
// rounded panel, a QR code with its caption, the numbered device words, the
// public-code note and the line of a failed value, which reports each error
// object it is shown once. UI thread only.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <exception>
#include <map>
#include <memory>

namespace pv {

class CrashReporter;

inline constexpr int kDeviceQrSize = 280;
inline constexpr char16_t kPublicCodeNoteText[] =
    u"This is a public verification code, not a secret — safe to say aloud, text, or photograph. It is NOT a "
    u"recovery phrase.";

// The words between single spaces, empty parts dropped.
[[nodiscard]] QStringList splitDeviceWords(const QString& words);

// The text, selectable, in a monospace font on a raised rounded panel.
class CodeBlock final : public QFrame {
 public:
  CodeBlock(const QString& text, const char* name, QWidget* parent = nullptr);
};

// A 280 px QR code of `text` on the panel, captioned "Or scan this code
// there.".
class QrCodeBlock final : public QFrame {
 public:
  QrCodeBlock(const QString& text, const QString& words, QWidget* parent = nullptr);
  [[nodiscard]] const QString& encoded() const noexcept { return text_; }
  // The drawn code itself.
  [[nodiscard]] QLabel* code() const noexcept { return code_; }

 private:
  QString text_;
  QLabel* code_;
};

// Each word after its 1-based number, in a wrapping row; read out as the
// whole text.
class NumberedWords final : public QFrame {
 public:
  explicit NumberedWords(const QString& words, QWidget* parent = nullptr);
  [[nodiscard]] const QStringList& items() const noexcept { return items_; }

 private:
  QStringList items_;
};

[[nodiscard]] QLabel* publicCodeNote(QWidget* parent);

// The errors each context last reported, by identity.
class ReportedErrors {
 public:
  explicit ReportedErrors(std::shared_ptr<CrashReporter> reporter) : reporter_(std::move(reporter)) {}
  // Reports `error` unless it is the very object last reported for `context`.
  void show(const std::exception_ptr& error, const QString& stackTrace, const QString& context);

 private:
  std::shared_ptr<CrashReporter> reporter_;
  std::map<QString, std::exception_ptr> last_;
};

// The fault's one-line text for a failed value, reported once per error
// object.
class AsyncErrorText final : public QLabel {
 public:
  AsyncErrorText(std::shared_ptr<ReportedErrors> reported, const std::exception_ptr& error, const QString& stackTrace,
                 const QString& context, QWidget* parent = nullptr);
  void setError(const std::exception_ptr& error, const QString& stackTrace);

 private:
  std::shared_ptr<ReportedErrors> reported_;
  QString context_;
};

}  // namespace pv
