#include "gltf/MorphPage.h"

namespace agim {
namespace {

// Text for an HTML element or attribute.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A script's text inside <script>: the one sequence that would end the element early is
// written with an escaped slash, which means the same in a string, a template or a pattern.
std::string inline_script(const std::string& script) {
  std::string out;
  out.reserve(script.size());
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '<' && i + 1 < script.size() && script[i + 1] == '/') {
      out += "<\\/";
      ++i;
    } else {
      out += script[i];
    }
  }
  return out;
}

}  // namespace

std::string Base64(const std::vector<unsigned char>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kDigits[v >> 18], out += kDigits[(v >> 12) & 63], out += kDigits[(v >> 6) & 63],
        out += kDigits[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = unsigned{bytes[i]} << 16;
    out += kDigits[v >> 18], out += kDigits[(v >> 12) & 63], out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8);
    out += kDigits[v >> 18], out += kDigits[(v >> 12) & 63], out += kDigits[(v >> 6) & 63], out += '=';
  }
  return out;
}

std::string Morph_Page_Html(const std::string& title, const std::string& glb_name,
                            const std::vector<unsigned char>& glb, const std::string& player_script) {
  std::string page;
  page.reserve(glb.size() / 3 * 4 + player_script.size() + 1024);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<meta name=\"generator\" content=\"AGIM viewer\">\n";
  page += "<title>" + escaped(title) + "</title>\n</head>\n<body>\n";
  page += "<noscript>This page plays a 3D morph with JavaScript and WebGL.</noscript>\n";
  // The file's bytes: a data block the player reads, never run.
  page +=
      "<script type=\"application/octet-stream\" id=\"agim-glb\" data-name=\"" + escaped(glb_name) + "\">";
  page += Base64(glb);
  page += "</script>\n<script>\n";
  page += inline_script(player_script);
  page += "\n</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace agim
