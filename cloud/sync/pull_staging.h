// The fetched pages of one pull, from its fetch to its apply: each page's
// records opened and decoded, the skipped stamps it remembers and forgets,
// and the cursor after a main-pass page. The pages stay in memory, packed,
// while their bytes stay within a bound; past it every page goes to a
// staging file of the system's temporary folder, each sealed with
// XChaCha20-Poly1305 under a key that lives only in this object and bound to
// its place in the file, so no opened row reaches the disk in the clear. The
// file is removed when the object goes (at once where the system allows).
// The room of held pages goes back to the system soon after they are spilled
// or all taken. One thread at a time; all pages are appended before the
// first is taken.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/json_text.h"

namespace pv {

class Sodium;

// A record of a page that opened, as row application takes it.
struct StagedRecord {
  QString recordType;
  QString recordUid;
  qint64 stampMillis = 0;
  bool deleted = false;
  OrderedJson row;
};

struct StagedPage {
  bool window = false;  // read in the overlap window
  // Some record of the page was new to the pull: its stamps are kept and
  // forgotten, and the uid key record marked seen.
  bool opened = false;
  bool uidKeyRecord = false;
  std::vector<StagedRecord> decoded;
  std::map<QString, qint64> remember;  // skipped record stamps, by uid
  std::vector<QString> forget;
  // The main pass's cursor after this page: record uid and server micros.
  std::optional<std::pair<QString, std::int64_t>> cursorAfter;
};

class PullStaging {
 public:
  static constexpr std::size_t kHeldBytes = std::size_t{64} << 20;

  // Holds at most `heldBytes` of packed pages in memory. Throws
  // ArgumentError without `sodium`.
  explicit PullStaging(std::shared_ptr<const Sodium> sodium, std::size_t heldBytes = kHeldBytes);
  ~PullStaging();
  PullStaging(const PullStaging&) = delete;
  PullStaging& operator=(const PullStaging&) = delete;

  // Throws Error when the staging file cannot be made or written, StateError
  // once a page has been taken.
  void append(const StagedPage& page);
  // The next page in the order appended; none after the last. Throws Error
  // when the staging file cannot be read or a chunk does not open.
  [[nodiscard]] std::optional<StagedPage> takeNext();

  [[nodiscard]] std::size_t pages() const noexcept { return pages_; }
  // Packed bytes in memory now.
  [[nodiscard]] std::size_t heldBytes() const noexcept { return heldBytes_; }
  [[nodiscard]] bool spilled() const noexcept { return file_ != nullptr; }

 private:
  void spill();
  void writeChunk(const std::string& page);
  [[nodiscard]] std::string readChunk();

  std::shared_ptr<const Sodium> sodium_;
  std::size_t bound_;
  std::deque<std::string> held_;
  std::size_t heldBytes_ = 0;
  std::size_t mostHeldBytes_ = 0;
  std::size_t pages_ = 0;
  std::size_t taken_ = 0;
  std::FILE* file_ = nullptr;
  std::optional<SecretBytes> key_;
  std::uint64_t chunksWritten_ = 0;
};

// The bytes written to staging files in this process so far, for tests and
// benchmarks.
[[nodiscard]] std::uint64_t pullStagingBytesWritten() noexcept;

}  // namespace pv
