// The display blocks the tabs of the Cloud Devices page share: a code on a
// rounded panel, a QR code with its caption, the numbered device words, the
// public-code note and the line of a failed value, which reports each error
// object it is shown once. UI thread only.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <QBoxLayout>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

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

// The line of a failed value at a fixed place in a column: made on the
// first failure shown, given each later one; `role`, when set, is the
// line's palette role.
class FailedValueLine final : public QWidget {
 public:
  FailedValueLine(std::shared_ptr<ReportedErrors> reported, QString context, QWidget* parent = nullptr,
                  std::optional<QPalette::ColorRole> role = std::nullopt);
  void showError(const std::exception_ptr& error, const QString& stackTrace);

 private:
  std::shared_ptr<ReportedErrors> reported_;
  QString context_;
  std::optional<QPalette::ColorRole> role_;
  AsyncErrorText* text_ = nullptr;
};

// A page of a dialog: a named widget whose column, 8 px apart, is `column`.
[[nodiscard]] QWidget* columnPage(const QString& name, QVBoxLayout*& column, QWidget* parent);

// Adds the dialog's right-aligned "Cancel" (which rejects `dialog`) and its
// filled confirming button to `column`; gives the confirming button.
QPushButton* addCancelAndConfirm(QVBoxLayout* column, QDialog* dialog, const char* cancelName,
                                 const QString& confirmText, const char* confirmName, QWidget* parent);

// A card's header: the bold title, then the compact "Refresh" button that
// runs `refresh`.
[[nodiscard]] QHBoxLayout* refreshableHeader(const QString& title, const char* titleName, const char* refreshName,
                                             std::function<void()> refresh, QWidget* parent);

// A small indeterminate progress indicator of `size` px.
[[nodiscard]] QWidget* busySpinner(const char* name, int size, QWidget* parent);

// A line of the devices screens in a palette role: the error colour
// (BrightText) or the primary colour (Highlight).
QLabel* coloured(QLabel* label, QPalette::ColorRole role);

// Rows of records in a column, brought up to date by apply(list): a row
// whose record is unchanged stays as it is, a changed or new record gets a
// new row, a record that left takes its row with it, and the column follows
// the list's order.
template <class Record>
class KeyedRows {
 public:
  using Key = std::function<QString(const Record&)>;
  using Make = std::function<QWidget*(const Record&, QWidget* parent)>;
  KeyedRows(QBoxLayout* column, QWidget* parent, Key key, Make make)
      : column_(column), parent_(parent), key_(std::move(key)), make_(std::move(make)) {}

  void apply(const std::vector<Record>& records) {
    std::vector<Row> next;
    next.reserve(records.size());
    for (const Record& record : records) {
      auto kept = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) {
        return row.widget != nullptr && key_(row.record) == key_(record) && row.record == record;
      });
      if (kept != rows_.end()) {
        next.push_back(std::move(*kept));
        kept->widget = nullptr;
      } else {
        next.push_back({record, make_(record, parent_)});
      }
    }
    for (Row& gone : rows_) {
      if (gone.widget == nullptr) continue;
      column_->removeWidget(gone.widget);
      gone.widget->hide();
      gone.widget->deleteLater();
    }
    rows_ = std::move(next);
    int at = 0;
    for (const Row& row : rows_) {
      column_->removeWidget(row.widget);
      column_->insertWidget(at++, row.widget);
      row.widget->show();
    }
  }
  [[nodiscard]] bool empty() const noexcept { return rows_.empty(); }

 private:
  struct Row {
    Record record;
    QWidget* widget = nullptr;
  };
  QBoxLayout* column_;
  QWidget* parent_;
  Key key_;
  Make make_;
  std::vector<Row> rows_;
};

}  // namespace pv
