// The program's entry point.

#include "app/CrashLog.h"
#include "app/RunApplication.h"
#include "core/CNodePool.h"
#include "core/CWin32File.h"
#include "movement/UnitQueryBuffers.h"

#include <string>

int main(int argc, char** argv)
{
    SetWorkingDirectoryToExe();
    CreateNodePool();
    AllocUnitQueryBuffers();
    // A crash from here on appends its report to "Error.log" and the process still dies of it.
    InstallCrashLog();
    const std::string strCommandLine = BuildCommandLine(argc, argv);
    const int nResult = RunApplication(strCommandLine.c_str());
    FreeUnitQueryBuffers();
    DestroyNodePool();
    return nResult;
}
