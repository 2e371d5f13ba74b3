#pragma once

// The one door to the file system: every file access in the program goes through these.
// Data paths are written as on a case-insensitive system ("Data\Misc\Strings.dat"); they are
// resolved here against the real, case-sensitive tree. Safe to call from any thread.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Platform
{

// Resolves a data path written on a case-insensitive system: accepts '\' and '/',
// looks every component up case-insensitively (exact match preferred). Components
// that do not exist are kept as given (that is the canonical case of files we create).
// Returns a native '/'-separated path. Relative paths are relative to the working directory.
// Directory listings are cached; a file created after a lookup is still found.
//
// Paths being created (CreateFolder, OpenFile and OpenDescriptor when they may create, the target
// of MoveFile) follow the same rule with one exception: a folder of another letter case that a
// build system made (one holding "CMakeFiles", as CMake makes for every source folder) is not a
// data folder of ours, so the missing component is made as written beside it instead. Without this
// the data tool, asked for "build/Data" before that folder exists, wrote into the build tree's
// own "build/data".
std::string ResolvePath(std::string_view path);

// Regular file (a folder does not count).
bool FileExists(std::string_view path);
bool FolderExists(std::string_view path);

// Creates missing parents too; true if it exists afterwards.
bool CreateFolder(std::string_view path);

bool DeleteFile(std::string_view path);

// Replaces the target. Fails across file systems (no copy fallback).
bool MoveFile(std::string_view from, std::string_view to);

struct SFoundFile
{
    std::string m_sName; // name only, as it is on disk
    bool m_bFolder;
    int64_t m_nLastWrite; // seconds since epoch
    uint64_t m_nSize;     // 0 for folders
};

// Pattern is a path whose last component may hold '*' and '?' (case-insensitive).
// "." and ".." are never listed; the result is sorted by name so that callers see the
// same order on every machine. "*.*" matches every name, with or without a dot.
std::vector<SFoundFile> FindFiles(std::string_view pattern);
// Whether a name matches such a last component: '*' any run, '?' one character, case ignored.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// Folder of the running executable, no trailing '/'. "." when it cannot be found.
std::string GetExecutableFolder();

// fopen on the resolved path. A mode that writes drops the cached listing of the parent folder.
FILE* OpenFile(std::string_view path, const char* mode);

// open(2) on the resolved path (mode 0666 less the umask for a created file); -1 on failure.
// A creating open drops the cached listing of the parent folder.
int OpenDescriptor(std::string_view path, int nFlags);

// The current working folder as an absolute path, no trailing '/' (except the root). Empty on failure.
std::string GetWorkingFolder();

// Changes the working folder; true on success.
bool SetWorkingFolder(std::string_view path);

// The resolved path made absolute against the working folder; "." and ".." components and runs of
// separators are folded away textually (symbolic links are not followed). Empty on failure.
std::string GetAbsolutePath(std::string_view path);

// Size of a regular file; -1 when it is missing or not a regular file.
int64_t GetFileSize(std::string_view path);

// Last write time of a regular file in nanoseconds since the epoch; -1 when it is missing or not a
// regular file. Finer than SFoundFile::m_nLastWrite, so a rewrite within the same second shows.
int64_t GetFileWriteTime(std::string_view path);

// Forgets every cached folder listing (tests, or after a bulk change made outside this door).
void FlushPathCache();

} // namespace Platform
