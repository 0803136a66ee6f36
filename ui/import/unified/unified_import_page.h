// The unified import page: one button picks any supported file and its
// content, then its extension, decides what takes over: the legacy import
// page for a Pennyvane export, the account matching view (shown here) for
// an OFX download that names its accounts, the statement import page for
// any other statement. Writes nothing to the document itself. Shown over
// the window, as the other import pages are. UI thread only; closed()
// finishes on that thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

#include "ui/import/panels/pushed_import_page.h"
#include "ui/import/unified/ofx_account_matching.h"

class QVBoxLayout;

namespace pv {

class StateContainer;
struct FileTypeGroup;

// The largest legacy data file the legacy data file flow opens.
inline constexpr qint64 kPvkMaxFileSize = 17'319'936;

inline constexpr const char* kImportCouldNotOpen = "Couldn't open the file.";
inline constexpr const char* kImportPvkTooLarge =
    "This file is too large for Loftdesk to open directly. Export it from Pennyvane Brackel as JSON and import "
    "that file instead.";
inline constexpr const char* kImportNotPvk = "This file isn't a recognized Pennyvane Brackel data file, or it's damaged.";
inline constexpr const char* kImportNotExport =
    "This file isn't a recognized Pennyvane export. Choose a full-database export (JSON or native XML).";
inline constexpr const char* kImportNotOfx = "This doesn't look like a valid OFX/QFX/OFC file.";

// "Pennyvane data": every kind the page routes, before pickerTypeGroup.
[[nodiscard]] FileTypeGroup unifiedImportFileTypeGroup();

// Whether the file at `path` is a legacy data file too large to open: its
// size first, then, only when over the limit, its first 8 bytes. Throws
// FileSystemException when the file cannot be read.
[[nodiscard]] bool isTooLongForPvk(const QString& path);

class UnifiedImportPage final : public PushedImportPage {
 public:
  // `container` must outlive the page. Deleted once closed.
  explicit UnifiedImportPage(StateContainer& container, QWidget* parent = nullptr);

 private:
  void pickFile();
  void routePvk(const QByteArray& bytes, const QString& fileName);
  void routeLegacy(const QString& text, const QString& fileName);
  void routeOfx(const QString& text, const QString& fileName);
  void pushStatementPage(const QString& fileName, const QString& text, BankFeedFormat format);
  void fail(const QString& text);
  // Builds the view the state selects in place of the one on show.
  void refresh();
  [[nodiscard]] QWidget* pickView();

  StateContainer& container_;
  bool busy_ = false;
  std::optional<QString> errorText_;
  std::optional<std::vector<OfxAccountMatch>> ofxMatches_;
  quint64 pickGeneration_ = 0;

  QVBoxLayout* column_ = nullptr;
  QWidget* view_ = nullptr;
};

}  // namespace pv
