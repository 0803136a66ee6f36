#include "ui/foundation/platform/file_type_group.h"

namespace pv {

namespace {

const QString kAnyData = QStringLiteral("public.data");

QString withoutLeadingDots(QString extension) {
  qsizetype dots = 0;
  while (dots < extension.size() && extension.at(dots) == u'.') ++dots;
  return extension.mid(dots);
}

}  // namespace

FileTypeGroup pickerTypeGroup(const FileTypeGroup& group) {
  if (!group.uniformTypeIdentifiers.has_value() || !group.uniformTypeIdentifiers->contains(kAnyData)) return group;
  FileTypeGroup narrowed{group.label, {}, QStringList()};
  for (const QString& extension : group.extensions) narrowed.extensions.push_back(withoutLeadingDots(extension));
  for (const QString& identifier : *group.uniformTypeIdentifiers) {
    if (identifier != kAnyData) narrowed.uniformTypeIdentifiers->push_back(identifier);
  }
  return narrowed;
}

QString fileDialogNameFilter(const FileTypeGroup& group) {
  QStringList patterns;
  QStringList upper;
  for (const QString& given : group.extensions) {
    const QString extension = withoutLeadingDots(given);
    if (extension.isEmpty()) continue;
    const QString lower = QStringLiteral("*.") + extension.toLower();
    if (!patterns.contains(lower)) patterns.push_back(lower);
    const QString capitals = QStringLiteral("*.") + extension.toUpper();
    if (capitals != lower && !upper.contains(capitals)) upper.push_back(capitals);
  }
  patterns += upper;
  if (patterns.isEmpty()) patterns.push_back(QStringLiteral("*"));
  return group.label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

}  // namespace pv
