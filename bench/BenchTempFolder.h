/*
 * A folder with a unique name is made under the system's temporary path, and each file that Write
 * manages to open is noted by name, so that the destructor can delete those files and then the
 * folder.
 */
#pragma once

// A temporary folder of generated input files for a benchmark, removed with what was written to it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

class CBenchTempFolder
{
public:
    explicit CBenchTempFolder(const char* pszPrefix)
    {
        std::string sTemplate = (std::filesystem::temp_directory_path() / pszPrefix).string() + "-XXXXXX";
        // mkdtemp replaces the six X's in the string itself, so sTemplate holds the real folder
        // name only once the call has succeeded.
        if (mkdtemp(sTemplate.data()) != nullptr)
            m_sFolder = sTemplate;
    }
    ~CBenchTempFolder()
    {
        for (const std::string& sName : m_asWritten)
            std::remove(Path(sName.c_str()).c_str());
        // rmdir removes only an empty folder, so the files must go first.
        rmdir(m_sFolder.c_str());
    }
    CBenchTempFolder(const CBenchTempFolder&) = delete;
    CBenchTempFolder& operator=(const CBenchTempFolder&) = delete;

    std::string Path(const char* pszName) const { return m_sFolder + "/" + pszName; }
    void Write(const char* pszName, const std::string& sText)
    {
        if (FILE* pFile = std::fopen(Path(pszName).c_str(), "wb"))
        {
            std::fwrite(sText.data(), 1, sText.size(), pFile);
            std::fclose(pFile);
            m_asWritten.emplace_back(pszName);
        }
    }

private:
    std::string m_sFolder;
    std::vector<std::string> m_asWritten;
};
