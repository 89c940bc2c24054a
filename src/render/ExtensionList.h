// Whole-word search in an extension string (OpenGL's or EGL's): names are separated by blanks,
// and one name must not match as part of a longer one.
#pragma once

#include <cstring>

namespace agim {

// True when `name` stands in the blank-separated `list` as a whole word. False for a null
// list, a null or empty name, or a name holding a blank.
inline bool Has_Extension_Word(const char* list, const char* name) {
  if (list == nullptr || name == nullptr || *name == '\0') return false;
  if (std::strchr(name, ' ') != nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == '\0' || p[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace agim
