// The file "recent_documents.json" holds one compact JSON array, newest
// first, at most 12 elements:
//
//   [{"path": text, "name": text, "lastOpened": "yyyy-MM-ddTHH:mm:ss.zzz",
//     "accounts": number?, "transactions": number?, "documentUid": text?}, ...]
//
// Optional members are left out when unknown, never written as null. Older
// versions wrote bare path texts as elements; those still read.
#include "core/json_text.h"
#include "documents/recents/recent_documents_list.h"

#include <nlohmann/json.hpp>

namespace pv {

std::vector<DocumentMeta> decodeRecents(const QString& text) {
  const nlohmann::ordered_json parsed = parseOrderedJson(text.toStdString());
  if (parsed.is_discarded() || !parsed.is_array()) return {};
  std::vector<DocumentMeta> list;
  try {
    for (const nlohmann::ordered_json& element : parsed) {
      if (std::optional<DocumentMeta> entry = DocumentMeta::fromEntry(element)) list.push_back(std::move(*entry));
    }
  } catch (...) {
    return {};
  }
  return list;
}

QString encodeRecents(const std::vector<DocumentMeta>& list) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const DocumentMeta& entry : list) array.push_back(entry.toJson());
  return QString::fromStdString(dumpJson(array, -1, JsonBadUtf8::Replace));
}

std::vector<DocumentMeta> mergeRecent(const std::vector<DocumentMeta>& list, const DocumentMeta& entry) {
  std::vector<DocumentMeta> merged{entry};
  for (const DocumentMeta& kept : list) {
    if (merged.size() == kMaxRecentDocuments) break;
    if (kept.path != entry.path) merged.push_back(kept);
  }
  return merged;
}

std::vector<DocumentMeta> removeRecent(const std::vector<DocumentMeta>& list, const QString& path) {
  std::vector<DocumentMeta> kept;
  for (const DocumentMeta& entry : list) {
    if (entry.path != path) kept.push_back(entry);
  }
  return kept;
}

std::vector<DocumentMeta> withoutRecentDocumentUid(const std::vector<DocumentMeta>& list, const QString& path) {
  std::vector<DocumentMeta> cleared = list;
  for (DocumentMeta& entry : cleared) {
    if (entry.path == path) entry.documentUid.reset();
  }
  return cleared;
}

}  // namespace pv
