// Names of attachment files. A row's stored name, file name and blob id may
// have arrived from another computer through synchronisation, so none of them
// is joined into a path before the plain-name check accepts it. Pure.
#pragma once

#include <QString>

#include <optional>

namespace pv {

// The MIME type the writers store for a file name, from its extension in any
// case: "image/jpeg", "image/png", "image/gif", "image/webp",
// "application/pdf"; the empty text for any other extension or none.
[[nodiscard]] QString mimeTypeForFileName(const QString& fileName);

// A name that names a file directly inside a folder: not empty, not "." or
// "..", no slash, backslash or NUL, not absolute.
[[nodiscard]] bool isPlainStoredName(const QString& name);

// `folder` "/" `name` when the name is plain; none otherwise, which callers
// treat as an absent file.
[[nodiscard]] std::optional<QString> attachmentFilePath(const QString& folder, const QString& name);

}  // namespace pv
