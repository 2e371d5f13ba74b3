// The debug overlay on the null device: glyph layout in both fonts, batching of text and lines,
// filled shapes, the switch, buffer bookkeeping, the states around every flush and the console's
// drawing through it, or through the interface's font once the interface gives its console point.

#include "support/RenderTestApp.h"

#include "core/CMatrix3.h"
#include "core/SBoundingBox.h"
#include "render/CDebugConsoleRenderer.h"
#include "render/CDebugText.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "support/DoorScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The tests judge the overlay by two kinds of evidence: the device's draw counters, and the
// vertices left in the batch buffers. Google Test builds a new fixture for each test, so every
// test starts with its own wrapper and its own counters.
class DebugText : public testing::Test
{
protected:
    // The setting goes in before the wrapper is created, because the overlay makes its buffers at
    // creation only when debug drawing is on. A failed assertion here stops the test body from
    // running, so the tests can use m_pText without checking it.
    void SetUp() override
    {
        m_App.Settings().SetBool("Debug/DrawDebug", true);
        m_pWrapper = m_App.CreateWrapper();
        m_pText = m_pWrapper->m_pDebugText;
        ASSERT_NE(m_pText, nullptr);
    }
    // Returned by value, so a test can keep one reading and subtract it from a later one. The
    // last-draw fields describe just the latest draw call.
    SD3DDeviceStats Stats() const
    {
        SD3DDeviceStats stats = {};
        m_pWrapper->m_pDevice->GetStats(&stats);
        return stats;
    }
    // A running total over all frames of the test: ending a frame does not reset it. Tests
    // therefore expect cumulative counts or compare with an earlier reading.
    uint32_t Draws(D3DPRIMITIVETYPE type) const { return Stats().m_anDrawsByType[type]; }
    // The vertices of a batch buffer as they were written.
    template <class TVertex>
    std::vector<TVertex> ReadVertices(IDirect3DVertexBuffer9* pBuffer, uint32_t nCount) const
    {
        // The vector starts zeroed and keeps its size when the lock fails, so a failed lock shows
        // up as wrong vertex values and not as a separate error.
        std::vector<TVertex> vertices(nCount);
        void* pData = nullptr;
        // Lock takes bytes, not vertices. In Direct3D a size of 0 means the whole buffer, so an
        // empty batch skips the lock.
        if (nCount > 0 && SUCCEEDED(pBuffer->Lock(0, nCount * sizeof(TVertex), &pData, D3DLOCK_READONLY)))
        {
            std::memcpy(vertices.data(), pData, nCount * sizeof(TVertex));
            pBuffer->Unlock();
        }
        return vertices;
    }
    // Sees only text still waiting for a flush. A flush sets the count to 0, after which this
    // returns an empty vector, so it has to be called before one.
    std::vector<SDebugTextVertex> TextVertices() const
    {
        return ReadVertices<SDebugTextVertex>(m_pText->m_pTextVB, m_pText->GetTextVertexCount());
    }
    // A failed assertion in here leaves only this helper; the calling test carries on.
    void BeginScene() { ASSERT_TRUE(m_pWrapper->BeginFrame()); }

    CRenderTestApp m_App;
    // Both pointers are borrowed: the fixture deletes neither.
    D3DWrapper* m_pWrapper = nullptr;
    CDebugText* m_pText = nullptr;
};
} // namespace

