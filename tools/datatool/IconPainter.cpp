/*
 * Draws named icons from discs, strokes, boxes, arcs and polygons laid out on a 16 by 16 grid, and
 * scales them into the middle of a 32-bit picture. Small functions build each icon as a list of
 * shapes, and Icons gathers them in a table on first use. DrawIcon checks the whole description,
 * looks up the icon and hands it to Paint, which asks Distance how far each pixel is from each
 * shape and lets Over blend the rim and then the fill. Shapes are painted in list order, so a
 * later one covers an earlier one. A badge is a second Paint at half size.
 */
#include "datatool/IconPainter.h"

#include "core/CTextTree.h"
#include "datatool/TgaWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>

namespace DataTool
{

namespace
{
// The grid every icon is drawn on; y runs downward.
constexpr float GRID = 16.0f;
// Radians in one degree: multiply to get radians, divide to get degrees back.
constexpr float DEGREES = 0.017453292f;

// The order of values given here is a contract between the builders below, Scaled and Distance,
// which all go by position. A new kind or a changed order has to be carried through all of them.
enum EShape
{
    shDISC,    // centre, radius
    shSTROKE,  // two ends, half width
    shBOX,     // centre, half extents, turn in degrees
    shARC,     // centre, radius, from and to angle in degrees (clockwise on screen), half width
    shPOLYGON, // corners
};

// The kind fixes how many values there are: 3 for a disc, 5 for a stroke or a box, 6 for an arc,
// and two per corner for a polygon. Distance indexes them without counting.
struct SShape
{
    EShape m_eKind = shDISC;
    uint32_t m_dwColour = 0; // 0xRRGGBB
    std::vector<float> m_afValues;
};

using CIcon = std::vector<SShape>;

SShape Disc(float x, float y, float r, uint32_t c)
{
    return {shDISC, c, {x, y, r}};
}
SShape Stroke(float x0, float y0, float x1, float y1, float w, uint32_t c)
{
    return {shSTROKE, c, {x0, y0, x1, y1, w}};
}
// The sizes are half extents, so hw = 4 gives a box 8 wide. As y runs downward, a positive turn is
// clockwise on screen.
SShape Box(float x, float y, float hw, float hh, uint32_t c, float fTurn = 0.0f)
{
    return {shBOX, c, {x, y, hw, hh, fTurn}};
}
// Angles start at the right and grow downward: 90 is the bottom and 270 the top. a1 must not be
// below a0, so an arc passing the right-hand side ends above 360.
SShape Arc(float x, float y, float r, float a0, float a1, float w, uint32_t c)
{
    return {shARC, c, {x, y, r, a0, a1, w}};
}
// The points are x, y pairs; the last corner is joined to the first, so it need not be repeated.
SShape Polygon(std::initializer_list<float> points, uint32_t c)
{
    return {shPOLYGON, c, points};
}

// The palette.
constexpr uint32_t STEEL = 0xC8CED6, DARK_STEEL = 0x6A7078, WOOD = 0x9A6A3A, DARK_WOOD = 0x5E3C1E,
                   LIGHT_WOOD = 0xD8B07A, GOLD = 0xE0B040, RED = 0xC83228, GREEN = 0x58B040, LEAF = 0x3C8C32,
                   STONE = 0xA8A196, LIGHT_STONE = 0xC8C2B6, ROOF = 0xB04A30, WALL = 0xE8D8B0,
                   SKIN = 0xE8B890, BLUE = 0x3C6EC8, BLACK = 0x2A2A2A, WHITE = 0xF4F4F0, ORANGE = 0xF08020,
                   YELLOW = 0xF8E040, HORSE = 0x8A5A30, PARCHMENT = 0xECDCAC, DOORWAY = 0x3A2A1A;
// The rim round every shape.
constexpr float RIM_RED = 24.0f, RIM_GREEN = 16.0f, RIM_BLUE = 10.0f;

void Append(CIcon& icon, const CIcon& more)
{
    icon.insert(icon.end(), more.begin(), more.end());
}

CIcon Sword()
{
    return {Polygon({8.0f, 0.8f, 9.3f, 2.4f, 9.3f, 10.4f, 6.7f, 10.4f, 6.7f, 2.4f}, STEEL),
            Box(8.0f, 11.2f, 4.0f, 0.8f, GOLD), Box(8.0f, 13.2f, 0.8f, 1.4f, WOOD),
            Disc(8.0f, 15.0f, 1.0f, GOLD)};
}

CIcon CrossedSwords()
{
    return {Stroke(3.0f, 3.0f, 11.0f, 11.0f, 1.0f, STEEL),  Stroke(9.2f, 12.8f, 12.8f, 9.2f, 0.6f, GOLD),
            Stroke(11.6f, 11.6f, 13.8f, 13.8f, 0.7f, WOOD), Stroke(13.0f, 3.0f, 5.0f, 11.0f, 1.0f, STEEL),
            Stroke(6.8f, 12.8f, 3.2f, 9.2f, 0.6f, GOLD),    Stroke(4.4f, 11.6f, 2.2f, 13.8f, 0.7f, WOOD)};
}

// The handle leans 6.5 across for 9.5 up, about 34 degrees from upright, so the turn of 33.7 sets
// the head nearly square to it.
CIcon Hammer()
{
    return {Stroke(3.5f, 14.5f, 10.0f, 5.0f, 0.9f, WOOD), Box(10.8f, 4.2f, 4.2f, 1.7f, DARK_STEEL, 33.7f)};
}

// The arc from 215 to 325 degrees is centred on 270, which puts the middle of the head at the top,
// 7 above its centre.
CIcon Pickaxe()
{
    return {Stroke(3.5f, 14.5f, 10.5f, 4.5f, 0.8f, WOOD),
            Arc(10.0f, 10.5f, 7.0f, 215.0f, 325.0f, 0.9f, STEEL)};
}

// Each corner is turned clockwise on screen about (8, 8): 0 points right, 90 down and -90 up. At
// 90 the tip (14.5, 8) moves to (8, 14.5).
CIcon Arrow(float fTurn)
{
    // A right-pointing arrow turned about the middle.
    const float afPoints[14] = {2.0f, 6.5f, 9.0f,  6.5f, 9.0f, 3.0f, 14.5f,
                                8.0f, 9.0f, 13.0f, 9.0f, 9.5f, 2.0f, 9.5f};
    SShape arrow{shPOLYGON, GREEN, {}};
    const float c = std::cos(fTurn * DEGREES), s = std::sin(fTurn * DEGREES);
    for (int i = 0; i < 7; ++i)
    {
        const float x = afPoints[2 * i] - 8.0f, y = afPoints[2 * i + 1] - 8.0f;
        arrow.m_afValues.push_back(8.0f + x * c - y * s);
        arrow.m_afValues.push_back(8.0f + x * s + y * c);
    }
    return {arrow};
}

CIcon House()
{
    return {Box(8.0f, 11.0f, 5.0f, 3.8f, WALL), Polygon({1.2f, 7.8f, 8.0f, 1.5f, 14.8f, 7.8f}, ROOF),
            Box(8.0f, 12.6f, 1.3f, 2.2f, DARK_WOOD), Box(4.8f, 10.4f, 1.0f, 1.0f, BLUE)};
}

CIcon Hut()
{
    return {Box(8.0f, 11.0f, 5.5f, 4.0f, STONE), Polygon({1.0f, 7.5f, 8.0f, 2.5f, 15.0f, 7.5f}, DARK_WOOD),
            Box(8.0f, 12.8f, 1.4f, 2.2f, DOORWAY)};
}

CIcon Cross()
{
    return {Box(8.0f, 8.0f, 1.6f, 4.8f, RED), Box(8.0f, 8.0f, 4.8f, 1.6f, RED)};
}

CIcon Cure()
{
    CIcon icon{Disc(8.0f, 8.0f, 7.0f, WHITE)};
    Append(icon, Cross());
    return icon;
}

CIcon Bomb()
{
    return {Disc(7.0f, 9.5f, 5.2f, BLACK), Stroke(10.5f, 5.5f, 12.5f, 3.0f, 0.6f, LIGHT_WOOD),
            Disc(13.2f, 2.4f, 1.4f, ORANGE), Disc(5.2f, 7.6f, 1.1f, 0x707070)};
}

// The rungs follow the rails in the list and so lie over them, their ends on the rails' middle
// lines.
CIcon Ladder()
{
    CIcon icon{Stroke(4.5f, 1.2f, 4.5f, 14.8f, 0.8f, WOOD), Stroke(11.5f, 1.2f, 11.5f, 14.8f, 0.8f, WOOD)};
    for (float y : {3.8f, 7.0f, 10.2f, 13.2f})
        icon.push_back(Stroke(4.5f, y, 11.5f, y, 0.55f, LIGHT_WOOD));
    return icon;
}

CIcon RedCrossOut()
{
    return {Stroke(2.8f, 2.8f, 13.2f, 13.2f, 1.2f, RED), Stroke(13.2f, 2.8f, 2.8f, 13.2f, 1.2f, RED)};
}

CIcon Shield()
{
    return {Polygon({2.5f, 2.0f, 13.5f, 2.0f, 13.5f, 7.5f, 8.0f, 15.0f, 2.5f, 7.5f}, BLUE),
            Box(8.0f, 7.0f, 0.9f, 5.0f, GOLD), Box(8.0f, 5.8f, 4.0f, 0.9f, GOLD)};
}

CIcon Person(uint32_t dwBody)
{
    return {Polygon({2.5f, 15.5f, 3.5f, 10.0f, 8.0f, 8.5f, 12.5f, 10.0f, 13.5f, 15.5f}, dwBody),
            Disc(8.0f, 5.0f, 3.2f, SKIN)};
}

// The crown is three discs of one colour. Each later disc brings its own rim, which is painted
// over its neighbours and keeps the clumps apart.
CIcon Tree()
{
    return {Box(8.0f, 12.5f, 1.2f, 3.0f, WOOD), Disc(8.0f, 6.0f, 4.8f, LEAF), Disc(4.8f, 8.5f, 3.0f, LEAF),
            Disc(11.2f, 8.5f, 3.0f, LEAF)};
}

CIcon Rocks()
{
    return {Polygon({1.5f, 14.0f, 3.0f, 8.5f, 6.5f, 6.0f, 10.0f, 8.0f, 9.5f, 14.0f}, STONE),
            Polygon({8.0f, 14.0f, 9.5f, 10.0f, 12.5f, 8.5f, 14.8f, 11.0f, 14.5f, 14.0f}, LIGHT_STONE)};
}

CIcon Ingot()
{
    return {Polygon({2.0f, 12.5f, 4.0f, 7.5f, 12.0f, 7.5f, 14.0f, 12.5f}, 0x7A8696),
            Polygon({4.0f, 7.5f, 5.2f, 5.0f, 10.8f, 5.0f, 12.0f, 7.5f}, 0xA7B2C0)};
}

// Four blocks 3.6 apart and 2.2 wide leave gaps of 1.4. fTop is the upper edge of the wall they
// stand on: the blocks reach 0.1 below it, so no gap opens. A caller that moves its wall must move
// fTop too; in Wall the box starts at 10 - 5 = 5.
CIcon Crenels(float fTop, uint32_t dwColour)
{
    CIcon icon;
    for (float x : {2.6f, 6.2f, 9.8f, 13.4f})
        icon.push_back(Box(x, fTop - 0.9f, 1.1f, 1.0f, dwColour));
    return icon;
}

// The upright joints are staggered like brickwork: at 5 and 11 in the upper course, at 8 in the
// one beneath.
CIcon Wall()
{
    CIcon icon = Crenels(5.0f, STONE);
    icon.push_back(Box(8.0f, 10.0f, 7.0f, 5.0f, STONE));
    for (float y : {8.3f, 11.6f})
        icon.push_back(Stroke(1.6f, y, 14.4f, y, 0.25f, DARK_STEEL));
    for (float x : {5.0f, 11.0f})
        icon.push_back(Stroke(x, 5.6f, x, 8.3f, 0.25f, DARK_STEEL));
    icon.push_back(Stroke(8.0f, 8.3f, 8.0f, 11.6f, 0.25f, DARK_STEEL));
    return icon;
}

CIcon Gate()
{
    CIcon icon = Crenels(2.2f, STONE);
    icon.push_back(Box(8.0f, 8.6f, 7.0f, 6.4f, STONE));
    icon.push_back(Polygon({4.5f, 15.0f, 4.5f, 8.0f, 8.0f, 5.0f, 11.5f, 8.0f, 11.5f, 15.0f}, DOORWAY));
    for (float x : {6.0f, 8.0f, 10.0f})
        icon.push_back(Stroke(x, 6.5f, x, 14.6f, 0.3f, DARK_STEEL));
    return icon;
}

// The pole stands at x = 8, in the middle gap of the crenels, which runs from 7.3 to 8.7.
CIcon Barracks()
{
    CIcon icon = Crenels(5.2f, STONE);
    icon.push_back(Box(8.0f, 10.2f, 6.6f, 5.0f, STONE));
    icon.push_back(Polygon({6.0f, 15.2f, 6.0f, 11.0f, 8.0f, 9.2f, 10.0f, 11.0f, 10.0f, 15.2f}, DOORWAY));
    icon.push_back(Stroke(8.0f, 4.0f, 8.0f, 0.8f, 0.35f, DARK_WOOD));
    icon.push_back(Polygon({8.3f, 0.6f, 13.0f, 1.8f, 8.3f, 3.2f}, RED));
    return icon;
}

CIcon LumberMill()
{
    return {Box(7.0f, 12.0f, 6.0f, 2.2f, WOOD), Disc(1.6f, 12.0f, 2.2f, LIGHT_WOOD),
            Stroke(5.0f, 13.0f, 11.5f, 2.5f, 0.7f, DARK_WOOD),
            Polygon({9.8f, 1.0f, 14.8f, 2.2f, 14.6f, 7.0f, 11.0f, 5.0f}, STEEL)};
}

CIcon Quarry()
{
    CIcon icon = Rocks();
    Append(icon, {Stroke(4.0f, 10.0f, 10.0f, 1.5f, 0.7f, WOOD),
                  Arc(9.0f, 7.5f, 5.5f, 215.0f, 325.0f, 0.8f, STEEL)});
    return icon;
}

CIcon Anvil()
{
    return {Polygon({1.5f, 5.0f, 11.0f, 5.0f, 14.8f, 5.8f, 11.0f, 8.0f, 4.5f, 8.0f, 3.0f, 6.8f}, DARK_STEEL),
            Box(8.0f, 10.0f, 2.0f, 2.2f, DARK_STEEL), Box(8.0f, 13.4f, 4.6f, 1.4f, DARK_STEEL)};
}

CIcon Mine()
{
    return {Polygon({0.8f, 15.2f, 3.5f, 6.0f, 8.0f, 3.5f, 12.5f, 6.0f, 15.2f, 15.2f}, STONE),
            Polygon({5.2f, 15.2f, 5.2f, 10.0f, 10.8f, 10.0f, 10.8f, 15.2f}, DOORWAY),
            Stroke(5.0f, 15.0f, 5.0f, 9.6f, 0.6f, WOOD),
            Stroke(11.0f, 15.0f, 11.0f, 9.6f, 0.6f, WOOD),
            Stroke(4.4f, 9.6f, 11.6f, 9.6f, 0.7f, WOOD),
            Disc(3.4f, 12.6f, 0.9f, 0x8090A8),
            Disc(12.8f, 12.0f, 0.9f, 0x8090A8)};
}

// The stems fan out from one foot at (8, 15). The ears come after them to cover their tips, and
// turn by 3 degrees per unit from the middle: -13.5, 0 and 13.5, so the outer ones lean outward.
CIcon Wheat()
{
    CIcon icon;
    for (float x : {3.5f, 8.0f, 12.5f})
        icon.push_back(Stroke(8.0f, 15.0f, x, 4.5f, 0.45f, 0xB89030));
    for (float x : {3.5f, 8.0f, 12.5f})
        icon.push_back(Box(x, 3.6f, 1.2f, 2.6f, GOLD, (x - 8.0f) * 3.0f));
    icon.push_back(Box(8.0f, 11.0f, 2.4f, 0.8f, WOOD));
    return icon;
}

// Each tooth is a box turned by its own angle, so its length points away from the centre and
// reaches 5.6 + 1.5 = 7.1. The wheel of radius 5 is laid over the inner ends, which start at 4.1.
CIcon Cog()
{
    CIcon icon;
    for (int i = 0; i < 8; ++i)
    {
        const float fAngle = static_cast<float>(i) * 45.0f;
        icon.push_back(Box(8.0f + 5.6f * std::cos(fAngle * DEGREES), 8.0f + 5.6f * std::sin(fAngle * DEGREES),
                           1.5f, 1.2f, STEEL, fAngle));
    }
    icon.push_back(Disc(8.0f, 8.0f, 5.0f, STEEL));
    icon.push_back(Disc(8.0f, 8.0f, 1.8f, DARK_STEEL));
    return icon;
}

// The rings are full discs, so they must go from the largest to the smallest; in another order the
// big ones would hide the rest.
CIcon Target()
{
    return {Disc(8.0f, 8.0f, 7.0f, WHITE),
            Disc(8.0f, 8.0f, 5.2f, RED),
            Disc(8.0f, 8.0f, 3.4f, WHITE),
            Disc(8.0f, 8.0f, 1.7f, RED),
            Stroke(8.0f, 8.0f, 14.0f, 2.0f, 0.4f, DARK_WOOD),
            Polygon({12.5f, 1.5f, 15.2f, 0.8f, 14.5f, 3.5f}, WHITE)};
}

// The arc covers 280 degrees and leaves the gap between 50 and 130, at the bottom. Its end is
// written as 410, not 50, to stay above the start; the nail at 380 likewise sits at 20.
CIcon Horseshoe()
{
    CIcon icon{Arc(8.0f, 8.0f, 5.0f, 130.0f, 410.0f, 1.6f, DARK_STEEL)};
    for (float fAngle : {160.0f, 220.0f, 320.0f, 380.0f})
        icon.push_back(Disc(8.0f + 5.0f * std::cos(fAngle * DEGREES),
                            8.0f + 5.0f * std::sin(fAngle * DEGREES), 0.45f, WHITE));
    return icon;
}

// The beams come first so that the lantern room and the lamp cover the point where they meet.
CIcon LightTower()
{
    return {Stroke(8.0f, 4.6f, 2.0f, 2.0f, 0.35f, YELLOW),
            Stroke(8.0f, 4.6f, 14.0f, 2.0f, 0.35f, YELLOW),
            Polygon({5.0f, 15.2f, 6.0f, 6.0f, 10.0f, 6.0f, 11.0f, 15.2f}, WALL),
            Box(8.0f, 11.0f, 2.6f, 0.9f, RED),
            Box(8.0f, 4.8f, 2.2f, 1.4f, DOORWAY),
            Disc(8.0f, 4.8f, 1.2f, YELLOW),
            Polygon({5.4f, 3.4f, 8.0f, 0.8f, 10.6f, 3.4f}, RED)};
}

CIcon Helmet()
{
    return {Stroke(8.0f, 2.6f, 11.5f, 0.8f, 0.9f, RED),
            Polygon({3.2f, 14.5f, 3.2f, 6.5f, 5.2f, 3.0f, 8.0f, 2.0f, 10.8f, 3.0f, 12.8f, 6.5f, 12.8f, 14.5f},
                    STEEL),
            Box(8.0f, 8.0f, 3.8f, 0.6f, BLACK), Stroke(8.0f, 9.4f, 8.0f, 13.8f, 0.3f, DARK_STEEL)};
}

CIcon Worker()
{
    return {Polygon({2.0f, 16.0f, 3.0f, 12.0f, 8.0f, 10.5f, 13.0f, 12.0f, 14.0f, 16.0f}, 0x8A6A3A),
            Disc(8.0f, 6.4f, 3.4f, SKIN),
            Polygon({4.4f, 5.6f, 5.0f, 2.8f, 8.0f, 1.8f, 11.0f, 2.8f, 11.6f, 5.6f}, WOOD)};
}

// The bow's ends lie near (2.2, 6.1) and (13.8, 6.1), close to where the two halves of the string
// start; moving the arc means moving those too.
CIcon Crossbow()
{
    return {Stroke(8.0f, 3.5f, 8.0f, 15.2f, 0.9f, WOOD), Stroke(2.2f, 6.5f, 8.0f, 9.5f, 0.25f, WHITE),
            Stroke(13.8f, 6.5f, 8.0f, 9.5f, 0.25f, WHITE),
            Arc(8.0f, 11.0f, 7.6f, 220.0f, 320.0f, 0.75f, DARK_STEEL),
            Stroke(8.0f, 0.8f, 8.0f, 9.5f, 0.35f, DARK_WOOD)};
}

CIcon Medic()
{
    CIcon icon = Person(WHITE);
    Append(icon, {Box(8.0f, 12.5f, 0.8f, 2.2f, RED), Box(8.0f, 12.5f, 2.2f, 0.8f, RED)});
    return icon;
}

CIcon HorseHead()
{
    return {Polygon({8.4f, 3.0f, 9.0f, 0.4f, 10.2f, 2.8f}, HORSE),
            Polygon({4.0f,  15.5f, 5.0f,  8.0f, 7.0f,  4.0f, 10.0f, 2.5f,  14.0f, 5.0f,
                     14.8f, 7.4f,  12.6f, 8.0f, 10.5f, 7.2f, 9.5f,  10.0f, 11.0f, 15.5f},
                    HORSE),
            Stroke(7.0f, 4.0f, 4.6f, 10.5f, 0.8f, DARK_WOOD), Disc(10.5f, 4.6f, 0.6f, BLACK)};
}

CIcon Ram()
{
    return {Polygon({1.5f, 6.5f, 8.0f, 2.0f, 14.5f, 6.5f}, DARK_WOOD), Box(8.0f, 7.8f, 6.5f, 1.6f, WOOD),
            Disc(14.2f, 7.8f, 1.8f, DARK_STEEL), Disc(4.5f, 11.8f, 2.3f, DARK_WOOD),
            Disc(11.5f, 11.8f, 2.3f, DARK_WOOD)};
}

// The shapes scaled by fScale about the grid's origin and moved by (fX, fY).
CIcon Scaled(const CIcon& icon, float fScale, float fX, float fY)
{
    CIcon scaled;
    // The loop variable is a copy, so the icon passed in stays as it was and can be used again.
    for (SShape shape : icon)
    {
        std::vector<float>& v = shape.m_afValues;
        for (size_t i = 0; i < v.size(); ++i)
        {
            // Which values are points (x, y), which lengths; a box's turn and an arc's angles stay.
            const bool bPoint = shape.m_eKind == shPOLYGON || (shape.m_eKind == shSTROKE && i < 4) || i < 2;
            const bool bAngle =
                (shape.m_eKind == shBOX && i == 4) || (shape.m_eKind == shARC && (i == 3 || i == 4));
            // Each kind keeps its points ahead of its lengths and angles, so an even index is an x
            // and an odd one a y. A disc (8, 8, 2) scaled by 0.5 and moved by (3, 1) becomes (7,
            // 5, 1).
            if (bPoint)
                v[i] = v[i] * fScale + (i % 2 == 0 ? fX : fY);
            else if (!bAngle)
                v[i] *= fScale;
        }
        scaled.push_back(shape);
    }
    return scaled;
}

// A building of its own trade: the hut with what it makes at half size over its right half.
CIcon Lab(const CIcon& product)
{
    CIcon icon = Hut();
    // The product's 16 units shrink to 8.8, so its grid covers 7 to 15.8 across and 6.5 to 15.3
    // down. It is appended last to lie over the hut.
    Append(icon, Scaled(product, 0.55f, 7.0f, 6.5f));
    return icon;
}

// Into a building: the house, and an arrow at its door.
CIcon Enter()
{
    // The house keeps to the right and the arrow's tip ends at 14.5 * 0.6 - 0.8 = 7.9, just short
    // of the door's left edge at about 8.6.
    CIcon icon = Scaled(House(), 0.8f, 3.2f, 2.4f);
    Append(icon, Scaled(Arrow(0.0f), 0.6f, -0.8f, 5.0f));
    return icon;
}

CIcon Upgrade()
{
    return {Polygon({8.0f, 1.2f, 14.5f, 8.0f, 10.5f, 8.0f, 10.5f, 14.8f, 5.5f, 14.8f, 5.5f, 8.0f, 1.5f, 8.0f},
                    GOLD)};
}

CIcon Fireball()
{
    return {Polygon({0.8f, 15.2f, 6.0f, 6.5f, 11.0f, 11.0f}, ORANGE), Disc(9.5f, 6.5f, 5.0f, ORANGE),
            Disc(9.8f, 6.2f, 2.8f, YELLOW)};
}

CIcon Heart()
{
    return {Polygon({2.0f, 8.0f, 14.0f, 8.0f, 8.0f, 14.8f}, RED), Disc(5.3f, 6.0f, 3.4f, RED),
            Disc(10.7f, 6.0f, 3.4f, RED)};
}

CIcon Lightning()
{
    return {Polygon({9.5f, 0.8f, 3.5f, 9.0f, 7.5f, 9.0f, 5.5f, 15.2f, 12.8f, 6.0f, 8.8f, 6.0f, 11.8f, 0.8f},
                    YELLOW)};
}

CIcon Menu()
{
    CIcon icon;
    for (float y : {4.0f, 8.0f, 12.0f})
        icon.push_back(Box(8.0f, y, 5.5f, 1.1f, WALL));
    return icon;
}

CIcon Scroll()
{
    CIcon icon{Box(8.0f, 8.0f, 4.5f, 5.5f, PARCHMENT), Box(8.0f, 2.8f, 5.6f, 1.0f, WOOD),
               Box(8.0f, 13.2f, 5.6f, 1.0f, WOOD)};
    for (float y : {5.5f, 7.7f, 9.9f})
        icon.push_back(Stroke(5.5f, y, 10.5f, y, 0.35f, DARK_WOOD));
    return icon;
}

// Starting at 22.5 degrees puts two corners on either side of each axis, so the octagon has flat
// sides at the top, bottom, left and right.
CIcon Stop()
{
    SShape octagon{shPOLYGON, RED, {}};
    for (int i = 0; i < 8; ++i)
    {
        const float fAngle = (22.5f + 45.0f * static_cast<float>(i)) * DEGREES;
        octagon.m_afValues.push_back(8.0f + 7.2f * std::cos(fAngle));
        octagon.m_afValues.push_back(8.0f + 7.2f * std::sin(fAngle));
    }
    return {octagon, Box(8.0f, 8.0f, 4.6f, 1.3f, WHITE)};
}

CIcon Flag()
{
    return {Stroke(4.0f, 1.5f, 4.0f, 14.6f, 0.6f, WOOD), Polygon({4.5f, 1.8f, 14.0f, 4.8f, 4.5f, 8.2f}, RED),
            Box(4.0f, 14.8f, 2.6f, 0.6f, DARK_WOOD)};
}

CIcon Wrench()
{
    return {Stroke(3.5f, 12.5f, 10.0f, 6.0f, 1.0f, STEEL), Disc(11.2f, 4.8f, 3.0f, STEEL),
            Box(12.4f, 3.6f, 1.0f, 1.9f, DARK_STEEL, 45.0f), Disc(3.5f, 12.5f, 1.6f, STEEL)};
}

// A box (a vehicle's or building's hold) with an arrow in or out.
CIcon Into(float fArrowTurn, float fBoxX, float fBoxY, float fHalfW, float fHalfH)
{
    CIcon icon{Box(fBoxX, fBoxY, fHalfW, fHalfH, WOOD)};
    Append(icon, Arrow(fArrowTurn));
    return icon;
}

const std::map<std::string, CIcon>& Icons()
{
    // Built once, on the first call, and kept until the program ends, so references and iterators
    // into it stay valid for the callers.
    static const std::map<std::string, CIcon> s_Icons = []
    {
        std::map<std::string, CIcon> icons;
        icons["sword"] = Sword();
        icons["swords"] = CrossedSwords();
        icons["hammer"] = Hammer();
        icons["pickaxe"] = Pickaxe();
        icons["go"] = Arrow(0.0f);
        icons["cure"] = Cure();
        icons["charge"] = Bomb();
        icons["ladder"] = Ladder();
        icons["enter"] = Enter();
        icons["load"] = Into(90.0f, 8.0f, 12.5f, 5.5f, 2.5f);
        icons["unload-flying"] = Into(-90.0f, 8.0f, 13.5f, 5.5f, 2.0f);
        icons["unload"] = Into(0.0f, 2.8f, 8.0f, 2.2f, 5.5f);
        // Two flat arrows, one above the other. Scaling y alone by 0.6 keeps the full length and
        // leaves the first arrow between y = 1.8 and 7.8.
        CIcon patrol = Arrow(0.0f);
        for (size_t i = 1; i < patrol[0].m_afValues.size(); i += 2)
            patrol[0].m_afValues[i] = patrol[0].m_afValues[i] * 0.6f;
        // The copy is taken after the flattening. Mirroring x about 8 makes it point left, and
        // adding 6.4 puts it between 8.2 and 14.2, clear of the first.
        SShape back = patrol[0];
        for (size_t i = 0; i < back.m_afValues.size(); i += 2)
        {
            back.m_afValues[i] = 16.0f - back.m_afValues[i];
            back.m_afValues[i + 1] += 6.4f;
        }
        // Both need the new colour, and before push_back, which stores a copy of back.
        patrol[0].m_dwColour = back.m_dwColour = BLUE;
        patrol.push_back(back);
        icons["patrol"] = patrol;
        icons["repair"] = Wrench();
        icons["gate"] = Gate();
        CIcon abandon = Hammer();
        Append(abandon, RedCrossOut());
        icons["abandon"] = abandon;
        CIcon demolish = House();
        Append(demolish, RedCrossOut());
        icons["demolish"] = demolish;
        icons["stop"] = Stop();
        icons["rally"] = Flag();
        icons["shield"] = Shield();
        icons["cancel"] = RedCrossOut();
        icons["tree"] = Tree();
        icons["stone"] = Rocks();
        icons["iron"] = Ingot();
        icons["people"] = Person(BLUE);
        icons["menu"] = Menu();
        icons["mission"] = Scroll();
        icons["worker"] = Worker();
        icons["knight"] = Helmet();
        icons["crossbow"] = Crossbow();
        icons["medic"] = Medic();
        icons["rider"] = HorseHead();
        icons["ram"] = Ram();
        icons["house"] = House();
        icons["barracks"] = Barracks();
        icons["lumbermill"] = LumberMill();
        icons["quarry"] = Quarry();
        icons["blacksmith"] = Anvil();
        icons["mine"] = Mine();
        icons["farm"] = Wheat();
        icons["workshop"] = Cog();
        icons["range"] = Target();
        icons["stables"] = Horseshoe();
        icons["lighttower"] = LightTower();
        icons["explosivelab"] = Lab(Bomb());
        icons["ladderlab"] = Lab(Ladder());
        icons["wall"] = Wall();
        icons["upgrade"] = Upgrade();
        icons["fireball"] = Fireball();
        icons["heal"] = Heart();
        icons["lightning"] = Lightning();
        return icons;
    }();
    return s_Icons;
}

float Length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// The nearest point is held between the two ends; if they coincide, the division is skipped and
// the distance to that one point results.
float SegmentDistance(float px, float py, float x0, float y0, float x1, float y1)
{
    const float dx = x1 - x0, dy = y1 - y0;
    const float fLength2 = dx * dx + dy * dy;
    const float t =
        fLength2 > 0.0f ? std::clamp(((px - x0) * dx + (py - y0) * dy) / fLength2, 0.0f, 1.0f) : 0.0f;
    return Length(px - x0 - t * dx, py - y0 - t * dy);
}

// The signed distance from a grid point to the shape's edge: negative inside.
float Distance(const SShape& shape, float px, float py)
{
    const std::vector<float>& v = shape.m_afValues;
    switch (shape.m_eKind)
    {
    case shDISC:
        return Length(px - v[0], py - v[1]) - v[2];
    case shSTROKE:
        return SegmentDistance(px, py, v[0], v[1], v[2], v[3]) - v[4];
    case shBOX:
    {
        // Instead of turning the box, the point is turned back into the box's own axes. x and y
        // then tell how far it lies beyond the side and the top or bottom, negative when within.
        const float c = std::cos(v[4] * DEGREES), s = std::sin(v[4] * DEGREES);
        const float x = std::fabs((px - v[0]) * c + (py - v[1]) * s) - v[2];
        const float y = std::fabs(-(px - v[0]) * s + (py - v[1]) * c) - v[3];
        // Outside, the first term measures to the nearest side or corner; inside it is 0 and the
        // second gives the nearest side. For half extents 4 and 0.8, the centre gives -0.8 and a
        // point 7 to the right gives 3.
        return Length(std::max(x, 0.0f), std::max(y, 0.0f)) + std::min(std::max(x, y), 0.0f);
    }
    case shARC:
    {
        // atan2 gives -180 to 180, so full turns are added until the angle is not below the start.
        // For an arc from 130 to 410, 20 becomes 380 and lies on it, while 90 becomes 450 and
        // falls in the gap.
        float fAngle = std::atan2(py - v[1], px - v[0]) / DEGREES;
        while (fAngle < v[3])
            fAngle += 360.0f;
        if (fAngle <= v[4])
            return std::fabs(Length(px - v[0], py - v[1]) - v[2]) - v[5];
        // Beyond the arc's span the nearer end point counts, which rounds the ends off.
        const float fEnds[2] = {v[3] * DEGREES, v[4] * DEGREES};
        float fNearest = 1e9f;
        for (float fEnd : fEnds)
            fNearest = std::min(fNearest,
                                Length(px - v[0] - v[2] * std::cos(fEnd), py - v[1] - v[2] * std::sin(fEnd)));
        return fNearest - v[5];
    }
    case shPOLYGON:
    {
        const size_t nCorners = v.size() / 2;
        float fNearest = 1e9f;
        bool bInside = false;
        // j trails i by one corner and starts at the last, which closes the outline. With no
        // corners the loop does not run and the distance stays huge, so nothing is painted.
        for (size_t i = 0, j = nCorners - 1; i < nCorners; j = i++)
        {
            const float xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
            fNearest = std::min(fNearest, SegmentDistance(px, py, xi, yi, xj, yj));
            // Counts the edges crossed by a line going right from the point; an odd count means
            // inside, whichever way the corners run. The two strict comparisons skip level edges,
            // so yj - yi is not 0, and count a shared corner once.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                bInside = !bInside;
        }
        return bInside ? -fNearest : fNearest;
    }
    }
    return 1e9f;
}

// Lays a colour with the given cover over the pixel (blue, green, red, alpha).
void Over(uint8_t* p, float fRed, float fGreen, float fBlue, float fCover)
{
    // Besides saving work, this keeps fAlpha above 0 for the division below.
    if (fCover <= 0.0f)
        return;
    const float fBelow = static_cast<float>(p[3]) / 255.0f;
    const float fAlpha = fCover + fBelow * (1.0f - fCover);
    const float afNew[3] = {fBlue, fGreen, fRed};
    for (int c = 0; c < 3; ++c)
    {
        // Colours are stored unmixed with alpha, so the sum is divided by the new alpha. Half
        // cover on an empty pixel keeps the full new colour with alpha 128; on an opaque one it
        // gives an even mix and alpha 255.
        const float fMixed =
            (afNew[c] * fCover + static_cast<float>(p[c]) * fBelow * (1.0f - fCover)) / fAlpha;
        p[c] = static_cast<uint8_t>(std::clamp(fMixed + 0.5f, 0.0f, 255.0f));
    }
    p[3] = static_cast<uint8_t>(std::clamp(fAlpha * 255.0f + 0.5f, 0.0f, 255.0f));
}

// The shapes drawn into a square of the picture, each over its rim; the cover of an edge pixel
// follows the distance from its centre, which smooths the edges without extra samples.
void Paint(const CIcon& icon, STgaPicture& picture, float fLeft, float fTop, float fSide, bool bFaded)
{
    const float fScale = fSide / GRID;
    // The rim grows with the icon but stays at least a pixel wide: a 64 pixel square has 4 pixels
    // per unit and a rim of 1.8, a 16 pixel one a rim of 1.
    const float fRim = std::max(1.0f, fScale * 0.45f);
    const int32_t nX0 = std::max(0, static_cast<int32_t>(fLeft));
    const int32_t nY0 = std::max(0, static_cast<int32_t>(fTop));
    // Rounding up takes in a last pixel that is partly covered, and the limits keep the loops
    // within the picture.
    const int32_t nX1 = std::min(picture.m_nWidth, static_cast<int32_t>(std::ceil(fLeft + fSide)));
    const int32_t nY1 = std::min(picture.m_nHeight, static_cast<int32_t>(std::ceil(fTop + fSide)));
    for (const SShape& shape : icon)
    {
        float fRed = static_cast<float>((shape.m_dwColour >> 16) & 0xFF);
        float fGreen = static_cast<float>((shape.m_dwColour >> 8) & 0xFF);
        float fBlue = static_cast<float>(shape.m_dwColour & 0xFF);
        float afRim[3] = {RIM_RED, RIM_GREEN, RIM_BLUE};
        if (bFaded)
        {
            // A weighted grey squeezed into a narrow range: black becomes 40 and full white about
            // 180, so a faded icon loses both its colour and its contrast.
            const float fGrey = (fRed * 0.3f + fGreen * 0.59f + fBlue * 0.11f) * 0.55f + 40.0f;
            fRed = fGreen = fBlue = fGrey;
            afRim[0] = afRim[1] = afRim[2] = 40.0f;
        }
        for (int32_t y = nY0; y < nY1; ++y)
            for (int32_t x = nX0; x < nX1; ++x)
            {
                // Taken at the pixel's centre in grid units and scaled back to pixels, so that the
                // smoothed edge is one pixel wide at any icon size.
                const float fDistance = Distance(shape, (static_cast<float>(x) + 0.5f - fLeft) / fScale,
                                                 (static_cast<float>(y) + 0.5f - fTop) / fScale) *
                                        fScale;
                if (fDistance > fRim + 1.0f)
                    continue;
                uint8_t* p = picture.m_aPixels.data() + (static_cast<size_t>(y) * picture.m_nWidth + x) * 4;
                // The rim is the same shape grown by fRim and laid under the fill. Cover is 1 from
                // half a pixel inside an edge, 0.5 on it and 0 from half a pixel outside.
                Over(p, afRim[0], afRim[1], afRim[2], std::clamp(0.5f - (fDistance - fRim), 0.0f, 1.0f));
                Over(p, fRed, fGreen, fBlue, std::clamp(0.5f - fDistance, 0.0f, 1.0f));
            }
    }
}
} // namespace

bool DrawIcon(const CTextTreeNode& description, STgaPicture& picture, std::string& sError)
{
    // Paint steps four bytes per pixel and Over reads and writes the fourth as alpha, so no other
    // depth will do.
    if (picture.m_nBits != 32)
    {
        sError = "the icon pattern needs Bits = 32";
        return false;
    }
    const auto& icons = Icons();
    const std::string name = description.GetString("Icon", 0, "");
    const auto it = icons.find(name);
    if (it == icons.end())
    {
        sError = "unknown Icon \"" + name + "\"";
        return false;
    }
    const std::string badge = description.GetString("Badge", 0, "");
    // May be the end of the table for an empty or unknown badge. It is followed only after the
    // check below has left "charge" or "ladder", which are both in the table; a further badge
    // needs an entry there as well.
    const auto itBadge = icons.find(badge);
    if (!badge.empty() && badge != "charge" && badge != "ladder")
    {
        sError = "Badge must be charge or ladder: \"" + badge + "\"";
        return false;
    }
    const bool bFaded = description.GetInt("Faded", 0, 0) != 0;
    // The largest square that fits, centred: a picture of 96 by 64 gets a side of 64, with 16
    // pixels left free on either side.
    const float fSide = static_cast<float>(std::min(picture.m_nWidth, picture.m_nHeight));
    const float fLeft = (static_cast<float>(picture.m_nWidth) - fSide) * 0.5f;
    const float fTop = (static_cast<float>(picture.m_nHeight) - fSide) * 0.5f;
    Paint(it->second, picture, fLeft, fTop, fSide, bFaded);
    if (!badge.empty())
    {
        // The badge fills the lower right quarter of the square and comes after the icon, so it
        // lies on top.
        const float fBadge = fSide * 0.5f;
        Paint(itBadge->second, picture, fLeft + fSide - fBadge, fTop + fSide - fBadge, fBadge, bFaded);
    }
    return true;
}

std::vector<std::string> IconNames()
{
    std::vector<std::string> names;
    // The map keeps its keys sorted, so the names come out in alphabetical order, not in the order
    // they were entered.
    for (const auto& [name, icon] : Icons())
        names.push_back(name);
    return names;
}

} // namespace DataTool
