/*
 * Turns bytes into console-safe text. Printable ASCII is kept, and valid UTF-8 sequences for code
 * points of U+00A0 or above are copied whole. Every other byte becomes \xNN, and output stops
 * after max_shown input bytes.
 */
#include "model/PrintableText.h"

#include <algorithm>
#include <cstdio>

namespace agim {
namespace {

// Length of the valid UTF-8 sequence of two to four bytes starting at text[i], or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned min = 0;
  unsigned code = 0;
  // Lead bytes C0, C1 and F5 to FF are never accepted, because they cannot start a sequence that
  // passes the checks below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  // Rejects overlong forms, surrogates and values beyond U+10FFFF. For example, E0 80 80 decodes
  // to 0, which is below the minimum 0x800, so all three bytes are escaped one by one.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // C1 control characters (U+0080..U+009F) act on terminals as their 8-bit forms do.
  if (code < 0xA0) return 0;
  return length;
}

}  // namespace

std::string Printable_Text(std::string_view text, std::size_t max_shown) {
  std::string out;
  out.reserve(std::min(text.size(), max_shown) + 8);
  std::size_t i = 0;
  // The limit counts input bytes. A UTF-8 sequence that starts before the limit is copied whole,
  // even if it ends past it.
  while (i < text.size() && i < max_shown) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t run = c >= 0x80 ? utf8_sequence(text, i) : 0;
    if (run > 0) {
      out.append(text.substr(i, run));
      i += run;
      continue;
    }
    char escaped[8];
    // For example, byte 0x1B becomes the four characters \x1B, which fit the 8-byte buffer with
    // its terminator.
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
    out += escaped;
    ++i;
  }
  if (i < text.size()) out += "...";
  return out;
}

}  // namespace agim
