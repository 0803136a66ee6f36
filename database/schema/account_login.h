// The online-banking address of an account: its own login address, else its
// bank's website. Pure.
#pragma once

#include <QUrl>

#include <optional>

namespace pv {

struct Account;
struct Bank;

// `login_url` trimmed, or the trimmed website of `bank` when that is NULL or
// blank. None when both are blank, and none when the chosen address is not
// an http or https address: such an address is never opened.
[[nodiscard]] std::optional<QUrl> accountLoginAddress(const Account& account, const Bank* bank);

}  // namespace pv
