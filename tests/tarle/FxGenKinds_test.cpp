// Golden values of the four generator kinds. The expected numbers were worked out from the
// kinds' formulas alone (centre, vertical scale, extents and norms; the wave shapes; the
// radial, angular, linear and polygon rules; the shared wrap-or-fold finish), not from this
// code, for settings that move every knob away from its neutral value: an ellipse ratio, an
// off-centre centre, a pixel aspect of 1.25, each norm, each wave shape, twist of either sign,
// a turned line and a turned, pinched star. A rotation turned into a shear, a fold turned into
// a wrap or a sign turned round changes these values.
#include "tarle/FxGenKinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct KindCase {
    const char* what;
    uint32_t type;
    void (*set)(tagGEN_DATA& g);
    double expected[5];
};

}  // namespace

TEST(FxGenKinds, GoldenValuesOfEveryKind)
{
    constexpr int kW = 9, kH = 7;
    constexpr double kAspect = 1.25;
    const std::pair<int, int> pixels[] = {{0, 0}, {8, 0}, {2, 5}, {6, 3}, {4, 6}};
    // clang-format off
    const KindCase cases[] = {
        {"radial, off-centre ellipse, gamma, triangle waves", 0,
         [](tagGEN_DATA& g) {
             g.data1.dRatio = 0.8; g.data1.dCenterX = 0.1; g.data1.dCenterY = -0.2; g.data1.dScale = 1.3;
             g.data1.dOffset = 0.1; g.data1.dGamma = 1.5; g.data1.dAmp1 = 10; g.data1.dPhase1 = 0.3;
             g.data1.dAmp2 = 5; g.data1.dFreq2 = 2; g.data1.dPhase2 = -1.1; g.data1.nWave = 2;
             g.data1.dBase = 0.5;
         },
         {0.93973445704305025, 0.63467080297684553, 0.87405156077262247, 0.26922874848425249, 0.87888619879782237}},
        {"radial, fitted, horizontal norm, sine waves, wrapped", 0,
         [](tagGEN_DATA& g) {
             g.data1.nNorm = 1; g.data1.dScale = 2.5; g.data1.dOffset = -0.3; g.data1.bMirror = 0;
             g.data1.bFit = 1; g.data1.dAmp1 = 20; g.data1.dFreq1 = 5; g.data1.dPhase1 = 0.7;
         },
         {0.43906602732011479, 0.48418576976141781, 0.86531075305239091, 0.24904761893361699, 0.95113977697659635}},
        {"radial, vertical norm, rectified sine waves", 0,
         [](tagGEN_DATA& g) {
             g.data1.nNorm = 2; g.data1.dAmp1 = 12; g.data1.dFreq1 = 4; g.data1.dPhase1 = 0.5;
             g.data1.dAmp2 = -6; g.data1.dFreq2 = 7; g.data1.dPhase2 = 0.1; g.data1.nWave = 1;
             g.data1.dBase = 0.8;
         },
         {0.5086496474182538, 0.34225470230166177, 0.86013510680736793, 0.69844600997801476, 0.74663776280952554}},
        {"radial, square waves", 0,
         [](tagGEN_DATA& g) {
             g.data1.dCenterY = 0.2; g.data1.dAmp1 = 10; g.data1.dFreq1 = 6; g.data1.dPhase1 = 0.25;
             g.data1.nWave = 4; g.data1.dBase = 0.3;
         },
         {0.75423859135565963, 0.9885138338791396, 0.27272840349932431, 0.30738363991812412, 0.15839632352740962}},
        {"angular, twist", 1,
         [](tagGEN_DATA& g) {
             g.data2.dCenterX = -0.15; g.data2.dCenterY = 0.1; g.data2.bMirror = 0; g.data2.dTwist = 0.7;
         },
         {0.66452302686061304, 0.45004310831740657, 0.80034432784212939, 0.28663472117481015, 0.52653183389867708}},
        {"angular, negative twist, gamma, sine waves, folded", 1,
         [](tagGEN_DATA& g) {
             g.data2.nNorm = 2; g.data2.dScale = 1.7; g.data2.dGamma = 0.6; g.data2.dAmp1 = 15;
             g.data2.dFreq1 = 2; g.data2.dPhase1 = 0.2; g.data2.dTwist = -1.3;
         },
         {0.22967378387667914, 0.88545525940637648, 0.43971850580736493, 0.21540849151186633, 0.89187152244784107}},
        {"linear, turned 54 degrees, steep profile", 2,
         [](tagGEN_DATA& g) {
             g.data3.dCenterX = 0.05; g.data3.bMirror = 0; g.data3.dAngle = 0.3; g.data3.dCurve = 1.5;
         },
         {0.41430217614665454, 0.99202926117464207, 0.0080090039428822625, 0.93920742923092926, 0.87638778011963103}},
        {"linear, turned back, soft profile, sawtooth waves", 2,
         [](tagGEN_DATA& g) {
             g.data3.nNorm = 1; g.data3.dScale = 1.2; g.data3.dOffset = 0.2; g.data3.dAmp1 = 8;
             g.data3.dFreq1 = 2; g.data3.dPhase1 = 0.4; g.data3.nWave = 3; g.data3.dAngle = -0.65;
             g.data3.dCurve = 0.6;
         },
         {0.33021085320660098, 0.15291625616097518, 0.30778767666210127, 0.3796287032019503, 0.59275347992439209}},
        {"polygon, pinched star, turned", 3,
         [](tagGEN_DATA& g) {
             g.data4.dRatio = 0.9; g.data4.dCenterX = 0.1; g.data4.dCenterY = 0.05; g.data4.nNorm = 1;
             g.data4.nSides = 5; g.data4.dPinch = 0.2; g.data4.dRotation = 1.15;
         },
         {0.96582627379371067, 0.84221947604373248, 0.71294096008510544, 0.15712270463933464, 0.43603359237086875}},
        {"polygon, plain hexagon, height norm, wrapped", 3,
         [](tagGEN_DATA& g) {
             g.data4.nNorm = 2; g.data4.nSides = 6; g.data4.dScale = 0.8; g.data4.dOffset = 0.05;
             g.data4.bMirror = 0; g.data4.dPinch = -0.1; g.data4.dRotation = -0.3; g.data4.bAlternate = 0;
             g.data4.bFit = 1;
         },
         {0.85962550076825628, 0.03041681038053734, 0.62902508649963684, 0.40117807665604899, 0.69016943531236696}},
    };
    // clang-format on
    for (const KindCase& c : cases) {
        tagGEN_DATA g{};
        g.nType = c.type;
        fGenFillDefault(&g);
        c.set(g);
        std::vector<double> plane(static_cast<size_t>(kW) * kH, -1.0);
        fGen(kW, kH, kW, &g, plane.data(), kAspect, 0);
        for (size_t i = 0; i < std::size(pixels); ++i) {
            const auto [x, y] = pixels[i];
            EXPECT_NEAR(plane[static_cast<size_t>(y) * kW + x], c.expected[i], 1e-12) << c.what << " at " << x << ", " << y;
        }
    }
}
