// ModelTokenScanner: reads the whitespace-separated tokens of model text (ints, floats, single
// separator characters), rounding numbers as classic-locale stream extraction does, from text
// held in memory or handed over window by window by a source.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

namespace agim {

// What one token read produced.
enum class TokenStatus {
  kOk,          // the token was read; the scanner is past it
  kEndOfText,   // only whitespace was left
  kNotANumber,  // the token is not (wholly) the number asked for
  kOutOfRange,  // a well-formed number too large for its type
  kTooLong,     // a token longer than kMaxTokenBytes
};

// The longest token a model text may hold: no number needs anywhere near as many bytes, and
// a reader that hands the text over in windows never has to hold more than this of one token.
inline constexpr std::size_t kMaxTokenBytes = std::size_t{1} << 20;

// Line and column (both 1-based, columns count bytes) of a place in the text.
struct TextPlace {
  std::size_t line = 1;    // 1 + line breaks before the place (CR, LF and CRLF each end a line)
  std::size_t column = 1;  // 1 + bytes since the last line break
};

// A forward scanner over a text. Every read first skips whitespace (blank, tab, line feed,
// vertical tab, form feed, carriage return), then reads one token. A number must make up its
// whole token: it ends at whitespace or the end of the text ("0.72.46063", "0x1p3" and "0,5"
// are malformed tokens, not two numbers). The one exception is the last float of a record,
// which the end-of-record separator may touch ("0.5#"). A failed read leaves the scanner at
// the start of the offending token, where token_start() names it. Nothing is allocated while
// reading and nothing outside the current window is ever touched.
class ModelTokenScanner {
 public:
  // Hands the text over in windows. Each window must end just after a whitespace byte, at the
  // end of the text, or after more than kMaxTokenBytes bytes of one token (which the scanner
  // then rejects as too long), so that no token of an acceptable length is split.
  class Source {
   public:
    virtual ~Source() = default;
    // Makes [begin, end) the next window; false (and an empty window) at the end of the text.
    // The previous window's bytes may be overwritten.
    virtual bool next(const char*& begin, const char*& end) = 0;
  };

  // Scans the `length` bytes at `text`; the text need not end in a zero byte.
  ModelTokenScanner(const char* text, std::size_t length)
      : begin_(text), cur_(text), end_(text + length), token_(text), total_(length) {}
  // Scans the windows of `source`, a text of `length` bytes (used only by remaining()).
  ModelTokenScanner(Source& source, std::size_t length) : source_(&source), total_(length) {}

  // True for the characters classic-locale extraction skips as whitespace.
  static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  // True for a decimal digit.
  static bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10u; }
  // True for a character that can begin a number: a digit, '+', '-' or '.'.
  static bool can_begin_number(char c) { return is_digit(c) || c == '+' || c == '-' || c == '.'; }

  // Skips whitespace (moving on to the next window when this one is used up) and marks where
  // the next token begins.
  void skip_space() {
    while (true) {
      while (cur_ != end_ && is_space(*cur_)) ++cur_;
      if (cur_ != end_ || source_ == nullptr || !next_window()) break;
    }
    token_ = cur_;
  }

  // Reads an optionally signed decimal int ("7", "-3", "+12") that makes up its whole token.
  // Overflow is kOutOfRange.
  TokenStatus read_int(int& out) {
    skip_space();
    if (cur_ == end_) return TokenStatus::kEndOfText;
    const char* p = cur_;
    // A sign must be followed by a digit; from_chars takes '-' but not '+'.
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (digits == end_ || !is_digit(*digits)) return too_long_or(TokenStatus::kNotANumber);
    if (*p == '+') p = digits;
    int value = 0;
    const std::from_chars_result r = std::from_chars(p, end_, value);
    if (static_cast<std::size_t>(r.ptr - cur_) > kMaxTokenBytes) return TokenStatus::kTooLong;
    if (!ends_token(r.ptr)) return too_long_or(TokenStatus::kNotANumber);
    if (r.ec != std::errc()) return TokenStatus::kOutOfRange;
    out = value;
    cur_ = r.ptr;
    return TokenStatus::kOk;
  }