TEST_F(DebugText, GlyphQuadsOfTheNormalFont)
{
    // Each glyph makes four vertices in text order, so A is v[0] to v[3], B v[4] to v[7] and C
    // v[8] to v[11]. The pen moves 8 pixels per character, and a newline returns it to x 10 and
    // adds 12 to y.
    m_pWrapper->DrawDebugText(10, 20, 0xFF00FF00u, "AB\nC");
    const std::vector<SDebugTextVertex> v = TextVertices();
    ASSERT_EQ(v.size(), 12u) << "two quads on the first line, one on the second";
    // Corners bottom-left, bottom-right, top-right, top-left, half a pixel up and left.
    EXPECT_FLOAT_EQ(v[0].x, 9.5f);
    // Direct3D 9 puts pixel centres on whole coordinates, so the half pixel shift makes texels
    // fall exactly on pixels. The cell from y 20 to 32 becomes 19.5 to 31.5.
    EXPECT_FLOAT_EQ(v[0].y, 31.5f);
    EXPECT_FLOAT_EQ(v[1].x, 17.5f);
    EXPECT_FLOAT_EQ(v[2].y, 19.5f);
    EXPECT_FLOAT_EQ(v[3].x, 9.5f);
    EXPECT_FLOAT_EQ(v[4].x, 17.5f) << "B at x 18";
    EXPECT_FLOAT_EQ(v[8].x, 9.5f) << "C at x 10";
    EXPECT_FLOAT_EQ(v[11].y, 31.5f) << "C at y 32";
    EXPECT_EQ(v[0].color, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(v[0].z, 0.0f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    // 'A' is code 65: cell (8, 24); its texture corners follow the quad's.
    EXPECT_FLOAT_EQ(v[0].u, 8.0f / 128);
    // The sheet is 128 wide, so a row holds 16 cells of 8 by 12. Counting from code 32, 'A' is 65
    // - 32 = 33, which is row 2, column 1, or (8, 24). The bottom edge is 24 + 12 = 36.
    EXPECT_FLOAT_EQ(v[0].v, 36.0f / 256);
    EXPECT_FLOAT_EQ(v[2].u, 16.0f / 128);
    EXPECT_FLOAT_EQ(v[2].v, 24.0f / 256);
    // Cyrillic letters from y = 72: code 0xC1 (193) at (8, 72).
    m_pText->FlushText();
    // The flush before this empties the batch, so the new letter's top-left corner is vertex 3
    // again; otherwise it would be appended after the twelve vertices already there.
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, "\xC1");
    EXPECT_FLOAT_EQ(TextVertices()[3].u, 8.0f / 128);
    EXPECT_FLOAT_EQ(TextVertices()[3].v, 72.0f / 256);
}

TEST_F(DebugText, SpacesNewlinesAndCodesWithoutGlyph)
{
    // The leading space takes the pen from 0 to 8, which puts the left edge of 'a' at 7.5. The
    // trailing space and both newlines must leave the count at one quad.
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, " a \n\n");
    std::vector<SDebugTextVertex> v = TextVertices();
    ASSERT_EQ(v.size(), 4u) << "a space and a newline add no quad";
    EXPECT_FLOAT_EQ(v[3].x, 7.5f) << "the space moved the pen";
    m_pText->FlushText();
    // The hex escape ends before 'x', which is not a hex digit, so this is two characters: code
    // 150 and 'x'. Unlike a space, code 150 does cost a quad, hence eight vertices.
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, "\x96x");
    v = TextVertices();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[3].u, 0.0f) << "code 150 draws the blank cell";
    EXPECT_FLOAT_EQ(v[3].v, 0.0f);
    EXPECT_FLOAT_EQ(v[7].x, 7.5f) << "and advances the pen";
    m_pText->FlushText();
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, "");
    // A null pointer has to behave like the empty string: no crash and nothing stored.
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(m_pText->GetTextVertexCount(), 0u);
}

TEST_F(DebugText, SmallFont)
{
    // The last argument picks the small font, whose cells are 4 by 7. Six visible characters give
    // 24 vertices, and the newline moves the pen from y 8 to 15, so the second line's top edge is
    // 14.5.
    m_pWrapper->DrawDebugText(4, 8, 0xFFFFFFFFu, "12:5\naZ", true);
    const std::vector<SDebugTextVertex> v = TextVertices();
    ASSERT_EQ(v.size(), 24u);
    struct SCase
    {
        int m_nQuad;
        float m_fX, m_fY; // top-left corner
        int m_nCellX, m_nCellY;
    };
    // The small glyphs start at y 128 of the same sheet, 32 to a row. '1' is column 2 of the first
    // row, (8, 128); 'Z' is column 25 of the second, (100, 135); 'a' opens the third, (0, 142).
    const SCase aCases[] = {
        {0, 3.5f, 7.5f, 8, 128},   {1, 7.5f, 7.5f, 12, 128}, {2, 11.5f, 7.5f, 44, 128},
        {3, 15.5f, 7.5f, 24, 128}, {4, 3.5f, 14.5f, 0, 142}, {5, 7.5f, 14.5f, 100, 135},
    };
    for (const SCase& c : aCases)
    {
        // The corner order is the same as in the normal font: within a quad, vertex 1 is bottom
        // right and vertex 3 is top left.
        const SDebugTextVertex& topLeft = v[c.m_nQuad * 4 + 3];
        const SDebugTextVertex& bottomRight = v[c.m_nQuad * 4 + 1];
        EXPECT_FLOAT_EQ(topLeft.x, c.m_fX) << "quad " << c.m_nQuad;
        EXPECT_FLOAT_EQ(topLeft.y, c.m_fY) << "quad " << c.m_nQuad;
        EXPECT_FLOAT_EQ(bottomRight.x - topLeft.x, 4.0f);
        EXPECT_FLOAT_EQ(bottomRight.y - topLeft.y, 7.0f);
        EXPECT_FLOAT_EQ(topLeft.u, c.m_nCellX / 128.0f) << "quad " << c.m_nQuad;
        EXPECT_FLOAT_EQ(topLeft.v, c.m_nCellY / 256.0f) << "quad " << c.m_nQuad;
    }
}

