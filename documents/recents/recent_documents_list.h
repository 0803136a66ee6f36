// The recent-documents list as a value: its stored text and its edits. Pure;
// callable from any thread.
#pragma once

#include <QString>

#include <cstddef>
#include <vector>

#include "documents/recents/document_meta.h"

namespace pv {

inline constexpr std::size_t kMaxRecentDocuments = 12;

// The entries of a JSON array, in order, skipping elements that give none.
// Empty when the text is not JSON, not an array, or a member of an element
// has the wrong type. Never throws.
[[nodiscard]] std::vector<DocumentMeta> decodeRecents(const QString& text);
// A compact JSON array, members in their stored order.
[[nodiscard]] QString encodeRecents(const std::vector<DocumentMeta>& list);

// `entry` first, then the others of another path (exact text), at most 12.
[[nodiscard]] std::vector<DocumentMeta> mergeRecent(const std::vector<DocumentMeta>& list, const DocumentMeta& entry);
// The entries whose path differs from `path` (exact text).
[[nodiscard]] std::vector<DocumentMeta> removeRecent(const std::vector<DocumentMeta>& list, const QString& path);
// The same list, the entries of `path` without their documentUid.
[[nodiscard]] std::vector<DocumentMeta> withoutRecentDocumentUid(const std::vector<DocumentMeta>& list,
                                                                 const QString& path);

}  // namespace pv
