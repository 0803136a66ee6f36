// Web addresses read from rows (an account's online-banking address, a bank's
// or payee's website). They may come from another computer or a legacy file,
// so only http and https addresses are ever handed on to be opened. Pure.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace pv {

// The trimmed text as a URL when it parses strictly, has the scheme http or
// https (in any case) and names a host; none otherwise (blank, another scheme
// such as file: or javascript:, no scheme at all).
[[nodiscard]] std::optional<QUrl> openableWebAddress(const QString& text);

}  // namespace pv