TEST_F(DebugText, TextIsDrawnInBatchesOnlyInsideAScene)
{
    // Outside a scene the waiting text is dropped at the flush.
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, "lost");
    m_pText->FlushText();
    EXPECT_EQ(m_pText->GetTextVertexCount(), 0u);
    EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), 0u);

    BeginScene();
    // Six characters in two calls share one batch: six quads of two triangles are the 12
    // primitives expected after the frame ends.
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, "one");
    m_pWrapper->DrawDebugText(0, 12, 0xFFFFFFFFu, "two");
    EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), 0u) << "text waits for the end of the frame";
    m_pWrapper->EndFrame(false);
    EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), 1u) << "one draw for the whole frame's text";
    EXPECT_EQ(Stats().m_nLastDrawPrimitives, 12u);

    // More than 512 characters: the buffer is drawn when it fills.
    BeginScene();
    // The batch holds 512 characters. Filling it forces a draw of 512 * 2 = 1024 triangles, and
    // the other 88 characters wait as 352 vertices until the end of the frame draws their 176
    // triangles.
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, std::string(600, 'x').c_str());
    EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), 2u);
    EXPECT_EQ(Stats().m_nLastDrawPrimitives, 1024u);
    EXPECT_EQ(m_pText->GetTextVertexCount(), 88u * 4);
    m_pWrapper->EndFrame(false);
    EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), 3u);
    EXPECT_EQ(Stats().m_nLastDrawPrimitives, 176u);
}

TEST_F(DebugText, SwitchingOff)
{
    // The scene has to be open before the switch is turned off, since a flush outside a scene
    // drops its text and there would be no draw to count.
    BeginScene();
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, "before");
    m_pWrapper->SetDrawDebug(false);
    EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), 1u) << "switching off draws the waiting text";
    EXPECT_FALSE(m_pWrapper->IsDrawDebugOn());
    // One call of each kind is made while off: text and lines would show in the waiting counts,
    // but a triangle is never batched, so the fan counter at the end of the test is what proves it
    // was ignored.
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, "hidden");
    m_pWrapper->DrawDebugLine2D(0, 0, 10, 10, 0xFFFFFFFFu);
    m_pWrapper->DrawDebugTriangle(CVector3(0, 10, 0), CVector3(1, 10, 0), CVector3(0, 10, 1), 0xFFFFFFFFu);
    EXPECT_EQ(m_pText->GetTextVertexCount(), 0u) << "nothing is stored while off";
    EXPECT_EQ(m_pText->GetLine2DVertexCount(), 0u);
    m_pWrapper->SetDrawDebug(true);
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, "after");
    // "after" has five letters, so 5 * 4 = 20 vertices. Had "hidden" been kept, there would be 44.
    EXPECT_EQ(m_pText->GetTextVertexCount(), 20u) << "only text printed after switching on";
    m_pWrapper->EndFrame(false);
    EXPECT_EQ(Draws(D3DPT_TRIANGLEFAN), 0u);
}

