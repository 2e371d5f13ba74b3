// Binary streams, the form of saved games and binary data files: a run of reads chosen by the
// input's first bytes (integers, stored and scrambled strings, lines, markers, arrays in their short
// and section forms, bit arrays, seeks) over a file made of the rest. An array that loaded grows by
// a few elements afterwards, as the game goes on using what it read.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "core/CBitArray.h"
#include "core/CDynArray.h"
#include "core/CStr.h"
#include "core/CVector3.h"

#include <cstring>
#include <string>

namespace
{

template <class T>
void GrowAFew(CDynArray<T>& a)
{
    for (int i = 0; i < 3; ++i)
        a.Add(T{});
}

// One read; false when the stream refused it (the run goes on: a caller may try something else).
bool ReadOne(CBinaryFile& file, uint8_t nOperation, uint8_t nArgument)
{
    switch (nOperation % 14)
    {
    case 0:
    {
        int32_t n = 0;
        return file.ReadInt(n);
    }
    case 1:
    {
        CStr str;
        return file.ReadString(str);
    }
    case 2:
    {
        CStr str;
        return file.ReadScrambledString(str);
    }
    case 3:
    {
        std::string s;
        return file.ReadStdString(s);
    }
    case 4:
    {
        CStr line;
        return file.ReadLine(line);
    }
    case 5:
        return file.CheckMarker("SaveLoad");
    case 6:
    {
        CStr str;
        return str.Load(file);
    }
    case 7:
    {
        CDynArray<int32_t> a;
        if (!a.Load(file))
            return false;
        GrowAFew(a);
        return true;
    }
    case 8:
    {
        CDynArray<int32_t> a;
        if (!a.SaveLoad(file, false))
            return false;
        GrowAFew(a);
        return true;
    }
    case 9:
    {
        CDynArray<CVector3> a(4, 4);
        if (!a.SaveLoad(file, false))
            return false;
        GrowAFew(a);
        return true;
    }
    case 10:
    {
        CBitArray bits;
        if (!bits.Load(file))
            return false;
        return bits.CountSet() >= 0;
    }
    case 11:
        return file.Seek(nArgument);
    case 12:
    {
        uint8_t aRecord[CBinaryFile::RECORD60_BYTES];
        return file.SaveLoadRecord60(aRecord, false);
    }
    default:
        return file.Tell() >= 0 && file.GetRemaining() >= 0 && !file.IsEof();
    }
}

// Every kind of read once, over bytes written by the writers of each form.
std::string MakeSeed()
{
    const uint8_t aOperations[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 12, 4, 13};
    std::string sSeed(1, char(sizeof(aOperations)));
    for (uint8_t nOperation : aOperations)
        sSeed += {char(nOperation), 0};
    const std::string sPath = Fuzz::Folder() + "/seed.bin";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        file.WriteInt(7);
        file.WriteString("hello");
        file.WriteScrambledString("secret");
        file.WriteStdString("standard");
        CStr("saved").Save(file);
        CDynArray<int32_t> aInts;
        for (int32_t n : {1, 2, 3})
            aInts.Add(n);
        aInts.Save(file);
        aInts.SaveLoad(file, true);
        CDynArray<CVector3> aVectors(4, 4);
        aVectors.Add(CVector3(1, 2, 3));
        aVectors.SaveLoad(file, true);
        CBitArray bits;
        bits.SetSize(40);
        bits.ClearAll();
        bits.GetWords()[0] = 0x12345678u;
        bits.Save(file);
        const uint8_t aRecord[CBinaryFile::RECORD60_BYTES] = {1, 2, 3};
        file.Write(aRecord, sizeof(aRecord));
        file.Printf("a line\nanother\n");
    }
    return sSeed + Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("written-forms", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    // Byte 0: how many operations (up to 31); then two bytes each; the file is what follows.
    const size_t nOperations = nSize > 0 ? pData[0] % 32 : 0;
    const size_t nHeader = 1 + 2 * nOperations;
    if (nSize < nHeader)
        return 0;
    const std::string sPath = Fuzz::WriteFile("input.bin", pData + nHeader, nSize - nHeader);
    CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
    for (size_t i = 0; i < nOperations; ++i)
        ReadOne(file, pData[1 + 2 * i], pData[2 + 2 * i]);

    // Strings from memory, as the pack index reads its names.
    const uint8_t* pNext = nullptr;
    CStr str;
    if (str.ReadFromMemory(pData + nHeader, nSize - nHeader, pNext) &&
        (pNext < pData + nHeader || pNext > pData + nSize))
        std::abort();
    return 0;
}
