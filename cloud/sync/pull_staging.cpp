#include "cloud/sync/pull_staging.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string_view>

#include "cloud/keys/codec/json_reader.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/free_memory.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

std::atomic<std::uint64_t> stagingBytesWritten{0};

constexpr std::uint8_t kPageInWindow = 1;
constexpr std::uint8_t kPageOpened = 2;
constexpr std::uint8_t kPageUidKeyRecord = 4;
constexpr std::uint8_t kPageCursor = 8;

// Held pages of more than this, once let go, are handed back to the system.
constexpr std::size_t kTrimmedBytes = std::size_t{1} << 20;

// A chunk of the file: its sealed length, its nonce, then the sealed page.
constexpr std::size_t kChunkLengthBytes = sizeof(std::uint32_t);

// Pages in the machine's own byte order: they never leave the process.
class PagePacker {
 public:
  void byte(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
  template <class T>
  void number(T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out_.append(bytes, sizeof(T));
  }
  void text(std::string_view bytes) {
    number(static_cast<std::uint32_t>(bytes.size()));
    out_.append(bytes);
  }
  void text(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    text(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  }
  [[nodiscard]] std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class PageUnpacker {
 public:
  explicit PageUnpacker(std::string_view in) : in_(in) {}

  std::uint8_t byte() { return static_cast<std::uint8_t>(take(1).front()); }
  template <class T>
  T number() {
    T value;
    std::memcpy(&value, take(sizeof(T)).data(), sizeof(T));
    return value;
  }
  std::string_view bytes() { return take(number<std::uint32_t>()); }
  QString text() {
    const std::string_view utf8 = bytes();
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  }
  [[nodiscard]] bool atEnd() const noexcept { return at_ == in_.size(); }

 private:
  std::string_view take(std::size_t count) {
    if (count > in_.size() - at_) throw StateError("a staged page of the pull is malformed");
    const std::string_view part = in_.substr(at_, count);
    at_ += count;
    return part;
  }

  std::string_view in_;
  std::size_t at_ = 0;
};

std::string packedPage(const StagedPage& page) {
  PagePacker out;
  out.byte(static_cast<std::uint8_t>((page.window ? kPageInWindow : 0) | (page.opened ? kPageOpened : 0) |
                                     (page.uidKeyRecord ? kPageUidKeyRecord : 0) | (page.cursorAfter ? kPageCursor : 0)));
  if (page.cursorAfter) {
    out.text(page.cursorAfter->first);
    out.number<std::int64_t>(page.cursorAfter->second);
  }
  out.number(static_cast<std::uint32_t>(page.decoded.size()));
  for (const StagedRecord& record : page.decoded) {
    out.text(record.recordType);
    out.text(record.recordUid);
    out.number<std::int64_t>(record.stampMillis);
    out.byte(record.deleted ? 1 : 0);
    out.text(dumpJson(record.row));
  }
  out.number(static_cast<std::uint32_t>(page.remember.size()));
  for (const auto& [uid, millis] : page.remember) {
    out.text(uid);
    out.number<std::int64_t>(millis);
  }
  out.number(static_cast<std::uint32_t>(page.forget.size()));
  for (const QString& uid : page.forget) out.text(uid);
  return out.take();
}

StagedPage unpackedPage(std::string_view bytes) {
  PageUnpacker in(bytes);
  StagedPage page;
  const std::uint8_t flags = in.byte();
  page.window = (flags & kPageInWindow) != 0;
  page.opened = (flags & kPageOpened) != 0;
  page.uidKeyRecord = (flags & kPageUidKeyRecord) != 0;
  if ((flags & kPageCursor) != 0) {
    QString uid = in.text();
    page.cursorAfter.emplace(std::move(uid), in.number<std::int64_t>());
  }
  const auto decoded = in.number<std::uint32_t>();
  page.decoded.reserve(decoded);
  for (std::uint32_t i = 0; i < decoded; ++i) {
    StagedRecord record;
    record.recordType = in.text();
    record.recordUid = in.text();
    record.stampMillis = in.number<std::int64_t>();
    record.deleted = in.byte() != 0;
    record.row = parseJsonWithin(in.bytes());
    page.decoded.push_back(std::move(record));
  }
  const auto remembered = in.number<std::uint32_t>();
  for (std::uint32_t i = 0; i < remembered; ++i) {
    QString uid = in.text();
    page.remember.emplace(std::move(uid), in.number<std::int64_t>());
  }
  const auto forgotten = in.number<std::uint32_t>();
  page.forget.reserve(forgotten);
  for (std::uint32_t i = 0; i < forgotten; ++i) page.forget.push_back(in.text());
  if (!in.atEnd()) throw StateError("a staged page of the pull is malformed");
  return page;
}

// What a chunk's seal binds: its place in the file.
std::array<char, sizeof(std::uint64_t)> chunkPlaceOf(std::uint64_t chunk) {
  std::array<char, sizeof(std::uint64_t)> place{};
  std::memcpy(place.data(), &chunk, place.size());
  return place;
}

std::span<unsigned char> chunkBytesOf(std::string& bytes, std::size_t from, std::size_t count) {
  return {reinterpret_cast<unsigned char*>(bytes.data()) + from, count};
}

}  // namespace

PullStaging::PullStaging(std::shared_ptr<const Sodium> sodium, std::size_t heldBytes)
    : sodium_(std::move(sodium)), bound_(heldBytes) {
  if (!sodium_) throw ArgumentError("sodium", "must be given");
}

PullStaging::~PullStaging() {
  if (file_ != nullptr) std::fclose(file_);
}

void PullStaging::append(const StagedPage& page) {
  if (taken_ > 0) throw StateError("a page was staged after the apply began");
  std::string bytes = packedPage(page);
  ++pages_;
  if (file_ != nullptr) {
    writeChunk(bytes);
    return;
  }
  heldBytes_ += bytes.size();
  held_.push_back(std::move(bytes));
  mostHeldBytes_ = std::max(mostHeldBytes_, heldBytes_);
  if (heldBytes_ > bound_) spill();
}

std::optional<StagedPage> PullStaging::takeNext() {
  if (taken_ == pages_) return std::nullopt;
  std::string bytes;
  if (file_ != nullptr) {
    bytes = readChunk();
  } else {
    bytes = std::move(held_.front());
    held_.pop_front();
    heldBytes_ -= bytes.size();
  }
  ++taken_;
  if (taken_ == pages_ && file_ == nullptr && mostHeldBytes_ >= kTrimmedBytes) returnFreeMemorySoon();
  return unpackedPage(bytes);
}

void PullStaging::spill() {
  // Removed on close, and at once where the system allows.
  file_ = std::tmpfile();
  if (file_ == nullptr) throw Error("the pull's staging file could not be made");
  key_.emplace(Sodium::kKeyBytes);
  sodium_->randomBytes(key_->span());
  while (!held_.empty()) {
    writeChunk(held_.front());
    heldBytes_ -= held_.front().size();
    held_.pop_front();
  }
  if (mostHeldBytes_ >= kTrimmedBytes) returnFreeMemorySoon();
}

void PullStaging::writeChunk(const std::string& page) {
  const std::size_t sealed = page.size() + Sodium::kTagBytes;
  std::string chunk(kChunkLengthBytes + Sodium::kNonceBytes + sealed, '\0');
  const auto length = static_cast<std::uint32_t>(sealed);
  std::memcpy(chunk.data(), &length, kChunkLengthBytes);
  const std::span<unsigned char> nonce = chunkBytesOf(chunk, kChunkLengthBytes, Sodium::kNonceBytes);
  sodium_->randomBytes(nonce);
  const std::size_t body = kChunkLengthBytes + Sodium::kNonceBytes;
  std::memcpy(chunk.data() + body, page.data(), page.size());
  const auto place = chunkPlaceOf(chunksWritten_);
  sodium_->sealXChaCha20Poly1305InPlace(chunkBytesOf(chunk, body, sealed), QByteArrayView(place.data(), place.size()), nonce,
                                        key_->span());
  if (std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size()) {
    throw Error("the pull's staging file could not be written");
  }
  ++chunksWritten_;
  stagingBytesWritten.fetch_add(chunk.size(), std::memory_order_relaxed);
}

std::string PullStaging::readChunk() {
  if (taken_ == 0 && (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)) {
    throw Error("the pull's staging file could not be read");
  }
  std::string head(kChunkLengthBytes + Sodium::kNonceBytes, '\0');
  std::uint32_t length = 0;
  if (std::fread(head.data(), 1, head.size(), file_) != head.size()) {
    throw Error("the pull's staging file could not be read");
  }
  std::memcpy(&length, head.data(), kChunkLengthBytes);
  if (length < Sodium::kTagBytes) throw Error("the pull's staging file could not be read");
  std::string chunk(length, '\0');
  if (std::fread(chunk.data(), 1, chunk.size(), file_) != chunk.size()) {
    throw Error("the pull's staging file could not be read");
  }
  const auto place = chunkPlaceOf(taken_);
  const std::size_t plain = sodium_->openXChaCha20Poly1305InPlace(
      chunkBytesOf(chunk, 0, chunk.size()), QByteArrayView(place.data(), place.size()),
      chunkBytesOf(head, kChunkLengthBytes, Sodium::kNonceBytes), key_->span());
  chunk.resize(plain);
  return chunk;
}

std::uint64_t pullStagingBytesWritten() noexcept { return stagingBytesWritten.load(std::memory_order_relaxed); }

}  // namespace pv
