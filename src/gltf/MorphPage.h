// MorphPage: a web page that plays a morph's .glb in any browser with three.js, opened from a
// local folder without a network: the player (three.js and the page's own script, bundled into
// one classic script) and the file's bytes are both inside the page.
#pragma once

#include <string>
#include <vector>

namespace agim {

// The page's text: `title` as its title, the .glb bytes (named `glb_name`, the file beside the
// page) in base64, and `player_script` (the bundled player) inline.
std::string Morph_Page_Html(const std::string& title, const std::string& glb_name,
                            const std::vector<unsigned char>& glb, const std::string& player_script);

// Standard base64 of `bytes`.
std::string Base64(const std::vector<unsigned char>& bytes);

}  // namespace agim