TEST_F(DebugText, LinesWaitForTheOutermostBracket)
{
    BeginScene();
    m_pWrapper->BeginDebugDraw();
    m_pWrapper->BeginDebugDraw();
    // These 64 lines fill the screen line batch exactly. A full batch is not drawn yet; the draw
    // comes only when another line needs room, even inside a bracket.
    for (int i = 0; i < 64; ++i)
        m_pWrapper->DrawDebugLine2D(0, float(i), 100, float(i), 0xFFFFFFFFu);
    EXPECT_EQ(Draws(D3DPT_LINELIST), 0u);
    m_pWrapper->DrawDebugLine2D(0, 64, 100, 64, 0xFFFFFFFFu);
    EXPECT_EQ(Draws(D3DPT_LINELIST), 1u) << "the first 64 are drawn when the 65th arrives";
    EXPECT_EQ(Stats().m_nLastDrawPrimitives, 64u);
    // World lines have a batch of their own. At this point one screen line (the 65th) and one
    // world line wait, so the outermost end adds two draws and takes the count from 1 to 3.
    m_pWrapper->DrawDebugLine(CVector3(0, 5, 0), CVector3(1, 5, 0), 0xFFFF0000u);
    m_pWrapper->EndDebugDraw();
    EXPECT_EQ(Draws(D3DPT_LINELIST), 1u) << "an inner bracket draws nothing";
    m_pWrapper->EndDebugDraw();
    EXPECT_EQ(Draws(D3DPT_LINELIST), 3u) << "the rest of each kind at the outermost end";
    // The last draw has the world format, which fixes the order at the outermost end: screen lines
    // first, then world lines.
    EXPECT_EQ(Stats().m_dwLastDrawFVF, CDebugText::WORLD_FVF);
    EXPECT_EQ(m_pText->GetLine2DVertexCount() + m_pText->GetLine3DVertexCount(), 0u);
    // A stray end still closes.
    m_pWrapper->DrawDebugLine2D(0, 0, 1, 1, 0xFFFFFFFFu);
    m_pWrapper->EndDebugDraw();
    EXPECT_EQ(Draws(D3DPT_LINELIST), 4u);
    m_pWrapper->EndFrame(false);
}

TEST_F(DebugText, ShapesAreMadeOfTheirLines)
{
    BeginScene();
    struct SCase
    {
        const char* m_pszWhat;
        // The callbacks capture the test's locals by reference, which is sound because they run
        // only in the loop below, while those locals exist.
        std::function<void()> m_Draw;
        uint32_t m_nLines; // world lines, or screen lines for the rectangle
    };
    const CMatrix3 axes;
    const SCase aCases[] = {
        {"box", [&] { m_pWrapper->DrawDebugBox(CVector3(0, 0, 0), CVector3(1, 2, 3), 0xFFFFFFFFu); }, 12},
        {"oriented box",
         [&] { m_pWrapper->DrawDebugOrientedBoxRecord(CVector3(0, 9, 0), axes, CVector3(1, 1, 1), 1); }, 12},
        {"circle", [&] { m_pWrapper->DrawDebugCircle(CVector3(0, 10, 0), 2.0f, 0xFFFFFFFFu); }, 100},
        {"sector", [&] { m_pWrapper->DrawDebugSector(CVector3(0, 10, 0), 2.0f, 0.0f, 1.0f, 0xFFFFFFFFu); },
         52},
        {"cross", [&] { m_pWrapper->DrawDebugCross(CVector3(0, 10, 0), 1.0f, 0xFFFFFFFFu); }, 4},
        {"axes", [&] { m_pWrapper->DrawDebugAxes(CVector3(0, 10, 0), nullptr, 2.0f); }, 7},
        {"rectangle", [&] { m_pWrapper->DrawDebugRect(10, 10, 50, 30, 0xFFFFFFFFu); }, 4},
    };
    for (const SCase& c : aCases)
    {
        // No bracket is open here, so each shape must have drawn all its lines by the time its
        // call returns; otherwise the difference between the two readings would come out short.
        const SD3DDeviceStats before = Stats();
        c.m_Draw();
        const SD3DDeviceStats after = Stats();
        EXPECT_EQ(after.m_nPrimitives - before.m_nPrimitives, c.m_nLines) << c.m_pszWhat;
        // Draws are the line count divided by the batch size of 64, rounded up: 12 lines need (12
        // + 63) / 64 = 1 draw, and the circle's 100 lines need 2.
        EXPECT_EQ(after.m_anDrawsByType[D3DPT_LINELIST] - before.m_anDrawsByType[D3DPT_LINELIST],
                  (c.m_nLines + 63) / 64)
            << c.m_pszWhat;
    }
    // The circle's points lie on it, in the horizontal plane of the centre, and go round once from
    // angle 0. The buffer holds the lines after the first 64, which were drawn when it filled:
    // points 64 to 100.
    m_pWrapper->BeginDebugDraw();
    m_pWrapper->DrawDebugCircle(CVector3(5, 10, 3), 2.0f, 0xFF00FF00u);
    // Of the circle's 100 lines, 36 are left after the full batch, which makes 72 vertices. The
    // open bracket keeps them waiting so that they can be read before they are drawn.
    const std::vector<SDebugWorldVertex> v = ReadVertices<SDebugWorldVertex>(m_pText->m_pLine3DVB, 72);
    m_pWrapper->EndDebugDraw();
    for (const SDebugWorldVertex& p : v)
    {
        EXPECT_NEAR(std::hypot(p.x - 5.0f, p.y - 10.0f), 2.0f, 1e-4f);
        EXPECT_FLOAT_EQ(p.z, 3.0f);
    }
    EXPECT_NEAR(v[22].x, 5.0f, 1e-4f) << "point 75, three quarters round";
    EXPECT_NEAR(v[22].y, 8.0f, 1e-4f);
    EXPECT_NEAR(v[71].x, 7.0f, 1e-4f) << "point 100, back at angle 0";
    EXPECT_NEAR(v[71].y, 10.0f, 1e-4f);
    m_pWrapper->EndFrame(false);
}

