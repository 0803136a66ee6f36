// What the program's bundle says of itself: its identifier, its version and
// the release's public Ed25519 key (Base64) that updates must be signed
// with, compiled in as a resource from the build's settings.
#pragma once

#include <QByteArray>
#include <QString>

namespace pv::host {

struct BundleInfo {
  QString identifier;
  QString version;
  QString updatePublicKey;  // empty when the build carries none

  friend bool operator==(const BundleInfo&, const BundleInfo&) = default;
};

// From the resource's JSON; an entry that is missing or not a text reads as
// empty.
[[nodiscard]] BundleInfo bundleInfoOf(const QByteArray& json);
// The compiled-in resource.
[[nodiscard]] BundleInfo compiledInBundleInfo();

}  // namespace pv::host
