/*
 * Makes, caches and loads the tables that abbreviated streams leave out, and holds the settings
 * and opening steps the encoders and decoders share. For a new pair a small picture is encoded as
 * a complete stream, its header is read back, and the tables found there join a program-wide list.
 * StartRead copies them from the list into a new decompressor, so the pair must have been prepared
 * before an abbreviated stream is read. Table maker and encoders both go through
 * ConfigureCompress, which keeps their tables equal.
 */
#include "lightmaps/JpegStreams.h"

#include "lightmaps/JpegCodec.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The tables of one (subsampling, quality) pair as the library's header read left them.
struct STableSet
{
    // Holds the normalised code, never the raw one a caller passed.
    int32_t m_nSubsampling;
    int32_t m_nQuality;
    // Tells which table slots the stream filled; the tables of the other slots mean nothing.
    bool m_abQuant[NUM_QUANT_TBLS];
    JQUANT_TBL m_aQuant[NUM_QUANT_TBLS];
    bool m_abDc[NUM_HUFF_TBLS];
    JHUFF_TBL m_aDc[NUM_HUFF_TBLS];
    bool m_abAc[NUM_HUFF_TBLS];
    JHUFF_TBL m_aAc[NUM_HUFF_TBLS];
};

// Never shrinks during the run; emptied at exit.
std::vector<std::unique_ptr<STableSet>>& GetCache()
{
    // Holds pointers to the sets, so a set found earlier keeps its address when the list grows.
    static std::vector<std::unique_ptr<STableSet>> s_aCache;
    return s_aCache;
}

// Other codes act as 0 both here and in the encoder, so the two always agree.
int32_t NormaliseSubsampling(int32_t nSubsampling)
{
    return nSubsampling == JPEG_SUBSAMPLING_BOTH || nSubsampling == JPEG_SUBSAMPLING_HORIZONTAL
               ? nSubsampling
               : JPEG_SUBSAMPLING_NONE;
}

// Expects a normalised code. A raw 7 would find nothing, although its tables are stored under 0.
STableSet* FindTables(int32_t nSubsampling, int32_t nQuality)
{
    for (const std::unique_ptr<STableSet>& pSet : GetCache())
        if (pSet->m_nSubsampling == nSubsampling && pSet->m_nQuality == nQuality)
            return pSet.get();
    return nullptr;
}

// 16 pixels make one whole unit even when both directions are halved.
constexpr int DUMMY_SIDE = 16;
constexpr size_t DUMMY_CAPACITY = 1768;

// Encodes the dummy picture as a whole stream into pOut; the library's error code or 0.
int EncodeDummy(int32_t nSubsampling, int32_t nQuality, uint8_t* pOut, size_t* pWritten)
{
    // All black; the content does not matter, since the tables follow from the settings and not
    // from the picture.
    uint8_t aPixels[DUMMY_SIDE * DUMMY_SIDE * 3] = {};
    JpegLibrary::SError error;
    jpeg_compress_struct info;
    JpegLibrary::PrepareCompress(info, error);
    // With a null buffer and size 0 the library allocates the output itself and enlarges it as
    // needed. The block comes from malloc and is freed here.
    unsigned char* pBuffer = nullptr;
    unsigned long nBytes = 0;
    if (setjmp(error.m_Return))
    {
        jpeg_destroy_compress(&info);
        std::free(pBuffer);
        return error.m_nCode;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &pBuffer, &nBytes);
    info.image_width = DUMMY_SIDE;
    info.image_height = DUMMY_SIDE;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    JpegStreams::ConfigureCompress(info, nSubsampling, nQuality);
    // TRUE writes all tables into the stream, which is the reason for encoding it.
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < DUMMY_SIDE; ++y)
    {
        JSAMPROW pRow = aPixels + y * DUMMY_SIDE * 3;
        jpeg_write_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    int nResult = 0;
    // A stream too big for the caller's array is refused with -1 before anything is copied.
    if (nBytes > DUMMY_CAPACITY)
        nResult = -1;
    else
    {
        std::memcpy(pOut, pBuffer, nBytes);
        *pWritten = nBytes;
    }
    std::free(pBuffer);
    return nResult;
}