TEST_F(DebugText, FilledShapesAreDrawnAtOnceInsideAScene)
{
    // The four points go round a unit square in order, as a triangle fan needs: the quad is then
    // the two triangles a, b, c and a, c, d.
    const CVector3 a(0, 10, 0), b(1, 10, 0), c(1, 10, 1), d(0, 10, 1);
    m_pWrapper->DrawDebugTriangle(a, b, c, 0x80FF0000u);
    EXPECT_EQ(Draws(D3DPT_TRIANGLEFAN), 0u) << "outside BeginScene/EndScene nothing is drawn";
    BeginScene();
    m_pWrapper->DrawDebugTriangle(a, b, c, 0x80FF0000u);
    EXPECT_EQ(Draws(D3DPT_TRIANGLEFAN), 1u);
    EXPECT_EQ(Stats().m_nLastDrawPrimitives, 1u);
    m_pWrapper->DrawDebugQuad(a, b, c, d, 0x80FF0000u);
    EXPECT_EQ(Stats().m_nLastDrawPrimitives, 2u);
    // Each face is a fan of its own, so the count becomes 1 for the triangle, 1 for the quad and 6
    // for the box, 8 in all.
    m_pWrapper->DrawDebugBoxCorners(CVector3(0, 10, 0), CVector3(1, 11, 1), 0x8000FF00u);
    EXPECT_EQ(Draws(D3DPT_TRIANGLEFAN), 8u) << "six faces";
    // One point over the limit. The whole call is refused, not cut down to the first 128 points.
    std::vector<CVector3> many(129, a);
    m_pText->DrawTriangles(129, many.data(), 0xFFFFFFFFu);
    EXPECT_EQ(Draws(D3DPT_TRIANGLEFAN), 8u) << "more than 128 points draw nothing";

    // A filled screen rectangle is drawn on a plane just before the camera, where it covers the
    // rectangle's pixels.
    CMatrix3 axes;
    // The rows are unit vectors at right angles (0.36 + 0.64 = 1, and -0.48 + 0.48 = 0). A camera
    // turned off the world axes makes the check below catch swapped or ignored axes.
    axes.SetRow(0, CVector3(0.6f, 0.8f, 0.0f));  // forward
    axes.SetRow(1, CVector3(-0.8f, 0.6f, 0.0f)); // left
    axes.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));  // up
    // The view is set before the fill because the rectangle's world corners are worked out from
    // the camera at the time of the call.
    m_pWrapper->SetViewFromCamera(CVector3(10, 20, 5), axes);
    m_pWrapper->FillDebugRect(100, 50, 300, 250, 0x80FFFFFFu);
    EXPECT_EQ(Draws(D3DPT_TRIANGLEFAN), 9u);
    // The vertices can still be read after the draw. Each filled shape is written from the start
    // of its buffer, so the rectangle's corners are the first four although other shapes were
    // drawn before it.
    const std::vector<SDebugWorldVertex> v = ReadVertices<SDebugWorldVertex>(m_pText->m_pTriangleVB, 4);
    const float aExpected[4][2] = {{100, 50}, {300, 50}, {300, 250}, {100, 250}};
    for (int i = 0; i < 4; ++i)
    {
        // Projecting the stored world points must return the requested pixels, clockwise from the
        // top left, to within a hundredth of a pixel.
        const CVector3 vScreen = m_pWrapper->ProjectToScreen(CVector3(v[i].x, v[i].y, v[i].z));
        EXPECT_NEAR(vScreen.x, aExpected[i][0], 0.01f) << "corner " << i;
        EXPECT_NEAR(vScreen.y, aExpected[i][1], 0.01f) << "corner " << i;
    }
    m_pWrapper->EndFrame(false);
}