  // Reads a decimal float that makes up its whole token (or, with `separator_may_touch`, is
  // followed directly by one character that cannot begin a number and then whitespace or the
  // end): optional sign, digits with an optional fraction (at least one digit in all: "1.",
  // ".5"), optional exponent ("e-3"), rounded once to float. Rejects what extraction rejects:
  // "inf", "nan", a bare "." or sign, an exponent mark without digits ("1e", "1e+"), and
  // magnitudes above the float range. Values too small for a float become a zero of the same
  // sign, as extraction gives them.
  [[gnu::always_inline]] TokenStatus read_float(float& out, bool separator_may_touch = false) {
    const char* start = next_token_start();
    if (start != nullptr && read_short_float(start, out)) return TokenStatus::kOk;
    while (cur_ != end_ && is_space(*cur_)) ++cur_;
    if (cur_ == end_) skip_space();  // on to the next window, if any
    token_ = cur_;
    if (cur_ == end_) return TokenStatus::kEndOfText;
    return read_long_float(out, separator_may_touch);
  }

  // Reads the next non-whitespace character, whatever it is.
  TokenStatus read_char(char& out) {
    skip_space();
    if (cur_ == end_) return TokenStatus::kEndOfText;
    out = *cur_++;
    return TokenStatus::kOk;
  }

  // Where the token of the last read (successful or not) begins, or the end of the text.
  const char* token_start() const { return token_; }
  // Where the next read starts.
  const char* position() const { return cur_; }
  // Bytes not yet consumed.
  std::size_t remaining() const {
    const std::size_t done = consumed_ + static_cast<std::size_t>(cur_ - begin_);
    const std::size_t total = std::max(total_, consumed_ + static_cast<std::size_t>(end_ - begin_));
    return total - done;
  }
  // True when nothing but whitespace remains (skips it).
  bool at_end() {
    skip_space();
    return cur_ == end_;
  }

  // Line and column in the whole text of `place` (a pointer into the current window, or its
  // end).
  TextPlace place_of(const char* place) const;
  // The token at `place` for a message: quoted, at most a few dozen bytes, control and
  // non-ASCII bytes escaped; "end of file" when only whitespace is left.
  std::string describe_token(const char* place) const;

  // Keeps the place and text of the token at `place` (in the current window) for a message
  // that may be written after later reads have moved on to another window.
  void pin(const char* place) {
    pin_ = place;
    pin_resolved_ = false;
  }
  TextPlace pinned_place() const { return pin_resolved_ ? pin_place_ : place_of(pin_); }
  std::string pinned_token() const { return pin_resolved_ ? pin_text_ : describe_token(pin_); }

 private:
  // Bytes that must be left in the window for the quick float path, which then reads without
  // testing for the window's end: its longest token is 40 bytes and it looks one byte past it.
  // The block masks see to it: a token's start has the rest of its block and the next one after
  // it.
  static constexpr std::ptrdiff_t kQuickSpan = 48;

  // Where the token after the current position starts, from masks of 64-byte blocks of the
  // window; null when the window holds too little for a block and the one after it. Reading
  // one token after another, the start of the next comes from clearing one bit of a mask
  // rather than from the end of the token before, which is known only once that token is read:
  // the reads then overlap. The masks of the block after the current one are kept too, for
  // tokens that start in the current block and end in the next.
  // The masks stay in step with the position only through quick float reads (which keep
  // synced_ at the position); any other move of the position starts them over.
  [[gnu::always_inline]] const char* next_token_start() {
    constexpr std::ptrdiff_t kBlock = 64;
    // A token starting in the current block has the next block after it in the window.
    static_assert(kBlock >= kQuickSpan, "the next block covers the quick path's span");
    if (cur_ != synced_) {
      if (end_ - cur_ < 2 * kBlock) return nullptr;
      // The first byte starts a token unless it is a blank: the position is never inside one.
      block_ = cur_;
      blanks_ = block_masks(cur_, marks_);
      next_blanks_ = block_masks(cur_ + kBlock, next_marks_);
      starts_ = ~blanks_ & ((blanks_ << 1) | 1);
      synced_ = cur_;
    }
    while (starts_ == 0) {
      // The rest of the block is blanks or the end of the current token: on to the next one.
      if (end_ - block_ < 3 * kBlock) return nullptr;
      const std::uint64_t last_blank = blanks_ >> 63;
      block_ += kBlock;
      blanks_ = next_blanks_;
      marks_ = next_marks_;
      next_blanks_ = block_masks(block_ + kBlock, next_marks_);
      starts_ = ~blanks_ & ((blanks_ << 1) | last_blank);
    }
    return block_ + std::countr_zero(starts_);
  }

