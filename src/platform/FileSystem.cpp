#include "platform/FileSystem.h"
#include "platform/FolderRedirect.h"
#include "platform/ResolveExisting.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace Platform
{
namespace
{

// A folder listing keyed by the ASCII-lower-cased name. Several names can fold to the same key
// on a case-sensitive disk; they are kept sorted so that the choice among them is stable.
struct SFolderListing
{
    dev_t m_nDevice = 0;
    ino_t m_nInode = 0;
    timespec m_tModified = {};
    timespec m_tRead = {}; // wall time when the listing was read
    std::unordered_map<std::string, std::vector<std::string>> m_mapNames;
};

// Bound on cached folders; the whole cache is dropped when it is reached (rare: a game's data
// tree has a few hundred folders at most).
constexpr size_t MAX_CACHED_FOLDERS = 4096;

std::mutex g_cacheLock;
std::unordered_map<std::string, SFolderListing> g_mapFolders;

// RedirectFolder's pair, both without a trailing separator; read on every resolution while set.
std::mutex g_redirectLock;
std::atomic<bool> g_bRedirected{false};
std::string g_sRedirectFrom, g_sRedirectTo;

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string LowerAsciiCopy(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Splits a path into components (both separator kinds, runs folded).
void SplitPath(std::string_view path, std::vector<std::string_view>& parts, bool& bAbsolute,
               bool& bTrailingSeparator)
{
    parts.clear();
    bAbsolute = !path.empty() && IsSeparator(path.front());
    bTrailingSeparator = path.size() > 1 && IsSeparator(path.back());
    size_t i = 0;
    while (i < path.size())
    {
        while (i < path.size() && IsSeparator(path[i]))
            ++i;
        size_t start = i;
        while (i < path.size() && !IsSeparator(path[i]))
            ++i;
        if (i > start)
            parts.push_back(path.substr(start, i - start));
    }
}

// Reads a folder into a listing; false when it cannot be opened.
bool ReadListing(const std::string& folder, const struct stat& st, SFolderListing& listing)
{
    DIR* pDir = opendir(folder.c_str());
    if (!pDir)
        return false;
    listing.m_mapNames.clear();
    listing.m_nDevice = st.st_dev;
    listing.m_nInode = st.st_ino;
    listing.m_tModified = st.st_mtim;
    clock_gettime(CLOCK_REALTIME, &listing.m_tRead);
    while (dirent* pEntry = readdir(pDir))
    {
        std::string_view name = pEntry->d_name;
        if (name == "." || name == "..")
            continue;
        listing.m_mapNames[LowerAsciiCopy(name)].emplace_back(name);
    }
    closedir(pDir);
    for (auto& [key, names] : listing.m_mapNames)
        std::sort(names.begin(), names.end());
    return true;
}

// A listing read within a couple of seconds of the folder's last change may miss a change made
// in the same timestamp tick (coarse file-system clocks); such a listing is re-read on a miss.
bool IsRacy(const SFolderListing& listing)
{
    return listing.m_tRead.tv_sec - listing.m_tModified.tv_sec < 2;
}

enum class ELookup
{
    Exact,    // the name exists as given
    Folded,   // found under another letter case (written to sFound)
    Missing,  // no such name
    NoFolder, // the folder cannot be listed
};

// Only called once the exact name is known to be missing on disk, so an exact entry left in an
// out-of-date listing is passed over.
ELookup LookupInListing(const SFolderListing& listing, std::string_view name, std::string& sFound)
{
    auto it = listing.m_mapNames.find(LowerAsciiCopy(name));
    if (it == listing.m_mapNames.end())
        return ELookup::Missing;
    for (const std::string& s : it->second)
    {
        if (s != name)
        {
            sFound = s;
            return ELookup::Folded;
        }
    }
    return ELookup::Missing;
}

std::string JoinName(const std::string& folder, std::string_view name)
{
    return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// Looks one name up in a folder, case-insensitively, through the listing cache. The exact name is
// tried first, so that folders on the way to a file (/tmp, /home/...) are never listed. A caller
// that has just found the folder, and the name missing as written, hands the folder's stat over.
// Caller holds g_cacheLock.
ELookup LookupName(const std::string& folder, std::string_view name, std::string& sFound,
                   const struct stat* pFolder = nullptr)
{
    struct stat st;
    if (pFolder != nullptr)
        st = *pFolder;
    else if (lstat(JoinName(folder, name).c_str(), &st) == 0)
        return ELookup::Exact;
    else if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ELookup::NoFolder;

    auto it = g_mapFolders.find(folder);
    bool bFresh = false;
    if (it == g_mapFolders.end() || it->second.m_nDevice != st.st_dev || it->second.m_nInode != st.st_ino ||
        !SameTime(it->second.m_tModified, st.st_mtim))
    {
        if (it == g_mapFolders.end())
        {
            if (g_mapFolders.size() >= MAX_CACHED_FOLDERS)
                g_mapFolders.clear();
            it = g_mapFolders.emplace(folder, SFolderListing()).first;
        }
        if (!ReadListing(folder, st, it->second))
        {
            g_mapFolders.erase(it);
            return ELookup::NoFolder;
        }
        bFresh = true;
    }

    ELookup result = LookupInListing(it->second, name, sFound);
    // A name under another case that came in the same clock tick as the listing was read.
    if (result == ELookup::Missing && !bFresh && IsRacy(it->second) && ReadListing(folder, st, it->second))
        result = LookupInListing(it->second, name, sFound);
    return result;
}

// Drops the cached listing of the folder that holds a path we are about to change.
void ForgetParentListing(const std::string& resolved)
{
    size_t slash = resolved.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : resolved.substr(0, slash));
    struct stat st;
    std::lock_guard<std::mutex> lock(g_cacheLock);
    if (stat(parent.c_str(), &st) != 0)
    {
        g_mapFolders.erase(parent);
        return;
    }
    for (auto it = g_mapFolders.begin(); it != g_mapFolders.end();)
    {
        if (it->second.m_nDevice == st.st_dev && it->second.m_nInode == st.st_ino)
            it = g_mapFolders.erase(it);
        else
            ++it;
    }
}

// Case-insensitive match of '*' (any run) and '?' (one character).
bool MatchPattern(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*")
        return true;
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n])))
        {
            ++p;
            ++n;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            starP = p++;
            starN = n;
        }
        else if (starP != std::string_view::npos)
        {
            p = starP + 1;
            n = ++starN;
        }
        else
            return false;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool StatPath(std::string_view path, struct stat& st)
{
    std::string resolved = ResolvePath(path);
    return !resolved.empty() && stat(resolved.c_str(), &st) == 0;
}