// Reads the dummy stream's header and keeps its tables in set.
int ReadDummyTables(const uint8_t* pStream, size_t nSize, STableSet& set)
{
    JpegLibrary::SError error;
    jpeg_decompress_struct info;
    JpegLibrary::PrepareDecompress(info, error);
    if (setjmp(error.m_Return))
    {
        jpeg_destroy_decompress(&info);
        return error.m_nCode;
    }
    jpeg_create_decompress(&info);
    JpegLibrary::SetMemorySource(info, pStream, nSize);
    jpeg_read_header(&info, TRUE);
    // The tables live in the decompressor's own memory, so they are copied by value before it is
    // destroyed.
    for (int i = 0; i < NUM_QUANT_TBLS; ++i)
    {
        set.m_abQuant[i] = info.quant_tbl_ptrs[i] != nullptr;
        if (set.m_abQuant[i])
            set.m_aQuant[i] = *info.quant_tbl_ptrs[i];
    }
    for (int i = 0; i < NUM_HUFF_TBLS; ++i)
    {
        set.m_abDc[i] = info.dc_huff_tbl_ptrs[i] != nullptr;
        if (set.m_abDc[i])
            set.m_aDc[i] = *info.dc_huff_tbl_ptrs[i];
        set.m_abAc[i] = info.ac_huff_tbl_ptrs[i] != nullptr;
        if (set.m_abAc[i])
            set.m_aAc[i] = *info.ac_huff_tbl_ptrs[i];
    }
    jpeg_destroy_decompress(&info);
    return 0;
}

} // namespace

namespace JpegStreams
{

void GetSamplingFactors(int32_t nSubsampling, int* pH, int* pV)
{
    switch (NormaliseSubsampling(nSubsampling))
    {
    case JPEG_SUBSAMPLING_BOTH:
        *pH = 2;
        *pV = 2;
        break;
    case JPEG_SUBSAMPLING_HORIZONTAL:
        *pH = 2;
        *pV = 1;
        break;
    default:
        *pH = 1;
        *pV = 1;
        break;
    }
}

// The caller sets in_color_space and input_components first, as jpeg_set_defaults reads them. The
// order inside matters too: the defaults overwrite most settings, and jpeg_set_colorspace resets
// the sampling factors, so both come before the factors are set.
void ConfigureCompress(jpeg_compress_struct& info, int32_t nSubsampling, int32_t nQuality)
{
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCbCr);
    int h = 1;
    int v = 1;
    GetSamplingFactors(nSubsampling, &h, &v);
    // Chroma stays at 1, so the luminance factor is the ratio between them: 2 and 1 give chroma of
    // half width and full height.
    info.comp_info[0].h_samp_factor = h;
    info.comp_info[0].v_samp_factor = v;
    for (int c = 1; c < 3; ++c)
    {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    // TRUE caps the table entries at 255, as baseline needs. The library clamps the quality to 1
    // to 100, so 0 and 1 give equal tables, though the cache keeps them as two pairs.
    jpeg_set_quality(&info, nQuality, TRUE);
    // Optimised coding would fit the Huffman tables to each picture, and the tables cached from
    // the dummy could then not decode another stream.
    info.optimize_coding = FALSE;
    // The streams are small and many: no JFIF block in front of each.
    info.write_JFIF_header = FALSE;
    info.dct_method = JDCT_ISLOW;
}

bool PrepareTables(int32_t nSubsampling, int32_t nQuality)
{
    return JpegGetTables(nSubsampling, nQuality) == 0;
}

namespace
{
// Copies the pair's tables into the decompressor's own memory, so tables read from a stream later
// replace the copies and never the cached set.
void LoadTables(jpeg_decompress_struct& info, int32_t nSubsampling, int32_t nQuality)
{
    const STableSet* pSet = FindTables(NormaliseSubsampling(nSubsampling), nQuality);
    if (pSet == nullptr)
        return; // the header read then fails for want of tables
    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(&info);
    for (int i = 0; i < NUM_QUANT_TBLS; ++i)
        if (pSet->m_abQuant[i])
        {
            if (info.quant_tbl_ptrs[i] == nullptr)
                info.quant_tbl_ptrs[i] = jpeg_alloc_quant_table(pCommon);
            *info.quant_tbl_ptrs[i] = pSet->m_aQuant[i];
        }
    for (int i = 0; i < NUM_HUFF_TBLS; ++i)
    {
        if (pSet->m_abDc[i])
        {
            if (info.dc_huff_tbl_ptrs[i] == nullptr)
                info.dc_huff_tbl_ptrs[i] = jpeg_alloc_huff_table(pCommon);
            *info.dc_huff_tbl_ptrs[i] = pSet->m_aDc[i];
        }
        if (pSet->m_abAc[i])
        {
            if (info.ac_huff_tbl_ptrs[i] == nullptr)
                info.ac_huff_tbl_ptrs[i] = jpeg_alloc_huff_table(pCommon);
            *info.ac_huff_tbl_ptrs[i] = pSet->m_aAc[i];
        }
    }
}

} // namespace

// The order is fixed: creating the decompressor clears its table pointers, so tables are loaded
// after it, and they must be in place before decoding starts.
bool StartRead(jpeg_decompress_struct& info, const uint8_t* pData, size_t nSize, int32_t nWidth,
               int32_t nHeight, bool bAbbreviated, int32_t nSubsampling, int32_t nQuality)
{
    jpeg_create_decompress(&info);
    if (bAbbreviated)
        LoadTables(info, nSubsampling, nQuality);
    JpegLibrary::SetMemorySource(info, pData, nSize);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    // Without a JFIF block the library works out the colour space from the component numbers; 1, 2
    // and 3, as the encoder here writes them, mean YCbCr.
    return nWidth > 0 && nHeight > 0 && info.image_width == JDIMENSION(nWidth) &&
           info.image_height == JDIMENSION(nHeight) && info.num_components == 3 &&
           info.jpeg_color_space == JCS_YCbCr;
}

// An empty file and one of 1 GiB or more give null, just as a failed read does. *pSize changes
// only on success.
uint8_t* ReadWholeFile(const char* pszFile, size_t* pSize)
{
    std::FILE* pFile = std::fopen(pszFile, "rb");
    if (pFile == nullptr)
        return nullptr;
    uint8_t* pData = nullptr;
    long nLength = -1;
    if (std::fseek(pFile, 0, SEEK_END) == 0)
        nLength = std::ftell(pFile);
    if (nLength > 0 && nLength < (1L << 30) && std::fseek(pFile, 0, SEEK_SET) == 0)
    {
        pData = static_cast<uint8_t*>(std::malloc(size_t(nLength)));
        // A short read frees the block, so the caller never gets a partly filled one.
        if (pData != nullptr && std::fread(pData, 1, size_t(nLength), pFile) != size_t(nLength))
        {
            std::free(pData);
            pData = nullptr;
        }
    }
    std::fclose(pFile);
    if (pData != nullptr)
        *pSize = size_t(nLength);
    return pData;
}

} // namespace JpegStreams

