// The object store's layout as constant data: the schema of every entity's
// variants and settings blocks, and the step table of the 55 entries that
// the legacy edition's versions appended. One walker reads it (and the test
// writer writes it); there is no code per version.
#pragma once

#include <span>
#include <string_view>

namespace pv {

enum class PvkType {
  u8, u16, u32, i32, dbl, boolean, str, id, guid, ctime, date32, list, idList, each, extIfInvestment, txnBase, txnPass
};

struct PvkField {
  std::string_view name;
  PvkType type;
  std::span<const PvkField> subFields{};        // list, each
  std::span<const std::string_view> variants{};  // txnPass: Transaction variants
  bool skip = false;                            // read, not stored
};

struct PvkVariant {
  std::string_view name;
  std::span<const PvkField> fields;
};

struct PvkEntity {
  std::string_view name;
  bool signedCount;
  std::span<const PvkVariant> variants;  // "base" first, starting with `id`
  [[nodiscard]] const PvkVariant* variant(std::string_view name) const;
};

enum class PvkStepKind { collection, single, uid, versionUid, rates };

struct PvkStep {
  PvkStepKind kind;
  std::string_view name;
  std::string_view variant{};
};

struct PvkEntry {
  int number;
  std::string_view introducedIn;  // informational
  std::span<const PvkStep> steps;
};

enum class PvkPvoLayout { current, older };

inline constexpr int kPvkEntityCount = 13;
inline constexpr int kPvkEntryCount = 55;

// The 13 entities in the order of the walk's document.
[[nodiscard]] std::span<const PvkEntity> pvkEntities();
// The index of an entity in pvkEntities(), or -1.
[[nodiscard]] int pvkEntityIndex(std::string_view name);
[[nodiscard]] std::span<const PvkEntry> pvkEntries();
// The fields of a settings block; "user.pvo" by layout.
[[nodiscard]] std::span<const PvkField> pvkSingleFields(std::string_view block, PvkPvoLayout layout);
// Exchange rates by variant ("base", "2"); empty for another.
[[nodiscard]] std::span<const PvkField> pvkRateFields(std::string_view variant);
[[nodiscard]] std::span<const PvkField> pvkInvestmentExtensionFields();
[[nodiscard]] std::span<const PvkField> pvkUidFields();
[[nodiscard]] std::span<const PvkField> pvkVersionUidFields();

}  // namespace pv