bool ModeWrites(const char* mode)
{
    return mode &&
           (mode[0] == 'w' || mode[0] == 'a' || std::string_view(mode).find('+') != std::string_view::npos);
}

// A folder that a CMake build tree made for one of its source folders (it holds "CMakeFiles"):
// never a data folder of ours, however its name is spelt. The build tree has one named "data"
// beside the "Data" folder the data tool makes.
bool IsBuildTreeFolder(const std::string& folder)
{
    struct stat st;
    return stat((folder + "/CMakeFiles").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An absolute path with "." and ".." components and runs of separators folded away textually.
std::string FoldAbsolute(std::string_view joined)
{
    std::vector<std::string_view> parts;
    bool bAbsolute = false, bTrailing = false;
    SplitPath(joined, parts, bAbsolute, bTrailing);
    std::vector<std::string_view> kept;
    for (std::string_view part : parts)
    {
        if (part == ".")
            continue;
        if (part == "..")
        {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string out;
    for (std::string_view part : kept)
    {
        out += '/';
        out += part;
    }
    if (out.empty())
        return "/";
    if (bTrailing)
        out += '/';
    return out;
}

std::string CurrentFolder()
{
    char* pCwd = getcwd(nullptr, 0); // glibc sizes the buffer itself
    if (!pCwd)
        return std::string();
    std::string cwd = pCwd;
    free(pCwd);
    return cwd;
}

// The path moved into the redirection's target when it lies in its source folder; false leaves
// it alone.
bool Redirect(std::string_view path, std::string& sRedirected)
{
    if (!g_bRedirected.load(std::memory_order_acquire) || path.empty())
        return false;
    std::string joined;
    if (IsSeparator(path.front()))
        joined = std::string(path);
    else
    {
        const std::string cwd = CurrentFolder();
        if (cwd.empty())
            return false;
        joined = cwd + "/" + std::string(path);
    }
    const std::string folded = FoldAbsolute(joined);
    std::lock_guard<std::mutex> lock(g_redirectLock);
    const std::string& from = g_sRedirectFrom;
    if (from.empty() || folded.size() < from.size() ||
        LowerAsciiCopy(folded.substr(0, from.size())) != LowerAsciiCopy(from) ||
        (folded.size() > from.size() && folded[from.size()] != '/'))
        return false;
    sRedirected = g_sRedirectTo + folded.substr(from.size());
    return true;
}

enum class EResolve
{
    Read,   // the path is looked for
    Create, // the path (or its missing part) is about to be made
};

// The deepest folder that holds the path as written (its components, then its stat), or 0
// components. Sought from the path's end, as most paths that miss are a missing file in a folder
// that is there: every component of such a folder would be found as written, one call each. The
// path as a whole is missing (the caller has tried it), and so is, as written, the component after
// the folder found.
size_t FindExactFolder(const std::vector<std::string_view>& parts, const std::string& native, struct stat& st)
{
    // "." and ".." are taken as written by the walk, never looked up: such paths take the walk.
    for (std::string_view part : parts)
        if (part == "." || part == "..")
            return 0;
    // The path as written joins its components with single separators: each folder on the way is
    // the path cut at one of them.
    std::string folder = native;
    for (size_t k = parts.size() - 1; k > 0; --k)
    {
        folder.resize(folder.rfind('/', folder.size() - 1));
        // Not there even as a link: the component is missing, one folder up is tried.
        if (lstat(folder.c_str(), &st) != 0)
            continue;
        // A link to a folder holds the path as well as the folder does.
        if (S_ISLNK(st.st_mode) && stat(folder.c_str(), &st) != 0)
            return 0;
        return S_ISDIR(st.st_mode) ? k : 0;
    }
    return 0;
}

// Reading takes any folder under another letter case: the worst a wrong one can do is not to hold
// the file. Making a path in one puts what we write where we will not look for it again (and
// where other tools do not expect it), so a path being created is only redirected into a folder
// of another case when that folder can be ours: one that a build system made is passed over, and
// the missing component is made as written beside it.
std::string Resolve(std::string_view path, EResolve purpose, bool* pbFound = nullptr)
{
    if (pbFound != nullptr)
        *pbFound = true;
    std::string redirected;
    if (Redirect(path, redirected))
        path = redirected;

    std::vector<std::string_view> parts;
    bool bAbsolute = false, bTrailing = false;
    SplitPath(path, parts, bAbsolute, bTrailing);
    if (parts.empty())
        return bAbsolute ? "/" : std::string();

    std::string native = bAbsolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            native += '/';
        native += parts[i];
    }
    if (bTrailing)
        native += '/';

    // Most data paths are already written in the case they have on disk.
    struct stat st;
    if (lstat(native.c_str(), &st) == 0)
        return native;

    std::string result = bAbsolute ? "/" : "";
    bool bParentExists = true;
    // A trailing separator asks for a folder, which the exact test of the last name alone would
    // not: such paths take the whole walk.
    struct stat stFolder;
    const size_t nExact = bTrailing ? 0 : FindExactFolder(parts, native, stFolder);
    std::lock_guard<std::mutex> lock(g_cacheLock);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        std::string_view part = parts[i];
        if (i < nExact)
        {
            result += part;
            result += '/';
            continue;
        }
        std::string folder =
            result.empty() ? "." : (result.size() > 1 ? result.substr(0, result.size() - 1) : result);
        std::string found;
        std::string_view chosen = part;
        if (bParentExists && part != "." && part != "..")
        {
            switch (LookupName(folder, part, found, i == nExact && nExact > 0 ? &stFolder : nullptr))
            {
            case ELookup::Exact:
                break;
            case ELookup::Folded:
                if (purpose == EResolve::Create && IsBuildTreeFolder(JoinName(folder, found)))
                    bParentExists = false;
                else
                    chosen = found;
                break;
            case ELookup::Missing:
            case ELookup::NoFolder:
                bParentExists = false;
                break;
            }
        }
        result += chosen;
        if (i + 1 < parts.size() || bTrailing)
            result += '/';
    }
    if (pbFound != nullptr)
        *pbFound = bParentExists;
    return result;
}

// A mode that can make the file ("r+" only changes one that exists).
bool ModeCreates(const char* mode)
{
    return mode && (mode[0] == 'w' || mode[0] == 'a');
}

} // namespace

std::string ResolvePath(std::string_view path)
{
    return Resolve(path, EResolve::Read);
}

std::string ResolveExistingPath(std::string_view path)
{
    bool bFound = false;
    std::string resolved = Resolve(path, EResolve::Read, &bFound);
    return bFound ? resolved : std::string();
}

bool FileExists(std::string_view path)
{
    struct stat st;
    return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool FolderExists(std::string_view path)
{
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool CreateFolder(std::string_view path)
{
    std::string resolved = Resolve(path, EResolve::Create);
    if (resolved.empty())
        return false;
    bool bChanged = false;
    // Every prefix ending before a separator, then the whole path.
    for (size_t i = 1; i <= resolved.size(); ++i)
    {
        if (i < resolved.size() && resolved[i] != '/')
            continue;
        std::string prefix = resolved.substr(0, i);
        if (mkdir(prefix.c_str(), 0777) == 0)
            bChanged = true;
    }
    if (bChanged)
        FlushPathCache();
    struct stat st;
    return stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(std::string_view path)
{
    std::string resolved = ResolvePath(path);
    if (resolved.empty())
        return false;
    ForgetParentListing(resolved);
    return unlink(resolved.c_str()) == 0;
}

bool MoveFile(std::string_view from, std::string_view to)
{
    std::string source = ResolvePath(from);
    std::string target = Resolve(to, EResolve::Create);
    if (source.empty() || target.empty())
        return false;
    ForgetParentListing(source);
    ForgetParentListing(target);
    return rename(source.c_str(), target.c_str()) == 0;
}

std::vector<SFoundFile> FindFiles(std::string_view pattern)
{
    std::vector<SFoundFile> found;
    size_t slash = pattern.find_last_of("/\\");
    std::string_view namePattern = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
    std::string folder;
    if (slash == std::string_view::npos)
        folder = ".";
    else if (slash == 0)
        folder = "/";
    else
        folder = ResolvePath(pattern.substr(0, slash));
    if (namePattern.empty() || folder.empty())
        return found;

    DIR* pDir = opendir(folder.c_str());
    if (!pDir)
        return found;
    int nDirFd = dirfd(pDir);
    while (dirent* pEntry = readdir(pDir))
    {
        std::string_view name = pEntry->d_name;
        if (name == "." || name == ".." || !MatchPattern(namePattern, name))
            continue;
        struct stat st;
        if (fstatat(nDirFd, pEntry->d_name, &st, 0) != 0)
            continue; // vanished, or a dangling link
        SFoundFile file;
        file.m_sName = std::string(name);
        file.m_bFolder = S_ISDIR(st.st_mode);
        file.m_nLastWrite = int64_t(st.st_mtim.tv_sec);
        file.m_nSize = file.m_bFolder ? 0 : uint64_t(st.st_size);
        found.push_back(std::move(file));
    }
    closedir(pDir);
    std::sort(found.begin(), found.end(),
              [](const SFoundFile& a, const SFoundFile& b) { return a.m_sName < b.m_sName; });
    return found;
}

bool MatchesPattern(std::string_view pattern, std::string_view name)
{
    return MatchPattern(pattern, name);
}

std::string GetExecutableFolder()
{
    std::string buffer(256, '\0');
    for (;;)
    {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return ".";
        if (size_t(n) < buffer.size())
        {
            buffer.resize(size_t(n));
            break;
        }
        buffer.resize(buffer.size() * 2); // the link may have been cut short: try a larger buffer
    }
    size_t slash = buffer.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return buffer.substr(0, slash);
}

FILE* OpenFile(std::string_view path, const char* mode)
{
    std::string resolved = Resolve(path, ModeCreates(mode) ? EResolve::Create : EResolve::Read);
    if (resolved.empty() || !mode)
        return nullptr;
    if (ModeWrites(mode))
        ForgetParentListing(resolved);
    return fopen(resolved.c_str(), mode);
}

int OpenDescriptor(std::string_view path, int nFlags)
{
    std::string resolved = Resolve(path, (nFlags & O_CREAT) ? EResolve::Create : EResolve::Read);
    if (resolved.empty())
        return -1;
    if (nFlags & O_CREAT)
        ForgetParentListing(resolved);
    return open(resolved.c_str(), nFlags, 0666);
}

std::string GetWorkingFolder()
{
    return CurrentFolder();
}

bool SetWorkingFolder(std::string_view path)
{
    std::string resolved = ResolvePath(path);
    return !resolved.empty() && chdir(resolved.c_str()) == 0;
}

std::string GetAbsolutePath(std::string_view path)
{
    std::string resolved = ResolvePath(path);
    if (resolved.empty())
        return std::string();
    std::string joined;
    if (resolved[0] == '/')
        joined = resolved;
    else
    {
        std::string cwd = GetWorkingFolder();
        if (cwd.empty())
            return std::string();
        joined = cwd + "/" + resolved;
    }
    return FoldAbsolute(joined);
}

int64_t GetFileSize(std::string_view path)
{
    struct stat st;
    if (!StatPath(path, st) || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

int64_t GetFileWriteTime(std::string_view path)
{
    struct stat st;
    if (!StatPath(path, st) || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
}

void FlushPathCache()
{
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_mapFolders.clear();
}

void RedirectFolder(std::string_view from, std::string_view to)
{
    std::lock_guard<std::mutex> lock(g_redirectLock);
    g_sRedirectFrom = from.empty() ? std::string() : FoldAbsolute(from);
    g_sRedirectTo = to.empty() ? std::string() : FoldAbsolute(to);
    while (g_sRedirectFrom.size() > 1 && g_sRedirectFrom.back() == '/')
        g_sRedirectFrom.pop_back();
    while (g_sRedirectTo.size() > 1 && g_sRedirectTo.back() == '/')
        g_sRedirectTo.pop_back();
    // A relative target or a root source would send every path elsewhere: nothing is redirected.
    if (g_sRedirectFrom.size() <= 1 || g_sRedirectTo.size() <= 1 || !IsSeparator(from.front()) ||
        !IsSeparator(to.front()))
    {
        g_sRedirectFrom.clear();
        g_sRedirectTo.clear();
    }
    g_bRedirected.store(!g_sRedirectFrom.empty(), std::memory_order_release);
}

} // namespace Platform
