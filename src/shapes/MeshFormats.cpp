// The OFF, OBJ, PLY and STL readers: bytes in, a triangle soup or a located refusal out.
#include "shapes/MeshFormats.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <vector>

#include "model/PrintableText.h"

namespace agim {
namespace {

using V3 = std::array<double, 3>;

// A refusal under construction: "name:line: what" or "name: what".
struct Refusal {
  // Held by reference, so a Refusal must not outlive the name string it was built from;
  // read_mesh_bytes builds it from its own parameter and drops it before returning.
  const std::string& name;
  // May be null: every method then only returns false, so readers can still write `return
  // fail.at_line(...)` and stop.
  std::string* error;

  // Returns false so a reader can refuse and leave in one statement; each call overwrites any
  // message written before.
  bool at_line(std::size_t line, const std::string& what) const {
    if (error) *error = name + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  bool plain(const std::string& what) const {
    if (error) *error = name + ": " + what;
    return false;
  }
  // `where` is ":line" or ": byte N".
  bool at(const std::string& where, const std::string& what) const {
    if (error) *error = name + where + ": " + what;
    return false;
  }
};

// A token quoted for a message.
std::string quoted(std::string_view token) {
  // Wraps whatever Printable_Text makes of the token (with 40 as its limit) in single quotes, so
  // an empty token still shows as ''.
  std::string text(1, '\'');
  text.append(Printable_Text(token, 40));
  text.push_back('\'');
  return text;
}

// A number as a message shows it ("nan", "inf", "-inf" or the shortest form that reads back).
std::string number_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // 32 bytes hold any shortest round-trip form of a double, the longest being around 24 characters
  // such as -1.2345678901234567e-308.
  char text[32];
  // With no format argument, to_chars writes the shortest text that reads back to the same double,
  // e.g. 0.1 as "0.1" rather than 0.1000000000000000055.
  const auto res = std::to_chars(text, text + sizeof text, v);
  return std::string(text, res.ptr);
}

// Reads a whole token as a double ('+' allowed in front); false for anything else, including
// values beyond the range of a double. NaN and infinities read, for the caller to refuse.
bool parse_double(std::string_view token, double* value) {
  // from_chars refuses a leading '+', so it is stripped here; a token that is only "+" then
  // becomes empty and is refused.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return false;
  // An out-of-range value such as 1e999 gives result_out_of_range and so false; "nan" and "inf"
  // parse and are left to non_finite.
  const auto res = std::from_chars(token.data(), token.data() + token.size(), *value);
  // The whole token must be used: "1.5e" parses "1.5" but stops before 'e', so it is refused.
  return res.ec == std::errc() && res.ptr == token.data() + token.size();
}

// Used with long long and with std::uint64_t; for the unsigned type from_chars refuses "-1", so a
// negative element count fails here.
template <typename Int>
bool parse_int(std::string_view token, Int* value) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return false;
  const auto res = std::from_chars(token.data(), token.data() + token.size(), *value);
  return res.ec == std::errc() && res.ptr == token.data() + token.size();
}

// "vertex 3 has a coordinate that is not a finite number (nan)", or empty when all are finite.
std::string non_finite(const V3& p, const std::string& what) {
  // Reports only the first coordinate that is NaN or infinite; an empty string means the point can
  // be stored.
  for (double x : p)
    if (!std::isfinite(x))
      return what + " has a coordinate that is not a finite number (" + number_text(x) + ")";
  return "";
}

// A 128-bit count in decimal.
std::string decimal(unsigned __int128 v) {
  // Builds digits from the lowest up by inserting at the front; the do-while makes 0 give "0".
  // Example: 120 gives "0", then "20", then "120".
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return digits;
}

// '\n' is left out because Lines splits on it; callers that read across lines (the STL start,
// PlyValues tokens) test for '\n' themselves.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The lines of a text, with their numbers, '#' comments cut off and blank lines skipped.
class Lines {
 public:
  // STL and PLY pass comments = false, so '#' is only cut from OFF and OBJ lines.
  explicit Lines(std::string_view text, bool comments = true) : text_(text), comments_(comments) {}
  bool next(std::string_view* line) {
    while (pos_ < text_.size()) {
      // On a last line with no newline, find gives npos and min clamps the end to the text's size.
      const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
      std::string_view l = text_.substr(pos_, end - pos_);
      // May step one past the end after the last line; offset() clamps it.
      pos_ = end + 1;
      // Counts every line, blank and comment-only ones included, so number() is the file's 1-based
      // number of the line last returned, or of the last line once the text runs out.
      ++number_;
      if (comments_) {
        const std::size_t hash = l.find('#');
        if (hash != std::string_view::npos) l = l.substr(0, hash);
      }
      std::size_t first = 0;
      while (first < l.size() && is_blank(l[first])) ++first;
      // Lines that are blank, or only a comment once '#' is cut, are skipped here.
      if (first == l.size()) continue;
      *line = l.substr(first);
      return true;
    }
    return false;
  }
  std::size_t number() const { return number_; }
  // Bytes after the line last returned.
  std::size_t offset() const { return std::min(pos_, text_.size()); }

