// The document's favourite reports: the list in the user's order, the
// stored entries this version cannot read (kept and written back after the
// favourites), the naming rules and the stored JSON text. A list is
// immutable and shared as a pointer to const; an operation that changes
// nothing gives back the very same list. Pure; any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "reports/favourites/favorite_report.h"

namespace pv {

class FavoriteReportList;
using FavoriteReports = std::shared_ptr<const FavoriteReportList>;

enum class FavoriteAddOutcome { added, replaced, exists, empty };
enum class FavoriteRenameOutcome { renamed, replaced, exists, empty, unchanged, missing };

// A stored text read: the list, and whether the text was there but could
// not be read at all (so that it is not lost to the next save).
struct FavoritesReading {
  FavoriteReports list;
  bool unreadable = false;
};

class FavoriteReportList final : public std::enable_shared_from_this<FavoriteReportList> {
 public:
  struct Kept;  // the entries kept as they were read
  FavoriteReportList(std::vector<FavoriteReport> favorites, std::shared_ptr<const Kept> kept);

  [[nodiscard]] static FavoriteReports empty();
  // Never fails. Blank: the empty list. Not JSON, not an object, "v" not 1,
  // "items" not an array, or nested deeper than `kMaxDepth`: the empty list,
  // unreadable. Otherwise each item is a favourite or, unreadable or of a
  // name already read, a kept entry.
  [[nodiscard]] static FavoritesReading read(const std::optional<QString>& text);
  [[nodiscard]] static FavoriteReports decode(const std::optional<QString>& text) { return read(text).list; }
  // Writing a kept entry back recurses once per level: deeper text is
  // refused whole rather than risking the stack.
  static constexpr int kMaxDepth = 32;

  // Compact: {"v":1,"items":[favourites..., kept entries...]}.
  [[nodiscard]] QString encode() const;
  [[nodiscard]] bool hasNothingToStore() const;
  [[nodiscard]] const std::vector<FavoriteReport>& favorites() const noexcept { return favorites_; }
  [[nodiscard]] std::size_t keptEntryCount() const;
  [[nodiscard]] QStringList names() const;
  // The first favourite named exactly the trimmed name; none for a blank one.
  [[nodiscard]] std::optional<FavoriteReport> named(const QString& name) const;

  [[nodiscard]] std::pair<FavoriteReports, FavoriteAddOutcome> add(const FavoriteReport& report,
                                                                   bool overwrite = false) const;
  // `from` is compared as given, `to` trimmed.
  [[nodiscard]] std::pair<FavoriteReports, FavoriteRenameOutcome> rename(const QString& from, const QString& to,
                                                                         bool overwrite = false) const;
  // Without every favourite named exactly `name`.
  [[nodiscard]] FavoriteReports remove(const QString& name) const;

 private:
  [[nodiscard]] FavoriteReports with(std::vector<FavoriteReport> favorites) const;
  [[nodiscard]] const FavoriteReport* find(const QString& exactName) const;

  std::vector<FavoriteReport> favorites_;
  std::shared_ptr<const Kept> kept_;
};

}  // namespace pv