  // Bit i set when byte i of the 64 at `p` is whitespace; the same for exponent marks ('e' or
  // 'E') in `marks`.
#if defined(__SSSE3__)
  [[gnu::always_inline]] static std::uint64_t block_masks(const char* p, std::uint64_t& marks) {
    // A byte is whitespace when it equals the table entry its low four bits pick: blank for 0,
    // tab to carriage return for 9 to 13, and a zero byte, which no byte with those low bits
    // equals, elsewhere; bytes of 0x80 and above look up zero and never match.
    const __m128i table = _mm_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
    std::uint64_t mask = 0;
    marks = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const __m128i blank = _mm_cmpeq_epi8(_mm_shuffle_epi8(table, bytes), bytes);
      const __m128i mark = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
      mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(blank))) << (16 * i);
      marks |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(mark))) << (16 * i);
    }
    return mask;
  }
#else
  static std::uint64_t block_masks(const char* p, std::uint64_t& marks) {
    std::uint64_t mask = 0;
    marks = 0;
    for (int i = 0; i < 64; ++i) {
      mask |= static_cast<std::uint64_t>(is_space(p[i])) << i;
      marks |= static_cast<std::uint64_t>((p[i] | 0x20) == 'e') << i;
    }
    return mask;
  }
#endif

  // True when `p` ends a token: whitespace or the end of the window.
  bool ends_token(const char* p) const { return p == end_ || is_space(*p); }

  // `status`, unless the token at the current position is longer than kMaxTokenBytes.
  TokenStatus too_long_or(TokenStatus status) const {
    const std::size_t left = static_cast<std::size_t>(end_ - cur_);
    if (left <= kMaxTokenBytes) return status;
    const char* p = cur_;
    const char* stop = cur_ + kMaxTokenBytes + 1;
    while (p != stop && !is_space(*p)) ++p;
    return p == stop ? TokenStatus::kTooLong : status;
  }

  // How many bytes of [from, to) equal `c`, counted in blocks of at most 255 so that the
  // compiler keeps one byte-wide counter per vector lane.
  static std::size_t count_byte(const char* from, const char* to, char c) {
    std::size_t total = 0;
    while (from != to) {
      const std::size_t block = std::min<std::size_t>(static_cast<std::size_t>(to - from), 255);
      unsigned char in_block = 0;
      for (std::size_t i = 0; i < block; ++i)
        in_block = static_cast<unsigned char>(in_block + (from[i] == c));
      total += in_block;
      from += block;
    }
    return total;
  }

  // Counts the line breaks in [from, to) (CR, LF and CRLF each count once; `after_cr` says
  // whether the byte before `from` was a CR and is left saying whether the last one was).
  static std::size_t count_breaks(const char* from, const char* to, bool& after_cr) {
    if (from == to) return 0;
    std::size_t breaks = count_byte(from, to, '\n');
    if (after_cr && *from == '\n') --breaks;  // the LF of a CRLF split between two windows
    const char* p = from;
    while (true) {
      p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(to - p)));
      if (p == nullptr) break;
      ++p;
      if (p == to || *p != '\n') ++breaks;  // a CR of its own; a CRLF was counted at its LF
    }
    after_cr = to[-1] == '\r';
    return breaks;
  }

  // Leaves the current window, counting its line breaks for later places, and takes the next
  // one from the source. False at the end of the text.
  bool next_window() {
    if (pin_ != nullptr && !pin_resolved_) {
      pin_place_ = place_of(pin_);
      pin_text_ = describe_token(pin_);
      pin_resolved_ = true;
    }
    if (begin_ != end_) {
      bool cr = after_cr_;
      lines_before_ += count_breaks(begin_, end_, cr);
      const char* last_break = end_;
      while (last_break != begin_ && last_break[-1] != '\n' && last_break[-1] != '\r') --last_break;
      if (last_break != begin_) {
        column_before_ = static_cast<std::size_t>(end_ - last_break);
      } else {
        column_before_ += static_cast<std::size_t>(end_ - begin_);
      }
      after_cr_ = cr;
      consumed_ += static_cast<std::size_t>(end_ - begin_);
    }
    const char* begin = nullptr;
    const char* end = nullptr;
    const bool more = source_->next(begin, end) && begin != end;
    begin_ = cur_ = token_ = more ? begin : nullptr;
    synced_ = nullptr;  // the block masks were of the window left behind
    end_ = more ? end : nullptr;
    return more;
  }

  // The eight bytes at `p`, first byte lowest.
  static std::uint64_t load8(const char* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }
  // How many of the eight bytes of `v` are decimal digits before the first that is not.
  static int leading_digits(std::uint64_t v) {
    const std::uint64_t not_digit =
        ((v + 0x4646464646464646ull) | (v - 0x3030303030303030ull)) & 0x8080808080808080ull;
    return not_digit == 0 ? 8 : std::countr_zero(not_digit) >> 3;
  }
  // The value of the first `k` (0 to 8) bytes of `v`, all decimal digits; 0 when k is 0.
  static std::uint64_t digits_value(std::uint64_t v, int k) {
    v -= 0x3030303030303030ull;  // digit bytes to 0..9; borrows only reach the bytes after them
    // Drops the bytes after the digits and puts zeros in front of them (two shifts, so that
    // dropping all eight stays a defined shift).
    v = (v << (4 * (8 - k))) << (4 * (8 - k));
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    return v & 0xFFFFFFFFull;
  }

  // The value of the first `k` (1 to 4) bytes of `v`, all decimal digits, first byte lowest.
  [[gnu::always_inline]] static int four_digits_value(std::uint32_t v, int k) {
    v -= 0x30303030u;       // digit bytes to 0..9; borrows only reach the bytes after them
    v <<= 8 * (4 - k);      // drops the bytes after the digits, zeros in front of them
    v = v * 10 + (v >> 8);  // bytes 0 and 2: the two-digit values of the two pairs
    return static_cast<int>(((v & 0x00FF00FFu) * (1 + (100u << 16))) >> 16);
  }

  // The quick path of read_float for the common spellings of the token at `start`: a mantissa
  // read_short_mantissa takes, an exponent of at most four digits, the two scaling the mantissa
  // by 10^-30 to 10^22, and whitespace right after the token. The mantissa is exact in a
  // double, one multiply by a power of ten rounds it to double, and rounding that double to
  // float gives the correctly rounded float unless the double sits too near a point halfway
  // between two floats. Anything else (longer numbers, bad or far exponents, near-halfway
  // doubles, text that is not a number) returns false without moving, for the full path to
  // read. Needs the block masks in step, `start` being the start they give.
  [[gnu::always_inline]] bool read_short_float(const char* start, float& out) {
    // 10^(i-30): exact for i >= 30, the double nearest it below.
    static constexpr double kPow10[53] = {
        1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17,
        1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,
        1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,
        1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22};
    // kPow10, then the same powers negated: the sign comes with the scale, in the one multiply,
    // as a branch on it would mispredict for every other token of signed data.
    static constexpr auto kSignedPow10 = [] {
      std::array<double, 106> scale{};
      for (std::size_t i = 0; i < 53; ++i) {
        scale[i] = kPow10[i];
        scale[i + 53] = -kPow10[i];
      }
      return scale;
    }();
    const char* p = start;
    const bool negative = *p == '-';
    p += (negative || *p == '+') ? 1 : 0;
    std::uint64_t mantissa = 0;
    int exponent = 0;
    // Whether the token has an exponent mark, from the block masks: known long before the
    // mantissa's end says so, which makes the branch on it cheap when it mispredicts, as it
    // does often for data that mixes spellings. Without a mark, the whitespace test after the
    // mantissa is all the check there is to make.
    const std::uint64_t first = starts_ & (0 - starts_);  // the token's start
    const std::uint64_t blanks_after = blanks_ & (0 - first);
    // From the start to the next blank, or to the block's end and on into the next block.
    const std::uint64_t token_bits = (blanks_after & (0 - blanks_after)) - first;
    const std::uint64_t next_token_bits = (next_blanks_ & (0 - next_blanks_)) - 1;
    const bool marked = ((marks_ & token_bits) | (next_marks_ & next_token_bits &
                                                  (0 - static_cast<std::uint64_t>(blanks_after == 0)))) != 0;
    if (!read_short_mantissa(p, mantissa, exponent)) return false;
    if (marked) {
      if ((*p | 0x20) != 'e') return false;  // a mark elsewhere: not a number
      const char* q = p + 1;
      const bool exponent_negative = *q == '-';
      q += (exponent_negative || *q == '+') ? 1 : 0;
      const std::uint64_t v = load8(q);
      const int k = leading_digits(v);
      if (k == 0 || k > 4) return false;  // no digits, or far out
      const int value = four_digits_value(static_cast<std::uint32_t>(v), k);
      exponent += exponent_negative ? -value : value;
      p = q + k;
    }
    if (!is_space(*p)) return false;
    if (exponent < -30 || exponent > 22) return false;
    // The mantissa is exact in a double. Times an exact power of ten the product is rounded
    // once; times the double nearest 10^-k it is rounded twice, each time by at most half a
    // unit of the last place, so d is within two units of the exact value. Unless d lies
    // within four units of a point halfway between two floats, the exact value is on the same
    // side of it and rounds to the same float. d is 0 or between 1e-30 and 1e38 (the mantissa
    // is below 10^16): a normal float result, never a subnormal one.
    const double d = static_cast<double>(mantissa) * kSignedPow10[exponent + 30 + (negative ? 53 : 0)];
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;  // bits a float drops
    constexpr std::uint64_t kHalfway = std::uint64_t{1} << 28;           // a float's half step
    if ((bits & kBelowFloat) - (kHalfway - 4) <= 8) return false;        // too near halfway
    out = static_cast<float>(d);
    token_ = start;
    cur_ = synced_ = p;
    starts_ &= starts_ - 1;  // the token read; no other token starts before its end
    return true;
  }

