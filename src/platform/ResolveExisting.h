#pragma once

// The file-system door's look-up for readers within the platform layer (FileSystem.h).

#include <string>
#include <string_view>

namespace Platform
{
// ResolvePath's answer, empty when a component of the path is not there: a reader need not try to
// open what the look-up has just found missing.
std::string ResolveExistingPath(std::string_view path);
} // namespace Platform
