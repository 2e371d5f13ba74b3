#pragma once

#include <string>
#include <string_view>

// The version line: "v.1.2.5  1.YY.MM.DD" from a build date written "Mmm dd yyyy" (as __DATE__
// writes it). The month is matched without case against the English abbreviations, 0 when it is
// none of them; a day or year that cannot be read counts as 0 (a missing year as 2000). Only the
// given text is read.
std::u16string GetVersionText(std::string_view strBuildDate);
// The version line of this build.
std::u16string GetVersionText();