#if defined(__SSSE3__)
  // The mantissa of the quick path (digits with at most one full stop among or after them,
  // at most 15 bytes, at least one digit) from one 16-byte look. Byte masks find where the
  // digits and the stop are; the bytes past the mantissa are cleared and one shuffle drops the
  // stop, leaving the digits at the front of the register with zeros after them, and three
  // multiply-adds fold the 16 bytes into two 8-digit halves. That reads the digits as a
  // 16-digit integer: the mantissa times 10^(16 - digits), exact in a double for at most 15
  // digits (the mantissa times 5^(16 - digits) stays below 2^53), and `exponent` is left at
  // the digits before the stop minus 16. Leaves `p` just past the mantissa. False for anything
  // longer or without a digit, for the full path to read.
  [[gnu::always_inline]] static bool read_short_mantissa(const char*& p, std::uint64_t& mantissa,
                                                         int& exponent) {
    // Row i: the shuffle that drops byte i (and moves a zero into the last byte).
    alignas(16) static constexpr auto kDropByte = [] {
      std::array<std::array<std::uint8_t, 16>, 16> rows{};
      for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j)
          rows[i][j] = static_cast<std::uint8_t>(j < i ? j : (j < 15 ? j + 1 : 0x80));
      }
      return rows;
    }();
    // Sixteen set bytes, then sixteen clear ones: the 16 bytes at 16 - n keep the first n.
    static constexpr std::uint8_t kKeepFirst[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    const std::uint32_t digit_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(digit));
    const std::uint32_t stop_bits =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    // The stop belongs to the mantissa only right after the leading digits.
    const std::uint32_t not_digit = ~digit_bits;
    const std::uint32_t first_other = not_digit & (0u - not_digit);
    const std::uint32_t stop = first_other & stop_bits;
    // (The bits above the 16 of the masks are clear: counting zeros never meets a zero word.)
    const int end = __builtin_ctz(~(digit_bits | stop));  // bytes of the mantissa; 16: it may go on
    if (end >= 16 || end == static_cast<int>(stop != 0)) return false;
    const int leading = __builtin_ctz(first_other);  // digits before the stop
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepFirst + 16 - end));
    const __m128i drop = _mm_load_si128(reinterpret_cast<const __m128i*>(kDropByte[leading].data()));
    const __m128i packed = _mm_shuffle_epi8(_mm_and_si128(values, keep), drop);
    const __m128i pairs =
        _mm_maddubs_epi16(packed, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    const __m128i narrow = _mm_packs_epi32(quads, quads);  // four-digit values fit 16 bits
    const __m128i eights = _mm_madd_epi16(narrow, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    const std::uint64_t high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    const std::uint64_t low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    mantissa = high * 100000000u + low;
    exponent = leading - 16;
    p += end;
    return true;
  }
#else
  // The mantissa of the quick path: up to eight digits, the stop, up to eight more digits,
  // each run of up to eight read from one 8-byte load; runs of eight take a second look.
  // Leaves `p` just past the mantissa, `exponent` at minus the digits after the stop. False
  // for more than 16 digits in a row, for the full path to read.
  [[gnu::always_inline]] static bool read_short_mantissa(const char*& p, std::uint64_t& mantissa,
                                                         int& exponent) {
    static constexpr std::uint64_t kScale[9] = {1,      10,      100,      1000,     10000,
                                                100000, 1000000, 10000000, 100000000};
    std::uint64_t v = load8(p);
    int k = leading_digits(v);
    mantissa = digits_value(v, k);  // wraps only past 19 digits, sent away below
    int digits = k;
    p += k;
    if (k == 8) {
      v = load8(p);
      k = leading_digits(v);
      if (k == 8) return false;  // more than 16 digits in a row
      mantissa = mantissa * kScale[k] + digits_value(v, k);
      digits += k;
      p += k;
    }
    const bool point = *p == '.';
    p += point ? 1 : 0;
    v = load8(p);
    k = point ? leading_digits(v) : 0;
    mantissa = mantissa * kScale[k] + digits_value(v, k);
    digits += k;
    exponent = -k;
    p += k;
    if (k == 8) {
      v = load8(p);
      k = leading_digits(v);
      if (k == 8) return false;
      mantissa = mantissa * kScale[k] + digits_value(v, k);
      digits += k;
      exponent -= k;
      p += k;
    }
    // At least one digit, and a mantissa exact in a double.
    return digits != 0 && digits <= 19 && mantissa <= (std::uint64_t{1} << 53);
  }
#endif

  // The full path of read_float: any spelling, any length, correctly rounded by from_chars.
  [[gnu::noinline]] TokenStatus read_long_float(float& out, bool separator_may_touch) {
    const char* p = cur_;
    if (*p == '+' || *p == '-') ++p;
    // Only a digit or a full stop may follow the sign: this keeps out "inf", "nan", "+-1".
    if (p == end_ || !(is_digit(*p) || *p == '.')) return too_long_or(TokenStatus::kNotANumber);
    const char* from = (*cur_ == '+') ? p : cur_;
    float value = 0.0f;
    const std::from_chars_result r = std::from_chars(from, end_, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return too_long_or(TokenStatus::kNotANumber);
    if (static_cast<std::size_t>(r.ptr - cur_) > kMaxTokenBytes) return TokenStatus::kTooLong;
    if (!ends_token(r.ptr)) {
      // A touching separator must stand alone: one character that cannot begin a number,
      // then whitespace or the end. An exponent mark left behind never qualifies.
      const bool separator = separator_may_touch && !can_begin_number(*r.ptr) && *r.ptr != 'e' &&
                             *r.ptr != 'E' && ends_token(r.ptr + 1);
      if (!separator) return too_long_or(TokenStatus::kNotANumber);
    }
    if (r.ec == std::errc::result_out_of_range) {
      if (!magnitude_below_one(p, r.ptr)) return TokenStatus::kOutOfRange;
      value = (*cur_ == '-') ? -0.0f : 0.0f;
    }
    out = value;
    cur_ = r.ptr;
    return TokenStatus::kOk;
  }

  // For a well-formed decimal number [digits, stop) without its sign: true when its
  // magnitude is below one, so that an out-of-range conversion was an underflow.
  static bool magnitude_below_one(const char* digits, const char* stop);

  const char* begin_ = nullptr;    // first byte of the current window
  const char* cur_ = nullptr;      // next byte to read
  const char* end_ = nullptr;      // one past the window's last byte
  const char* token_ = nullptr;    // start of the token of the last read
  Source* source_ = nullptr;       // where further windows come from; null for one text
  std::size_t total_ = 0;          // length of the whole text, as far as known
  std::size_t consumed_ = 0;       // bytes in the windows before the current one
  std::size_t lines_before_ = 0;   // line breaks in those windows
  std::size_t column_before_ = 0;  // bytes after their last line break
  bool after_cr_ = false;          // those windows ended in a CR
  const char* pin_ = nullptr;      // the pinned token, in the window it was read from
  bool pin_resolved_ = false;      // that window is gone; pin_place_ and pin_text_ hold it
  TextPlace pin_place_;            // the pinned token's place, once resolved
  std::string pin_text_;           // the pinned token's text, once resolved
  const char* synced_ = nullptr;   // the position the block masks are in step with, if any
  const char* block_ = nullptr;    // the 64-byte block the masks describe
  std::uint64_t starts_ = 0;       // its bytes that start a token after the position
  std::uint64_t blanks_ = 0;       // its whitespace bytes
  std::uint64_t marks_ = 0;        // its exponent marks
  std::uint64_t next_blanks_ = 0;  // the same for the block after it
  std::uint64_t next_marks_ = 0;
};

// --- Out-of-line members: places and excerpts for messages, the underflow test ---------

inline TextPlace ModelTokenScanner::place_of(const char* place) const {
  TextPlace where;
  where.line = 1 + lines_before_;
  if (place < begin_ || place > end_) place = begin_;
  const char* line_start = nullptr;
  bool after_cr = after_cr_;
  for (const char* p = begin_; p != place; ++p) {
    if (*p == '\r' || (*p == '\n' && !after_cr)) ++where.line;
    if (*p == '\r' || *p == '\n') line_start = p + 1;
    after_cr = *p == '\r';
  }
  where.column = (line_start != nullptr) ? static_cast<std::size_t>(place - line_start) + 1
                                         : column_before_ + static_cast<std::size_t>(place - begin_) + 1;
  return where;
}

inline std::string ModelTokenScanner::describe_token(const char* place) const {
  constexpr std::size_t kMaxShown = 32;
  if (place < begin_ || place > end_) return "nothing";
  const char* p = place;
  while (p != end_ && is_space(*p)) ++p;
  if (p == end_) return "end of file";
  std::string text = "\"";
  std::size_t shown = 0;
  for (; p != end_ && !is_space(*p) && shown < kMaxShown; ++p, ++shown) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      text += escaped;
    } else {
      text += static_cast<char>(c);
    }
  }
  text += '"';
  if (p != end_ && !is_space(*p)) text += "...";
  return text;
}

inline bool ModelTokenScanner::magnitude_below_one(const char* digits, const char* stop) {
  // Decimal exponent of the leading non-zero digit of the mantissa.
  long lead = 0;
  bool nonzero = false;
  const char* p = digits;
  long integer_digits = 0;
  for (; p != stop && *p >= '0' && *p <= '9'; ++p) {
    if (*p != '0') nonzero = true;
    if (nonzero) ++integer_digits;
  }
  if (nonzero) {
    lead = integer_digits - 1;
  } else {
    long zeros = 0;
    if (p != stop && *p == '.') ++p;
    for (; p != stop && *p >= '0' && *p <= '9'; ++p) {
      if (*p != '0') {
        nonzero = true;
        break;
      }
      ++zeros;
    }
    if (!nonzero) return true;  // zero itself is never out of range
    lead = -(zeros + 1);
  }
  while (p != stop && ((*p >= '0' && *p <= '9') || *p == '.')) ++p;
  long exponent = 0;
  if (p != stop && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p != stop && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    for (; p != stop && *p >= '0' && *p <= '9'; ++p) {
      if (exponent < 1000000000L) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent < 0;
}

}  // namespace agim
