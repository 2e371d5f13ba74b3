/*
 * Checks and copies a caller's vertex element list, then gives it back on request. Init builds the
 * list aside and swaps it in only when complete, so a failed call leaves the earlier elements in
 * place.
 */
#include "platform/d3d9/CD3D9VertexDeclaration.h"

#include "platform/d3d9/D3D9Formats.h"

namespace Platform
{

bool CD3D9VertexDeclaration::Init(const D3DVERTEXELEMENT9* pElements)
{
    if (!pElements)
    {
        return false;
    }
    std::vector<D3DVERTEXELEMENT9> elements;
    try
    {
        for (uint32_t i = 0;; ++i)
        {
            // Tested before the element is read, so a list without an end marker is not followed
            // past the limit. The marker takes up one of these places.
            if (i >= D3D_MAX_VERTEX_ELEMENTS)
            {
                return false;
            }
            const D3DVERTEXELEMENT9& element = pElements[i];
            if (element.Stream == 0xFF)
            {
                // Only Stream marks the end; the stored marker is always the standard one.
                elements.push_back(D3DDECL_END());
                break;
            }
            if (element.Stream != 0 || GetDeclTypeSize(element.Type) == 0)
            {
                return false;
            }
            for (const D3DVERTEXELEMENT9& other : elements)
            {
                if (other.Usage == element.Usage && other.UsageIndex == element.UsageIndex)
                {
                    return false;
                }
            }
            elements.push_back(element);
        }
    }
    catch (...)
    {
        return false;
    }
    m_aElements = std::move(elements);
    return true;
}

HRESULT CD3D9VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* pElements, uint32_t* pNumElements)
{
    if (!pNumElements)
    {
        return D3DERR_INVALIDCALL;
    }
    const uint32_t nCount = static_cast<uint32_t>(m_aElements.size());
    // With a null array only the count is returned, end marker included. The caller's array must
    // have room for that many, as the incoming count is not read.
    if (pElements)
    {
        for (uint32_t i = 0; i < nCount; ++i)
        {
            pElements[i] = m_aElements[i];
        }
    }
    *pNumElements = nCount;
    return D3D_OK;
}

} // namespace Platform
