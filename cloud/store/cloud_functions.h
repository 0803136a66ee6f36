// Where the maker's cloud functions are: the one base address of this build
// and the address of one function under it.
#pragma once

#include <QUrl>


namespace pv {

// PV_CLOUD_FUNCTIONS_BASE as built; empty when the build names none.
[[nodiscard]] QUrl builtCloudFunctionsBase();

// An https address with a host and nothing but a path after it, or with
// `allowLoopbackHttp` also http://127.0.0.1.
[[nodiscard]] bool usableCloudFunctionsBase(const QUrl& base, bool allowLoopbackHttp) noexcept;

// `function` as the last path segment under `base`.
[[nodiscard]] QUrl cloudFunctionUrl(const QUrl& base, const QString& function);

}  // namespace pv
