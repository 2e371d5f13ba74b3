#pragma once

#include <cstddef>
#include <string_view>

// Names that come from settings, saved games or data tables and become part of a path (an area
// name, a language) must name one entry of a known folder: non-empty, at most MAX_PLAIN_NAME_LENGTH
// bytes, no '/' or '\', no ':', no "..", no control characters. Anything else could reach files
// outside the program's folders.
constexpr size_t MAX_PLAIN_NAME_LENGTH = 64;

bool IsPlainName(std::string_view strName);
