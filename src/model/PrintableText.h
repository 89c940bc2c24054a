// Bytes from a file or a command line made fit for a one-line console message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace agim {

// `text` with every control byte, DEL and byte that is not part of a valid UTF-8 sequence
// written as \xNN, so that nothing read from a file can move the cursor, ring the bell or
// garble a terminal; at most `max_shown` bytes of `text`, then "..." when it was cut. Text that
// is already printable comes back unchanged, so escaping twice changes nothing.
std::string Printable_Text(std::string_view text, std::size_t max_shown = 4096);

}  // namespace agim