TEST_F(DebugText, FlushesPutTheDeviceStatesBack)
{
    IDirect3DDevice9* pDevice = m_pWrapper->m_pDevice;
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    BeginScene();
    // The two arrays are matched by index: a state added to one needs its value at the same place
    // in the other.
    const D3DRENDERSTATETYPE aStates[] = {D3DRS_ZENABLE,   D3DRS_ZWRITEENABLE, D3DRS_FOGENABLE,
                                          D3DRS_LIGHTING,  D3DRS_CULLMODE,     D3DRS_ALPHATESTENABLE,
                                          D3DRS_ALPHAFUNC, D3DRS_ALPHAREF,     D3DRS_ALPHABLENDENABLE,
                                          D3DRS_SRCBLEND,  D3DRS_DESTBLEND,    D3DRS_VERTEXBLEND};
    const uint32_t aValues[] = {D3DZB_TRUE,    1, 1, 1, D3DCULL_CCW, 0, D3DCMP_GREATER, 7, 0, D3DBLEND_ONE,
                                D3DBLEND_ZERO, 0};
    // The values are set after the frame has begun, so nothing that BeginFrame does can change
    // them before the flushes run.
    for (size_t i = 0; i < std::size(aStates); ++i)
        pDevice->SetRenderState(aStates[i], aValues[i]);
    pDevice->SetTexture(0, pTexture);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    // A scale of 2 is easily told from an identity matrix, so a flush that left its own world
    // transform behind would be noticed.
    D3DMATRIX world = {};
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 2.0f;
    world.m[3][3] = 1.0f;
    pDevice->SetTransform(D3DTS_WORLD, &world);

    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, "state");
    m_pText->FlushText();
    m_pWrapper->DrawDebugLine(CVector3(0, 5, 0), CVector3(1, 5, 0), 0xFFFFFFFFu);
    m_pWrapper->DrawDebugLine2D(0, 0, 5, 5, 0xFFFFFFFFu);
    m_pWrapper->EndDebugDraw();
    m_pWrapper->DrawDebugTriangle(CVector3(0, 5, 0), CVector3(1, 5, 0), CVector3(0, 5, 1), 0xFFFFFFFFu);
    m_pWrapper->FillDebugRect(0, 0, 10, 10, 0xFFFFFFFFu);
    // One draw for each path: text, world lines, screen lines, triangle and filled rectangle.
    // Without this count the state checks would also pass if nothing had been drawn.
    ASSERT_EQ(Draws(D3DPT_TRIANGLELIST) + Draws(D3DPT_LINELIST) + Draws(D3DPT_TRIANGLEFAN), 5u);

    for (size_t i = 0; i < std::size(aStates); ++i)
    {
        uint32_t dwValue = 0;
        pDevice->GetRenderState(aStates[i], &dwValue);
        EXPECT_EQ(dwValue, aValues[i]) << "render state " << aStates[i];
    }
    IDirect3DBaseTexture9* pBound = nullptr;
    pDevice->GetTexture(0, &pBound);
    EXPECT_EQ(pBound, pTexture);
    // GetTexture adds a reference to what it returns, so the test gives that one back here and its
    // own from CreateTexture at the end.
    pBound->Release();
    uint32_t dwValue = 0;
    pDevice->GetTextureStageState(0, D3DTSS_COLOROP, &dwValue);
    EXPECT_EQ(dwValue, uint32_t(D3DTOP_MODULATE2X));
    pDevice->GetSamplerState(0, D3DSAMP_MINFILTER, &dwValue);
    EXPECT_EQ(dwValue, uint32_t(D3DTEXF_LINEAR));
    pDevice->GetFVF(&dwValue);
    EXPECT_EQ(dwValue, D3DFVF_XYZ | D3DFVF_NORMAL);
    D3DMATRIX after;
    pDevice->GetTransform(D3DTS_WORLD, &after);
    EXPECT_EQ(std::memcmp(&after, &world, sizeof(world)), 0);
    IDirect3DVertexBuffer9* pStream = nullptr;
    uint32_t nOffset, nStride;
    pDevice->GetStreamSource(0, &pStream, &nOffset, &nStride);
    // The test never bound a vertex buffer itself, so putting the stream back means no buffer: the
    // overlay's own must not stay bound.
    EXPECT_EQ(pStream, nullptr);
    pDevice->SetTexture(0, nullptr);
    pTexture->Release();
    m_pWrapper->EndFrame(false);
}

