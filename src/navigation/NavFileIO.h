#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Whole-file reads and writes of the navigation files. A read refuses files larger than the bound
// before it allocates; a write replaces the file. Both answer false on any failure.
bool ReadNavFile(std::string_view path, size_t nMaxBytes, std::vector<uint8_t>& out);
bool WriteNavFile(std::string_view path, const std::vector<uint8_t>& data);
