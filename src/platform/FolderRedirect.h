#pragma once

// A folder of the file system taken for another, for tests that run the game in their own
// process: the paths of the file-system door (FileSystem.h) that lie in the redirected folder are
// read and written in the target instead. The game itself never redirects. Safe to call from any
// thread.

#include <string_view>

namespace Platform
{

// From now on a path that lies in the folder `from` (absolute; the comparison ignores letter case,
// as data paths do) is taken to lie in the folder `to` (absolute) instead, the rest of the path
// kept, so that a process writes its own files where all would otherwise share one folder. An
// empty or relative folder ends the redirection; there is one at a time.
void RedirectFolder(std::string_view from, std::string_view to);

} // namespace Platform
