// The open-source components the application ships and their licence texts:
// those the build bundles as resources under ":/assets/licenses/", and those
// start-up registers (the print fonts). UI thread only.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

struct LicenseEntry {
  QString package;
  QString text;
  friend bool operator==(const LicenseEntry&, const LicenseEntry&) = default;
};

class LicenseRegistry {
 public:
  // The same package and text a second time is kept once.
  void add(LicenseEntry entry);
  // By package name, then in the order added; the entries registered for
  // the whole process come after those added here, read at this call.
  [[nodiscard]] std::vector<LicenseEntry> entries() const;

 private:
  std::vector<LicenseEntry> entries_;
};

// Adds `package` to every registry of the process, its text read from the
// file or resource `path` whenever the entries are listed.
void registerLicenseFile(const QString& package, const QString& path);
// Registers "Roboto" with ":/assets/fonts/Roboto_LICENSE.txt"; only the
// first call does anything.
void registerPrintFontLicense();

// The components the program links, with their bundled licence texts.
[[nodiscard]] std::vector<LicenseEntry> shippedLicenses();

// Starts with shippedLicenses().
extern const ComputedProvider<std::shared_ptr<LicenseRegistry>> licenseRegistryProvider;

// The licences page: the application and its version when known, then each
// package with its texts. Opens over `parent` and deletes itself on close.
QWidget* showLicensesPage(QWidget* parent, const std::vector<LicenseEntry>& licenses,
                          const std::optional<QString>& version);

}  // namespace pv
