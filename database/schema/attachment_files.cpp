#include "database/schema/attachment_files.h"

#include <QDir>

#include <array>
#include <utility>

namespace pv {

QString mimeTypeForFileName(const QString& fileName) {
  static constexpr std::array<std::pair<const char*, const char*>, 6> kTypes{{
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"pdf", "application/pdf"},
  }};
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot < 0) return QString();
  const QString extension = fileName.mid(dot + 1);
  for (const auto& [suffix, type] : kTypes) {
    if (extension.compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0) return QString::fromLatin1(type);
  }
  return QString();
}

bool isPlainStoredName(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u"..") return false;
  for (const QChar c : name) {
    if (c == u'/' || c == u'\\' || c == QChar(u'\0')) return false;
  }
  return !QDir::isAbsolutePath(name);
}

std::optional<QString> attachmentFilePath(const QString& folder, const QString& name) {
  if (!isPlainStoredName(name)) return std::nullopt;
  return QDir(folder).filePath(name);
}

}  // namespace pv
