#pragma once

// What the interface fuzz targets share: the application's graphics wrapper on the null device and
// an interface manager on it with the sample fonts (made on first use and kept for the process), a
// draw observer that aborts on a lock past the vertex ring, and the sample paragraph.

#include "ui/CGUIManager.h"

#include <string>

namespace Fuzz
{

// The manager, its buffers made and the six sample fonts loaded in the language of the settings.
CGUIManager& GuiManager();

// A paragraph as the scenes show them: colour blocks, a tab, alignment codes, Cyrillic letters.
extern const std::u16string g_strSampleParagraph;

} // namespace Fuzz