 private:
  std::string_view text_;
  bool comments_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

// Whitespace-separated tokens of one line.
class Words {
 public:
  explicit Words(std::string_view line) : s_(line) {}
  // Each call skips blanks and returns the next run of non-blank characters; false once only
  // blanks remain.
  bool next(std::string_view* w) {
    while (pos_ < s_.size() && is_blank(s_[pos_])) ++pos_;
    if (pos_ == s_.size()) return false;
    const std::size_t b = pos_;
    while (pos_ < s_.size() && !is_blank(s_[pos_])) ++pos_;
    *w = s_.substr(b, pos_ - b);
    return true;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// Splits polygon `poly` into a fan of triangles.
void add_fan(const std::vector<int>& poly, TriangleSoup* soup) {
  // Every triangle shares poly[0]; n indices give n-2 triangles, e.g. 0..4 gives (0,1,2), (0,2,3),
  // (0,3,4). With fewer than 3 indices nothing is added.
  for (std::size_t j = 1; j + 1 < poly.size(); ++j)
    soup->triangles.push_back({poly[0], poly[j], poly[j + 1]});
}

// ---------------------------------------------------------------------------------------- OFF

bool read_off(std::string_view text, const Refusal& fail, TriangleSoup* soup) {
  Lines lines(text);
  std::string_view line;
  if (!lines.next(&line))
    return fail.at_line(lines.number(), "expected the OFF header, found the end of the file");
  Words head(line);
  std::string_view keyword;
  head.next(&keyword);
  // Only the last three characters must be "OFF", so prefixed keywords such as COFF or NOFF pass.
  if (keyword.size() < 3 || keyword.substr(keyword.size() - 3) != "OFF")
    return fail.at_line(lines.number(),
                        "expected the OFF header (OFF, COFF, NOFF ...), found " + quoted(keyword));
  // Keywords holding "ST", '4' or 'n' are refused with the not-3D message, e.g. "4OFF".
  if (keyword.find("ST") != std::string_view::npos || keyword.find('4') != std::string_view::npos ||
      keyword.find('n') != std::string_view::npos)
    return fail.at_line(lines.number(), "only 3D OFF files are read, not " + quoted(keyword));
  std::string_view probe;
  Words counts = head;
  // A header line holding only the keyword means the counts are on the next line.
  if (!counts.next(&probe)) {
    if (!lines.next(&line)) return fail.at_line(lines.number(), "expected the vertex and face counts");
    counts = Words(line);
  } else if (probe == "BINARY") {
    return fail.at_line(lines.number(), "binary OFF is not read; save the mesh as text");
  } else {
    counts = head;
    counts.next(&probe);  // the keyword again
  }
  long long nv = 0, nf = 0;
  std::string_view a, b;
  // A third count on the line is not read.
  if (!counts.next(&a) || !counts.next(&b) || !parse_int(a, &nv) || !parse_int(b, &nf))
    return fail.at_line(lines.number(), "expected the vertex and face counts (two whole numbers)");
  // Every vertex and face takes two bytes at least: counts beyond what follows are wrong.
  const long long bound = static_cast<long long>((text.size() - lines.offset()) / 2);
  // Fewer than three vertices or no face at all is refused before anything is reserved.
  if (nv < 3 || nv > bound || nf < 1 || nf > bound)
    return fail.at_line(lines.number(), "vertex count " + std::to_string(nv) + " or face count " +
                                            std::to_string(nf) + " out of range for the " +
                                            std::to_string(text.size() - lines.offset()) +
                                            " bytes that follow");
  // nv and nf are at most half the bytes that follow, so a header's count can't reserve more slots
  // than that.
  soup->vertices.reserve(static_cast<std::size_t>(nv));
  soup->triangles.reserve(static_cast<std::size_t>(nf));
  for (long long i = 0; i < nv; ++i) {
    if (!lines.next(&line))
      return fail.at_line(lines.number(), "expected vertex " + std::to_string(i) + " of " +
                                              std::to_string(nv) + ", found the end of the file");
    // One vertex per line: the first three tokens are the position and any further tokens are
    // ignored.
    Words w(line);
    V3 p{};
    std::string_view t[3];
    if (!w.next(&t[0]) || !w.next(&t[1]) || !w.next(&t[2]) || !parse_double(t[0], &p[0]) ||
        !parse_double(t[1], &p[1]) || !parse_double(t[2], &p[2]))
      return fail.at_line(lines.number(), "expected vertex " + std::to_string(i) + ": three numbers");
    const std::string bad = non_finite(p, "vertex " + std::to_string(i));
    if (!bad.empty()) return fail.at_line(lines.number(), bad);
    soup->vertices.push_back(p);
  }
  std::vector<int> poly;
  for (long long i = 0; i < nf; ++i) {
    if (!lines.next(&line))
      return fail.at_line(lines.number(), "expected face " + std::to_string(i) + " of " + std::to_string(nf) +
                                              ", found the end of the file");
    Words w(line);
    std::string_view token;
    // The vertex count is the face line's first token.
    long long k = 0;
    // A face's vertex count is bounded by the bytes of its line (two a vertex index).
    if (!w.next(&token) || !parse_int(token, &k) || k < 1 || k > static_cast<long long>(line.size() / 2))
      return fail.at_line(lines.number(),
                          "expected face " + std::to_string(i) + ": a vertex count and as many indices");
    poly.clear();
    for (long long j = 0; j < k; ++j) {
      long long v = -1;
      const bool got = w.next(&token);
      if (!got || !parse_int(token, &v))
        return fail.at_line(lines.number(), "face " + std::to_string(i) + ": expected " + std::to_string(k) +
                                                " vertex indices, found " +
                                                (got ? quoted(token) : "the end of the line"));
      // OFF indices are 0-based and checked against nv, so every stored index names a vertex
      // already read.
      if (v < 0 || v >= nv)
        return fail.at_line(lines.number(), "face " + std::to_string(i) + ": vertex index " +
                                                std::to_string(v) + " out of range 0.." +
                                                std::to_string(nv - 1));
      poly.push_back(static_cast<int>(v));
    }
    // Tokens after the k indices, if any, are ignored.
    add_fan(poly, soup);
  }
  // No check for an empty result here; read_mesh_bytes refuses a soup with no triangles.
  return true;
}

// ---------------------------------------------------------------------------------------- OBJ

bool read_obj(std::string_view text, const Refusal& fail, TriangleSoup* soup) {
  // Faces may name vertices listed after them: count the vertices first.
  long long total_vertices = 0;
  {
    // First pass over the text: it must finish before any face is checked, since a face may name a
    // vertex listed later.
    Lines lines(text);
    std::string_view line;
    // Only "v" followed by a blank counts: "vt" and "vn" have 't' or 'n' second and are skipped.
    while (lines.next(&line))
      if (line.size() > 1 && line[0] == 'v' && is_blank(line[1])) ++total_vertices;
  }
  // Every resolved index is stored as int, so the total must fit in one; this also makes the cast
  // further down exact.
  if (total_vertices > std::numeric_limits<int>::max())
    return fail.plain(std::to_string(total_vertices) + " vertices, more than a mesh may hold");
  Lines lines(text);
  std::string_view line;
  std::vector<int> poly;
  long long faces = 0;
  while (lines.next(&line)) {
    Words w(line);
    std::string_view keyword;
    w.next(&keyword);
    // The keyword must be exactly "v", so texture coordinates and normals fall through to be
    // ignored.
    if (keyword == "v") {
      V3 p{};
      std::string_view t[3];
      for (int a = 0; a < 3; ++a) {
        const bool got = w.next(&t[a]);
        // Parses into p[a] directly; a fourth token, such as a weight, is not read.
        if (!got || !parse_double(t[a], &p[static_cast<std::size_t>(a)]))
          return fail.at_line(lines.number(), "vertex " + std::to_string(soup->vertices.size() + 1) +
                                                  ": expected three numbers after 'v', found " +
                                                  (got ? quoted(t[a]) : "the end of the line"));
      }
      // Messages number vertices from 1, as OBJ indices do.
      const std::string bad = non_finite(p, "vertex " + std::to_string(soup->vertices.size() + 1));
      if (!bad.empty()) return fail.at_line(lines.number(), bad);
      soup->vertices.push_back(p);
    } else if (keyword == "f") {
      poly.clear();
      std::string_view ref;
      while (w.next(&ref)) {
        // i, i/t, i//n or i/t/n: the vertex index is the part before the first slash.
        const std::string_view index = ref.substr(0, ref.find('/'));
        long long v = 0;
        // Index 0 names no vertex in OBJ and is refused along with text that is no whole number.
        if (!parse_int(index, &v) || v == 0)
          return fail.at_line(lines.number(),
                              "face " + std::to_string(faces + 1) +
                                  ": expected a vertex index (1 or more, or negative to count back), found " +
                                  quoted(ref));
        // Negative indices count back from the last vertex listed so far.
        const long long resolved = v > 0 ? v - 1 : static_cast<long long>(soup->vertices.size()) + v;
        // Catches a negative index that reaches before the first vertex (-6 with 5 read) and a
        // positive one beyond the first pass's total.
        if (resolved < 0 || resolved >= total_vertices)
          return fail.at_line(lines.number(), "face " + std::to_string(faces + 1) + ": vertex index " +
                                                  std::to_string(v) + " names no vertex (the file has " +
                                                  std::to_string(total_vertices) + ")");
        poly.push_back(static_cast<int>(resolved));
      }
      // A face with fewer than three indices is refused rather than silently dropped.
      if (poly.size() < 3)
        return fail.at_line(lines.number(), "face " + std::to_string(faces + 1) + ": " +
                                                std::to_string(poly.size()) +
                                                " vertex indices, at least 3 expected");
      add_fan(poly, soup);
      ++faces;
    }
    // Every other statement (texture coordinates, normals, groups, materials, lines) is not
    // part of the surface.
  }
  // A file of only vertices, comments or other statements is refused here.
  if (soup->triangles.empty()) return fail.plain("mesh holds no triangles (no 'f' lines)");
  return true;
}

// ---------------------------------------------------------------------------------------- STL

// Joins corners at the same position into one vertex (+0 and -0 are one position).
class VertexWelder {
 public:
  // Appends new positions to soup's vertex list; that list should hold only vertices added through
  // this welder, since indices come from its size.
  explicit VertexWelder(TriangleSoup* soup) : soup_(soup) {}
  int add(const V3& p) {
    Key key{};
    // 0.0 == -0.0 is true, so both zeros are keyed by +0.0's bits. All other positions join only
    // when their bits match exactly, so 0.1 and the next double up stay two vertices.
    for (std::size_t a = 0; a < 3; ++a) key[a] = std::bit_cast<std::uint64_t>(p[a] == 0.0 ? 0.0 : p[a]);
    // try_emplace keeps the index of the first corner at a position; later corners there get that
    // same index and add nothing.
    const auto [it, fresh] = index_.try_emplace(key, static_cast<int>(soup_->vertices.size()));
    if (fresh) soup_->vertices.push_back(p);
    return it->second;
  }

 private:
  using Key = std::array<std::uint64_t, 3>;
  struct Hash {
    std::size_t operator()(const Key& k) const {
      // Mixes the three words in order, an xor then a multiply each, then folds the high bits
      // down.
      std::uint64_t h = 0x9E3779B97F4A7C15ull;
      for (std::uint64_t x : k) h = (h ^ x) * 0xBF58476D1CE4E5B9ull;
      return static_cast<std::size_t>(h ^ (h >> 31));
    }
  };
  TriangleSoup* soup_;
  // Maps a position's bit pattern to its vertex index; it lives only as long as the welder, so
  // welding does not reach across separate reads.
  std::unordered_map<Key, int, Hash> index_;
};

// Assembles the value from bytes in little-endian order, so the result does not depend on the
// host's byte order.
std::uint32_t little_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// bit_cast reinterprets the four bytes as a float without a cast through pointers.
float little_f32(const unsigned char* p) { return std::bit_cast<float>(little_u32(p)); }

bool read_stl(std::string_view bytes, const Refusal& fail, TriangleSoup* soup) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t first = 0;
  while (first < bytes.size() && (is_blank(bytes[first]) || bytes[first] == '\n')) ++first;
  // substr at or past the end yields an empty or short view, so a file shorter than five bytes
  // simply does not say "solid".
  const bool says_solid = bytes.substr(first, 5) == "solid";
  if (bytes.size() >= 84) {
    // The triangle count sits at byte 80, after the header; widened to 64 bits so 84 + 50 * count
    // cannot overflow.
    const std::uint64_t count = little_u32(data + 80);
    const std::uint64_t needed = 84 + 50 * count;
    // Binary is chosen only when the size matches exactly, e.g. count 2 needs 184 bytes, and it is
    // tested first, so a binary file whose header starts with "solid" is still read as binary.
    if (needed == bytes.size()) {
      // Binary: an 80-byte header, the count, then 50 bytes a triangle (normal, three corners,
      // two attribute bytes).
      soup->vertices.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count * 3, 1u << 24)));
      // The exact size match above bounds count by the file's size divided by 50.
      soup->triangles.reserve(static_cast<std::size_t>(count));
      VertexWelder weld(soup);
      for (std::uint64_t t = 0; t < count; ++t) {
        // The record's first 12 bytes, its normal, are skipped; corners start at 12, 24 and 36,
        // and the attribute bytes at 48 are ignored.
        const unsigned char* rec = data + 84 + 50 * t;
        std::array<int, 3> tri{};
        for (int k = 0; k < 3; ++k) {
          V3 p{};
          for (int a = 0; a < 3; ++a)
            p[static_cast<std::size_t>(a)] = static_cast<double>(little_f32(rec + 12 + 12 * k + 4 * a));
          // Messages give the record's byte offset in the file, e.g. triangle 1 at byte 134.
          const std::string bad =
              non_finite(p, "triangle " + std::to_string(t) + " (byte " + std::to_string(84 + 50 * t) +
                                "), corner " + std::to_string(k + 1));
          if (!bad.empty()) return fail.plain(bad);
          tri[static_cast<std::size_t>(k)] = weld.add(p);
        }
        soup->triangles.push_back(tri);
      }
      // An 84-byte file announcing zero triangles matches the size check and is refused here.
      if (soup->triangles.empty()) return fail.plain("binary STL with no triangles");
      return true;
    }
    // At least 84 bytes, the size does not match the count and no "solid": the message gives both
    // sizes, e.g. count 10 needs 584 bytes.
    if (!says_solid)
      return fail.plain("binary STL header announces " + std::to_string(count) + " triangles, which take " +
                        std::to_string(needed) + " bytes; the file has " + std::to_string(bytes.size()));
  }
  // Under 84 bytes without "solid", no format fits.
  if (!says_solid)
    return fail.plain("neither a binary STL (84 bytes at least) nor an ASCII STL ('solid' expected), " +
                      std::to_string(bytes.size()) + " bytes");
  // ASCII: solid NAME, then facets of "facet normal n n n / outer loop / vertex x y z ... /
  // endloop / endfacet", then endsolid; several solids may follow one another.
  VertexWelder weld(soup);
  // '#' is kept, since STL has no comment lines; a stray '#' line is refused as an unknown
  // statement.
  Lines lines(bytes, false);
  std::string_view line;
  std::vector<int> poly;
  long long facets = 0;
  // Set by "outer" and cleared by "endloop"; vertices are accepted only while it is set, and a
  // file ending with it set is refused.
  bool in_loop = false;
  while (lines.next(&line)) {
    Words w(line);
    std::string_view keyword;
    w.next(&keyword);
    // Only the first token is checked, so "facet normal ..." lines and "outer loop" need no
    // further parsing.
    if (keyword == "vertex") {
      if (!in_loop) return fail.at_line(lines.number(), "'vertex' outside an 'outer loop'");
      V3 p{};
      for (int a = 0; a < 3; ++a) {
        std::string_view t;
        const bool got = w.next(&t);
        if (!got || !parse_double(t, &p[static_cast<std::size_t>(a)]))
          return fail.at_line(lines.number(), "facet " + std::to_string(facets) +
                                                  ": expected three numbers after 'vertex', found " +
                                                  (got ? quoted(t) : "the end of the line"));
      }
      const std::string bad =
          non_finite(p, "facet " + std::to_string(facets) + ", corner " + std::to_string(poly.size() + 1));
      if (!bad.empty()) return fail.at_line(lines.number(), bad);
      poly.push_back(weld.add(p));
    } else if (keyword == "outer") {
      // Starts a new polygon; an "outer" met inside an open loop drops the corners read so far.
      in_loop = true;
      poly.clear();
    } else if (keyword == "endloop") {
      // A loop with fewer than three corners is refused; loops of more are fanned.
      if (poly.size() < 3)
        return fail.at_line(lines.number(), "facet " + std::to_string(facets) + ": " +
                                                std::to_string(poly.size()) +
                                                " corners, at least 3 expected");
      add_fan(poly, soup);
      in_loop = false;
      ++facets;
    } else if (keyword == "solid" || keyword == "endsolid" || keyword == "facet" || keyword == "endfacet") {
      // structure only
    } else {
      return fail.at_line(lines.number(),
                          "expected an ASCII STL statement (facet, outer loop, vertex, endloop, "
                          "endfacet, endsolid), found " +
                              quoted(keyword));
    }
  }
  // An unclosed loop would drop its corners silently, so it is refused.
  if (in_loop) return fail.at_line(lines.number(), "the file ends inside a facet");
  if (soup->triangles.empty()) return fail.plain("mesh holds no triangles (no facets)");
  return true;
}