void JpegGetMcuSize(int32_t nSubsampling, int32_t* pWidth, int32_t* pHeight)
{
    int h = 1;
    int v = 1;
    JpegStreams::GetSamplingFactors(nSubsampling, &h, &v);
    *pWidth = 8 * h;
    *pHeight = 8 * v;
}

// Returns at once for a known pair. Otherwise it makes the set from the dummy stream; besides
// library codes, -1 stands for a stream that is too big or for lack of memory.
int JpegGetTables(int32_t nSubsampling, int32_t nQuality)
{
    nSubsampling = NormaliseSubsampling(nSubsampling);
    if (FindTables(nSubsampling, nQuality) != nullptr)
        return 0;
    uint8_t aStream[DUMMY_CAPACITY];
    size_t nWritten = 0;
    int nCode = EncodeDummy(nSubsampling, nQuality, aStream, &nWritten);
    if (nCode != 0)
        return nCode;
    std::unique_ptr<STableSet> pSet(new (std::nothrow) STableSet{});
    if (pSet == nullptr)
        return -1;
    pSet->m_nSubsampling = nSubsampling;
    pSet->m_nQuality = nQuality;
    nCode = ReadDummyTables(aStream, nWritten, *pSet);
    if (nCode != 0)
        return nCode;
    // Added only once complete, so a pair that failed is not remembered and the next call tries it
    // again.
    GetCache().push_back(std::move(pSet));
    return 0;
}

int JpegGetTableCacheSize()
{
    // Pairs count after normalising: codes 0 and 7 at the same quality are one.
    return static_cast<int>(GetCache().size());
}