TEST_F(DebugText, BuffersAreCountedAndFollowTheDevice)
{
    const int32_t nWithBuffers = m_pWrapper->m_nDeviceBuffers;
    EXPECT_TRUE(m_pText->HasBuffers());
    // Text and a line are left waiting on purpose, so that the release has something to discard.
    // Counts that survived it would describe vertices in buffers that no longer exist.
    m_pWrapper->DrawDebugText(0, 0, 0xFFFFFFFFu, "waiting");
    m_pWrapper->DrawDebugLine2D(0, 0, 1, 1, 0xFFFFFFFFu);
    m_pText->ReleaseBuffers();
    // The overlay accounts for five of the wrapper's device buffers. Release and creation have to
    // change the count by the same five, or it would drift each time the buffers are remade.
    EXPECT_EQ(m_pWrapper->m_nDeviceBuffers, nWithBuffers - 5);
    EXPECT_EQ(m_pText->GetTextVertexCount() + m_pText->GetLine2DVertexCount(), 0u)
        << "what waited went with its buffers";
    m_pText->CreateBuffers();
    EXPECT_EQ(m_pWrapper->m_nDeviceBuffers, nWithBuffers);

    // Created off: no buffers until something is drawn after switching on.
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    EXPECT_FALSE(w->m_pDebugText->HasBuffers());
    const int32_t nWithout = w->m_nDeviceBuffers;
    w->SetDrawDebug(true);
    w->DrawDebugText(0, 0, 0xFFFFFFFFu, "x");
    EXPECT_TRUE(w->m_pDebugText->HasBuffers());
    EXPECT_EQ(w->m_nDeviceBuffers, nWithout + 5);
}

TEST_F(DebugText, ConsoleDrawsWithTheDebugFontWhateverTheSwitch)
{
    CDebugConsoleRenderer* pRenderer = m_pWrapper->m_pConsoleRenderer;
    // Attaches a renderer only if the wrapper has none yet; the drawing calls below need no
    // console behind it.
    if (pRenderer == nullptr)
    {
        m_pWrapper->AttachConsoleRenderer(nullptr);
        pRenderer = m_pWrapper->m_pConsoleRenderer;
    }
    ASSERT_NE(pRenderer, nullptr);
    int nX = 1, nY = 1;
    EXPECT_FALSE(pRenderer->GetChatOrigin(nX, nY));
    // Both fill modes are tried: the console's glyphs must be solid even in wireframe, and the
    // wrapper's own mode has to return afterwards.
    for (bool bWireframe : {false, true})
    {
        m_pWrapper->m_bWireframe = bWireframe;
        m_pWrapper->SetDrawDebug(false);
        BeginScene();
        // The counter still holds the first pass's draw in the second pass, so the test compares
        // with a reading taken here.
        const uint32_t nBefore = Draws(D3DPT_TRIANGLELIST);
        pRenderer->BeginConsole();
        uint32_t dwFill = 0;
        m_pWrapper->m_pDevice->GetRenderState(D3DRS_FILLMODE, &dwFill);
        EXPECT_EQ(dwFill, uint32_t(D3DFILL_SOLID));
        // The two characters are stored even though the switch is off, and go out as one draw of
        // two quads, or four triangles.
        pRenderer->DrawDebugChar(20, 365, 0xFFFFFF00u, '>');
        pRenderer->DrawDebugChar(30, 365, 0xFFFFFF00u, 'x');
        pRenderer->EndConsole();
        EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), nBefore + 1) << "the console is drawn when it ends";
        EXPECT_EQ(Stats().m_nLastDrawPrimitives, 4u);
        EXPECT_FALSE(m_pWrapper->GetDrawDebug()) << "the switch goes back";
        m_pWrapper->m_pDevice->GetRenderState(D3DRS_FILLMODE, &dwFill);
        EXPECT_EQ(dwFill, uint32_t(bWireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID));
        m_pWrapper->EndFrame(false);
    }
}