// ---------------------------------------------------------------------------------------- PLY

enum class PlyType { Int8, Uint8, Int16, Uint16, Int32, Uint32, Float32, Float64 };

// Both the short and the sized type names map to one PlyType each; a linear search over the table.
bool ply_type(std::string_view name, PlyType* type) {
  static const std::pair<const char*, PlyType> kTypes[] = {
      {"char", PlyType::Int8},      {"int8", PlyType::Int8},       {"uchar", PlyType::Uint8},
      {"uint8", PlyType::Uint8},    {"short", PlyType::Int16},     {"int16", PlyType::Int16},
      {"ushort", PlyType::Uint16},  {"uint16", PlyType::Uint16},   {"int", PlyType::Int32},
      {"int32", PlyType::Int32},    {"uint", PlyType::Uint32},     {"uint32", PlyType::Uint32},
      {"float", PlyType::Float32},  {"float32", PlyType::Float32}, {"double", PlyType::Float64},
      {"float64", PlyType::Float64}};
  for (const auto& [n, t] : kTypes)
    if (name == n) {
      *type = t;
      return true;
    }
  return false;
}

std::size_t ply_size(PlyType t) {
  switch (t) {
    case PlyType::Int8:
    case PlyType::Uint8:
      return 1;
    case PlyType::Int16:
    case PlyType::Uint16:
      return 2;
    case PlyType::Int32:
    case PlyType::Uint32:
    case PlyType::Float32:
      return 4;
    case PlyType::Float64:
      return 8;
  }
  // Every enumerator returns inside the switch; this line only ends the function for the compiler.
  return 1;
}

