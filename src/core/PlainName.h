#pragma once

#include <cstddef>
#include <string_view>

// Names that come from settings, saved games or data tables and become part of a path (an area
// name, a language) must name one entry of a known folder: non-empty, at most MAX_PLAIN_NAME_LENGTH
// bytes, no '/' or '\', no ':', no "..", no control characters. Anything else could reach files
// outside the program's folders.
constexpr size_t MAX_PLAIN_NAME_LENGTH = 64;

bool IsPlainName(std::string_view strName);

// A relative path that stays inside the folder it is relative to: not empty, not absolute, no
// drive and no ".." component. Entry names of the packs and the effects' sound files are read
// from data tables and saved games and must not reach other files.
bool IsPlainRelativeName(std::string_view strName);
