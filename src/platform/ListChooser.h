#pragma once

#include <string>
#include <vector>

namespace Platform
{
// A small modal window that lists the items as buttons under a text and returns the position of
// the one chosen; -1 when the window is closed without a choice, and at once when there is no
// display (nothing waits for an answer no one can give). UTF-8 texts; main thread only.
int ChooseFromList(const char* pszCaption, const char* pszText, const std::vector<std::string>& aItems,
                   int nDefault);
} // namespace Platform