bool ply_is_integer(PlyType t) { return t != PlyType::Float32 && t != PlyType::Float64; }

struct PlyProperty {
  std::string name;
  bool list = false;
  // Only read when list is set: the type of the item count before each list.
  PlyType count_type = PlyType::Uint8;  // lists only
  PlyType type = PlyType::Float32;      // the value's, or a list item's
};

struct PlyElement {
  std::string name;
  std::uint64_t count = 0;
  std::vector<PlyProperty> properties;
  // The header line of the element statement, so count and property errors point at the header.
  std::size_t header_line = 0;
};

enum class PlyFormat { Ascii, Little, Big };

// Values of a PLY body, one at a time, ASCII or binary.
class PlyValues {
 public:
  // first_line is the file line the body starts on, so ASCII messages give file line numbers.
  PlyValues(std::string_view body, PlyFormat format, std::size_t first_line)
      : body_(body), format_(format), line_(first_line) {}

  // Reads one value of `type`; false at the end of the body or on text that is no number of it.
  bool read(PlyType type, double* value) {
    // ASCII values are whitespace tokens read across line breaks, so an element need not sit on
    // one line.
    if (format_ == PlyFormat::Ascii) {
      std::string_view token;
      if (!token_(&token)) {
        what_ = "the end of the file";
        return false;
      }
      last_token_ = token;
      // Integer types are read as whole numbers, so "1.0" for an int property is refused.
      if (ply_is_integer(type)) {
        long long v = 0;
        if (!parse_int(token, &v)) {
          what_ = quoted(token);
          return false;
        }
        *value = static_cast<double>(v);
      } else if (!parse_double(token, value)) {
        what_ = quoted(token);
        return false;
      }
      return true;
    }
    const std::size_t size = ply_size(type);
    // pos_ never passes the body's size, so this difference cannot wrap.
    if (body_.size() - pos_ < size) {
      what_ = "the end of the file";
      return false;
    }
    unsigned char b[8];
    std::memcpy(b, body_.data() + pos_, size);
    // Big-endian values are reversed into little-endian order before being copied into the host
    // type.
    if (format_ == PlyFormat::Big) std::reverse(b, b + size);
    pos_ += size;
    switch (type) {
      case PlyType::Int8:
        *value = static_cast<std::int8_t>(b[0]);
        break;
      case PlyType::Uint8:
        *value = b[0];
        break;
      case PlyType::Int16: {
        std::int16_t v;
        std::memcpy(&v, b, 2);
        *value = v;
        break;
      }
      case PlyType::Uint16: {
        std::uint16_t v;
        std::memcpy(&v, b, 2);
        *value = v;
        break;
      }
      case PlyType::Int32: {
        std::int32_t v;
        std::memcpy(&v, b, 4);
        *value = v;
        break;
      }
      case PlyType::Uint32: {
        std::uint32_t v;
        std::memcpy(&v, b, 4);
        *value = v;
        break;
      }
      case PlyType::Float32: {
        float v;
        std::memcpy(&v, b, 4);
        *value = static_cast<double>(v);
        break;
      }
      case PlyType::Float64: {
        // Eight bytes copied straight into the double.
        std::memcpy(value, b, 8);
        break;
      }
    }
    return true;
  }
  // Where the reading is, for messages: a line, or a byte of the body.
  std::string where() const {
    // ASCII places are ":line"; binary places are ": byte N" counted from the file's start.
    std::string text(format_ == PlyFormat::Ascii ? ":" : ": byte ");
    // For binary, N is the header size plus the body offset where the current element record
    // began: a 200-byte header and a record at body byte 36 give ": byte 236".
    text.append(std::to_string(format_ == PlyFormat::Ascii ? line_ : offset_ + element_start_));
    return text;
  }
  // Must be called before where() is used on a binary body, or bytes are counted from the body
  // instead of the file.
  void set_offset(std::size_t header_bytes) { offset_ = header_bytes; }
  // Marks the start of the next element: binary places are given as the byte it starts at.
  void start_element() { element_start_ = pos_; }
  // What stood where a value was expected.
  const std::string& found() const { return what_; }
  // Bytes not read yet.
  std::size_t left() const { return body_.size() - pos_; }

