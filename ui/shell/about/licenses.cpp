#include "ui/shell/about/licenses.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/state/state_container.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

struct LicenseFile {
  QString package;
  QString path;
};

std::vector<LicenseFile>& registeredFiles() {
  static std::vector<LicenseFile> files;
  return files;
}

}  // namespace

void registerLicenseFile(const QString& package, const QString& path) {
  registeredFiles().push_back({package, path});
}

void registerPrintFontLicense() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  registerLicenseFile(QStringLiteral("Roboto"), QStringLiteral(":/assets/fonts/Roboto_LICENSE.txt"));
}

void LicenseRegistry::add(LicenseEntry entry) {
  if (std::find(entries_.begin(), entries_.end(), entry) != entries_.end()) return;
  entries_.push_back(std::move(entry));
}

std::vector<LicenseEntry> LicenseRegistry::entries() const {
  std::vector<LicenseEntry> sorted = entries_;
  for (const LicenseFile& registered : registeredFiles()) {
    QFile file(registered.path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    LicenseEntry entry{registered.package, QString::fromUtf8(file.readAll())};
    if (std::find(sorted.begin(), sorted.end(), entry) == sorted.end()) sorted.push_back(std::move(entry));
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const LicenseEntry& a, const LicenseEntry& b) {
    return QString::compare(a.package, b.package, Qt::CaseInsensitive) < 0;
  });
  return sorted;
}

std::vector<LicenseEntry> shippedLicenses() {
  // Package, then the bundled files of its licence.
  static const struct {
    const char* package;
    std::initializer_list<const char*> files;
  } kShipped[] = {
      {"Qt", {"qt.txt", "LGPL-3.txt", "GPL-3.txt"}},
      {"SQLCipher", {"sqlcipher.txt"}},
      {"SQLite", {"sqlite.txt"}},
      {"OpenSSL", {"Apache-2.0.txt"}},
      {"libsodium", {"libsodium.txt"}},
      {"zlib", {"zlib.txt"}},
      {"nlohmann-json", {"nlohmann-json.txt"}},
      {"GMP", {"gmp.txt", "LGPL-3.txt", "GPL-3.txt"}},
      {"BIP-39 word list (python-mnemonic)", {"mnemonic.txt"}},
      {"qrencode", {"qrencode.txt", "LGPL-2.1.txt"}},
      {"ZXing-C++", {"zxing.txt", "Apache-2.0.txt"}},
  };
  std::vector<LicenseEntry> entries;
  for (const auto& shipped : kShipped) {
    for (const char* name : shipped.files) {
      QFile file(QStringLiteral(":/assets/licenses/") + QString::fromLatin1(name));
      if (!file.open(QIODevice::ReadOnly)) continue;
      entries.push_back({QString::fromLatin1(shipped.package), QString::fromUtf8(file.readAll())});
    }
  }
  return entries;
}

const ComputedProvider<std::shared_ptr<LicenseRegistry>> licenseRegistryProvider(
    QStringLiteral("licenseRegistryProvider"), [](Ref&) {
      auto registry = std::make_shared<LicenseRegistry>();
      for (LicenseEntry& entry : shippedLicenses()) registry->add(std::move(entry));
      return registry;
    });

QWidget* showLicensesPage(QWidget* parent, const std::vector<LicenseEntry>& licenses,
                          const std::optional<QString>& version) {
  auto* page = new QDialog(parent);
  page->setObjectName(QStringLiteral("LicensesPage"));
  page->setAttribute(Qt::WA_DeleteOnClose);
  page->setWindowTitle(QStringLiteral("Open-source licenses"));
  page->resize(720, 520);
  auto* column = new QVBoxLayout(page);
  auto* heading = new QLabel(QStringLiteral("Pennyvane Loftdesk"), page);
  heading->setObjectName(QStringLiteral("licensesApplication"));
  QFont big = heading->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  heading->setFont(big);
  column->addWidget(heading);
  if (version.has_value()) {
    auto* shown = plainLabel(*version, page);
    shown->setObjectName(QStringLiteral("licensesVersion"));
    column->addWidget(shown);
  }
  auto* split = new QSplitter(page);
  auto* packages = new QListWidget(split);
  packages->setObjectName(QStringLiteral("licensePackages"));
  auto* text = new QPlainTextEdit(split);
  text->setObjectName(QStringLiteral("licenseText"));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  split->setStretchFactor(1, 1);
  split->setSizes({180, 540});
  // One line per package; its texts one after another.
  std::vector<std::pair<QString, QString>> grouped;
  for (const LicenseEntry& entry : licenses) {
    if (grouped.empty() || grouped.back().first != entry.package) {
      grouped.emplace_back(entry.package, entry.text);
    } else {
      grouped.back().second += QStringLiteral("\n\n────────\n\n") + entry.text;
    }
  }
  for (const auto& [package, texts] : grouped) {
    auto* item = new QListWidgetItem(package, packages);
    item->setData(Qt::UserRole, texts);
  }
  QObject::connect(packages, &QListWidget::currentItemChanged, text, [text](QListWidgetItem* item) {
    text->setPlainText(item ? item->data(Qt::UserRole).toString() : QString());
  });
  if (packages->count() > 0) packages->setCurrentRow(0);
  column->addWidget(split, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, page);
  buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("closeLicensesButton"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, page, &QDialog::reject);
  column->addWidget(buttons);
  page->open();
  return page;
}

}  // namespace pv