namespace
{
// The interface's side of the console's font, as the application answers it: a recorded log. The
// frame's other questions answer as an absent service.
class CConsoleFontLog final : public IRenderHost
{
public:
    uint32_t GetClearColor(uint32_t dwFallback) override { return dwFallback; }
    bool IsCapturing() override { return false; }
    float GetCameraZoom() override { return 1.0f; }
    void CaptureFrame() override {}
    bool IsScreenshotRequested() override { return false; }
    bool IsSavePictureAwaited() override { return false; }
    void GrabFrame(int32_t, const uint8_t*) override {}
    void ShowWaitCursor() override {}
    void DrawNotice(const std::u16string&, int32_t, int32_t, uint32_t) override {}

    // The point is filled in even when the answer is no, so a caller has to go by the return value
    // and not by the coordinates.
    bool GetConsoleOrigin(int32_t& nX, int32_t& nY) override
    {
        nX = 20;
        nY = 440;
        return m_bHasOrigin;
    }
    void GetConsoleGlyphSize(char16_t c, int32_t& nWidth, int32_t& nHeight) override
    {
        // 'W' gets a width of its own, so a test can tell that the character asked about really
        // arrives here.
        nWidth = c == u'W' ? 12 : 7;
        nHeight = 15;
    }
    // The bracket goes into the same log as the characters, which lets one comparison check both
    // the calls and their order.
    void BeginConsoleFont() override { m_aCalls.push_back("begin"); }
    void EndConsoleFont() override { m_aCalls.push_back("end"); }
    void DrawConsoleChar(int32_t nX, int32_t nY, uint32_t, char16_t c) override
    {
        // The narrowing to char is enough for the ASCII characters used here. The colour is not
        // recorded.
        m_aCalls.push_back(std::to_string(nX) + "," + std::to_string(nY) + ":" + static_cast<char>(c));
    }

    bool m_bHasOrigin = true;
    std::vector<std::string> m_aCalls;
};
} // namespace

TEST_F(DebugText, GivenTheInterfacesConsolePointTheConsoleWritesInTheInterfacesFont)
{
    CDebugConsoleRenderer* pRenderer = m_pWrapper->m_pConsoleRenderer;
    if (pRenderer == nullptr)
    {
        m_pWrapper->AttachConsoleRenderer(nullptr);
        pRenderer = m_pWrapper->m_pConsoleRenderer;
    }
    ASSERT_NE(pRenderer, nullptr);
    CConsoleFontLog fontLog;
    // Declared after fontLog and therefore destroyed before it, so the scope never outlives the
    // log it refers to.
    const CDoorScope scope(g_pRenderHost, &fontLog);

    for (bool bHasOrigin : {true, false})
    {
        SCOPED_TRACE(bHasOrigin ? "the interface answers" : "no interface");
        fontLog.m_aCalls.clear();
        fontLog.m_bHasOrigin = bHasOrigin;
        m_pWrapper->SetDrawDebug(false);
        BeginScene();
        const uint32_t nBefore = Draws(D3DPT_TRIANGLELIST);
        int nX = 0, nY = 0;
        // Asking for the point comes before BeginConsole because a successful answer is what turns
        // the next console drawing over to the interface's font.
        ASSERT_EQ(pRenderer->GetChatOrigin(nX, nY), bHasOrigin);
        if (bHasOrigin)
        {
            EXPECT_EQ(nX, 20);
            EXPECT_EQ(nY, 440);
            int nWidth = 0, nHeight = 0;
            pRenderer->GetGlyphSize(u'W', nWidth, nHeight);
            EXPECT_EQ(nWidth, 12);
            EXPECT_EQ(nHeight, 15);
            pRenderer->BeginConsole();
            pRenderer->DrawFontChar(24, 440, 0xFFFFFFFFu, u'>');
            pRenderer->EndConsole();
            const std::vector<std::string> aExpected = {"begin", "24,440:>", "end"};
            EXPECT_EQ(fontLog.m_aCalls, aExpected);
            EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), nBefore) << "nothing goes to the debug text";
        }
        // Without the point the console keeps the debug font, and so does the drawing after one
        // in the interface's font.
        pRenderer->BeginConsole();
        // In the first pass this second bracket follows no new question about the point, and it
        // draws with the debug font: an answer serves one BeginConsole and EndConsole pair only.
        pRenderer->DrawDebugChar(20, 365, 0xFFFFFF00u, '>');
        pRenderer->EndConsole();
        EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), nBefore + 1);
        // The log still holds the three calls of the earlier bracket, or none in the second pass,
        // so the debug font drawing reached the interface in neither case.
        EXPECT_EQ(fontLog.m_aCalls.size(), bHasOrigin ? 3u : 0u);
        m_pWrapper->EndFrame(false);
    }
}