 private:
  bool token_(std::string_view* token) {
    // Counts each line end it passes, so line_ follows the token being read.
    while (pos_ < body_.size() && (is_blank(body_[pos_]) || body_[pos_] == '\n')) {
      if (body_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ == body_.size()) return false;
    const std::size_t b = pos_;
    while (pos_ < body_.size() && !is_blank(body_[pos_]) && body_[pos_] != '\n') ++pos_;
    *token = body_.substr(b, pos_ - b);
    return true;
  }

  std::string_view body_;
  PlyFormat format_;
  std::size_t line_;
  std::size_t pos_ = 0;
  std::size_t offset_ = 0;
  std::size_t element_start_ = 0;
  std::string what_;
  std::string_view last_token_;
};

bool read_ply(std::string_view bytes, const Refusal& fail, TriangleSoup* soup) {
  // The header: lines up to end_header (comments are a statement of their own here, not '#').
  Lines lines(bytes, false);
  std::string_view line;
  // The first line's first token is put into `line` and must be "ply"; anything after it on that
  // line is ignored.
  if (!lines.next(&line) || Words(line).next(&line) == false || line != "ply")
    return fail.at_line(lines.number(), "expected 'ply' on the first line");
  PlyFormat format = PlyFormat::Ascii;
  bool have_format = false;
  std::vector<PlyElement> elements;
  bool ended = false;
  while (lines.next(&line)) {
    Words w(line);
    std::string_view keyword;
    w.next(&keyword);
    if (keyword == "end_header") {
      ended = true;
      break;
    }
    // Comment and obj_info lines carry no structure and are skipped whole.
    if (keyword == "comment" || keyword == "obj_info") continue;
    std::string_view a, b, c, d;
    if (keyword == "format") {
      // Only version 1.0 is accepted; a later format line overrides an earlier one.
      if (!w.next(&a) || !w.next(&b) || b != "1.0")
        return fail.at_line(lines.number(),
                            "expected 'format ascii|binary_little_endian|binary_big_endian 1.0'");
      if (a == "ascii")
        format = PlyFormat::Ascii;
      else if (a == "binary_little_endian")
        format = PlyFormat::Little;
      else if (a == "binary_big_endian")
        format = PlyFormat::Big;
      else
        return fail.at_line(lines.number(),
                            "unknown PLY format " + quoted(a) +
                                " (ascii, binary_little_endian or binary_big_endian expected)");
      have_format = true;
    } else if (keyword == "element") {
      PlyElement e;
      // Parsed as std::uint64_t, so a negative count fails to parse and is refused.
      if (!w.next(&a) || !w.next(&b) || !parse_int(b, &e.count))
        return fail.at_line(lines.number(), "expected 'element NAME COUNT' (a whole number 0 or more)");
      e.name = std::string(a);
      e.header_line = lines.number();
      elements.push_back(std::move(e));
    } else if (keyword == "property") {
      // Properties belong to the element declared last, so one must come first.
      if (elements.empty()) return fail.at_line(lines.number(), "'property' before any 'element'");
      PlyProperty p;
      if (!w.next(&a)) return fail.at_line(lines.number(), "expected 'property TYPE NAME'");
      if (a == "list") {
        p.list = true;
        // The list's count type must be an integer type; the items may be any type.
        if (!w.next(&b) || !w.next(&c) || !w.next(&d) || !ply_type(b, &p.count_type) ||
            !ply_type(c, &p.type) || !ply_is_integer(p.count_type))
          return fail.at_line(lines.number(),
                              "expected 'property list COUNT_TYPE ITEM_TYPE NAME' with an integer "
                              "count type");
        p.name = std::string(d);
      } else {
        if (!w.next(&b) || !ply_type(a, &p.type))
          return fail.at_line(lines.number(), "expected 'property TYPE NAME', found type " + quoted(a) +
                                                  " (char, uchar, short, ushort, int, uint, float, double, "
                                                  "int8 ... float64)");
        p.name = std::string(b);
      }
      elements.back().properties.push_back(std::move(p));
    } else {
      return fail.at_line(lines.number(), "unknown PLY header statement " + quoted(keyword));
    }
  }
  if (!ended) return fail.at_line(lines.number(), "the header has no 'end_header'");
  if (!have_format) return fail.at_line(lines.number(), "the header has no 'format' line");
  // The body starts after the line end of end_header.
  const std::size_t header_bytes = lines.offset();
  const std::string_view body = bytes.substr(header_bytes);

  // Every element takes some bytes: its counts must fit in what follows before anything is
  // reserved (two bytes a value as text, a digit and a blank; the values' sizes in binary).
  std::uint64_t need = 0;
  const PlyElement* vertex = nullptr;
  const PlyElement* face = nullptr;
  int xyz[3] = {-1, -1, -1};
  int indices = -1;
  for (const PlyElement& e : elements) {
    std::uint64_t each = 0;
    // Text takes at least a digit and a blank per value; binary takes the value's size, or for a
    // list only its count, as for an empty list.
    for (const PlyProperty& p : e.properties)
      each += format == PlyFormat::Ascii ? 2 : ply_size(p.list ? p.count_type : p.type);
    // An element with no properties still costs one byte, so its count is bounded too.
    each = std::max<std::uint64_t>(each, 1);
    // Computed in 128 bits since count times size can exceed 64, and compared with the bytes left
    // after the elements before it. Example: binary x, y, z floats give 12 each, so 1000 vertices
    // need 12000 bytes and a 10000-byte body is refused.
    const unsigned __int128 bytes_needed = static_cast<unsigned __int128>(e.count) * each;
    if (bytes_needed > body.size() - need)
      return fail.at_line(e.header_line,
                          "element '" + Printable_Text(e.name, 40) + "' count " + std::to_string(e.count) +
                              " needs at least " + decimal(bytes_needed) + " bytes (" + std::to_string(each) +
                              " each), only " + std::to_string(body.size() - need) + " follow");
    // Fits in 64 bits: the check above keeps the running total within the body's size.
    need += e.count * each;
    // Only the first "vertex" and first "face" elements are used; later ones are read past but
    // ignored. The pointers point into `elements`, which must not grow after this.
    if (e.name == "vertex" && !vertex) {
      vertex = &e;
      for (std::size_t i = 0; i < e.properties.size(); ++i)
        for (int a = 0; a < 3; ++a)
          if (!e.properties[i].list && e.properties[i].name == std::string(1, static_cast<char>('x' + a)))
            xyz[a] = static_cast<int>(i);
    } else if (e.name == "face" && !face) {
      face = &e;
      for (std::size_t i = 0; i < e.properties.size(); ++i)
        if (e.properties[i].list &&
            (e.properties[i].name == "vertex_indices" || e.properties[i].name == "vertex_index"))
          indices = static_cast<int>(i);
    }
  }
  if (!vertex) return fail.plain("the header names no 'vertex' element");
  if (xyz[0] < 0 || xyz[1] < 0 || xyz[2] < 0)
    return fail.at_line(vertex->header_line, "the vertex element has no x, y and z properties");
  if (!face || face->count == 0) return fail.plain("mesh holds no triangles (no 'face' element)");
  if (indices < 0) return fail.at_line(face->header_line, "the face element has no 'vertex_indices' list");
  // Indices are stored as int, so the vertex count must fit in one; this makes the int cast of
  // each index exact.
  if (vertex->count > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    return fail.at_line(vertex->header_line,
                        std::to_string(vertex->count) + " vertices, more than a mesh may hold");

  // Both counts passed the byte check above, so the reserve is bounded by the body's size.
  soup->vertices.reserve(static_cast<std::size_t>(vertex->count));
  soup->triangles.reserve(static_cast<std::size_t>(face->count));
  // lines.number() is the end_header line, so the body starts on the next.
  PlyValues values(body, format, lines.number() + 1);
  values.set_offset(header_bytes);
  std::vector<int> poly;
  // Every element is read in header order, unused ones included, since each must be read past to
  // reach the next.
  for (const PlyElement& e : elements) {
    for (std::uint64_t i = 0; i < e.count; ++i) {
      const std::string element = e.name == "vertex" || e.name == "face"
                                      ? e.name + " " + std::to_string(i)
                                      : "element '" + Printable_Text(e.name, 40) + "' " + std::to_string(i);
      // Builds the refusal for a value that could not be read, at the current place, naming what
      // stood there.
      auto bad_value = [&](const PlyProperty& p) {
        return fail.at(values.where(), element + ": expected " +
                                           (p.list ? "the length of list '" : "a number for '") +
                                           Printable_Text(p.name, 40) + "', found " + values.found());
      };
      V3 p{};
      poly.clear();
      // Records where this element's record starts for binary messages.
      values.start_element();
      for (std::size_t k = 0; k < e.properties.size(); ++k) {
        const PlyProperty& prop = e.properties[k];
        double v = 0.0;
        if (!prop.list) {
          if (!values.read(prop.type, &v)) return bad_value(prop);
          // Compares addresses, so only the first vertex element fills positions.
          if (&e == vertex)
            for (int a = 0; a < 3; ++a)
              if (static_cast<int>(k) == xyz[a]) p[static_cast<std::size_t>(a)] = v;
          continue;
        }
        if (!values.read(prop.count_type, &v)) return bad_value(prop);
        const double items = v;
        const std::size_t item_bytes = format == PlyFormat::Ascii ? 2 : ply_size(prop.type);
        // A negative length, or one more than one above the items the remaining bytes could hold,
        // is refused before any item is read: with 40 binary bytes left and int items, up to 11
        // pass.
        if (items < 0 || items > static_cast<double>(values.left() / item_bytes + 1))
          return fail.at(values.where(), element + ": list '" + Printable_Text(prop.name, 40) + "' of " +
                                             number_text(items) +
                                             " items, more than the rest of the file holds");
        const bool is_indices = &e == face && static_cast<int>(k) == indices;
        // Items of lists other than the face indices are read and dropped, to keep the position
        // right.
        for (std::size_t j = 0; j < static_cast<std::size_t>(items); ++j) {
          if (!values.read(prop.type, &v)) return bad_value(prop);
          if (!is_indices) continue;
          // The index must be whole and in range; a float item type is allowed if whole, e.g. 2.0
          // passes and 2.5 is refused. The negated test also refuses NaN.
          if (!(v >= 0 && v < static_cast<double>(vertex->count)) || v != std::floor(v))
            return fail.at(values.where(), element + ": vertex index " + number_text(v) +
                                               " out of range 0.." + std::to_string(vertex->count - 1));
          poly.push_back(static_cast<int>(v));
        }
        // A face with fewer than three indices is refused rather than yielding no triangle.
        if (is_indices && poly.size() < 3)
          return fail.at(values.where(), element + ": " + std::to_string(poly.size()) +
                                             " vertex indices, at least 3 expected");
      }
      // Non-finite positions are checked once the whole record is read, at the place reading
      // stopped.
      if (&e == vertex) {
        const std::string bad = non_finite(p, element);
        if (!bad.empty()) return fail.at(values.where(), bad);
        soup->vertices.push_back(p);
      } else if (&e == face) {
        add_fan(poly, soup);
      }
    }
  }
  // Bytes left after the last element are not looked at.
  return true;
}

}  // namespace

bool mesh_format_for_path(const std::string& path, MeshFormat* format) {
  // Only the last extension counts: "a.obj.gz" gives ".gz" and is refused; a path with no
  // extension gives "".
  std::string ext = std::filesystem::path(path).extension().string();
  // Lower-cased through unsigned char so any byte is a valid tolower argument, making ".OBJ"
  // match.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".off")
    *format = MeshFormat::Off;
  else if (ext == ".obj")
    *format = MeshFormat::Obj;
  else if (ext == ".ply")
    *format = MeshFormat::Ply;
  else if (ext == ".stl")
    *format = MeshFormat::Stl;
  else
    return false;
  // On false, *format is left unchanged.
  return true;
}

bool read_mesh_bytes(std::string_view bytes, MeshFormat format, const std::string& name, TriangleSoup* soup,
                     std::string* error) {
  // Readers only append, so the soup is emptied first to hold only this file's mesh.
  soup->vertices.clear();
  soup->triangles.clear();
  // Binds to `name` and `error`, which live for the whole call.
  const Refusal fail{name, error};
  bool ok = false;
  switch (format) {
    case MeshFormat::Off:
      ok = read_off(bytes, fail, soup);
      break;
    case MeshFormat::Obj:
      ok = read_obj(bytes, fail, soup);
      break;
    case MeshFormat::Ply:
      ok = read_ply(bytes, fail, soup);
      break;
    case MeshFormat::Stl:
      ok = read_stl(bytes, fail, soup);
      break;
  }
  // Catches readers that can end with no triangles, such as an OFF whose faces all have fewer than
  // three indices.
  if (ok && soup->triangles.empty()) ok = fail.plain("mesh holds no triangles");
  // On any refusal the soup is reset, so a caller never sees a partly read mesh.
  if (!ok) *soup = TriangleSoup{};
  return ok;
}

}  // namespace agim
