// Where a tool window of the main window opens: beside it or over it, wholly
// on the screen, clear of the tool windows already open.
#include "ui/toolwindows.h"

#include <gtest/gtest.h>

namespace vidora {
namespace {

struct PlaceCase
{
    const char *what;
    QRect screen;
    QRect main;
    QSize tool;
    QList<QRect> others;
    QRect expected;
};

TEST(ToolWindowPlace, BesideThenOverTheMainWindowOnTheScreenClearOfTheOthers)
{
    const QRect large(0, 0, 1280, 1024);
    const QRect small(0, 0, 1024, 768);
    const QRect main(100, 80, 608, 580);
    const PlaceCase cases[] = {
        {"to the right", large, main, {300, 400}, {}, {708, 80, 300, 400}},
        {"below the one at the right",
         large,
         main,
         {300, 200},
         {{708, 80, 300, 400}},
         {708, 488, 300, 200}},
        {"to the left when the right is full",
         large,
         QRect(600, 80, 608, 580),
         {300, 400},
         {},
         {300, 80, 300, 400}},
        {"over the main window when neither side has room",
         small,
         QRect(0, 0, 608, 580),
         {520, 480},
         {},
         {88, 0, 520, 480}},
        {"beside, beside the one over it",
         small,
         QRect(0, 0, 608, 580),
         {400, 300},
         {{88, 0, 520, 480}},
         {608, 0, 400, 300}},
        {"lifted onto the screen at its bottom edge",
         large,
         QRect(100, 700, 608, 320),
         {300, 400},
         {},
         {708, 624, 300, 400}},
        {"over a maximised window, at its right", small, small, {300, 200}, {}, {724, 0, 300, 200}},
        {"taller than the screen: over the main window's corner, its top on the screen",
         small,
         QRect(0, 0, 608, 580),
         {300, 900},
         {},
         {308, 0, 300, 900}},
    };
    for (const PlaceCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = PlaceToolWindow(c.main, c.screen, c.tool, c.others);
        EXPECT_EQ(placed, c.expected);
        EXPECT_EQ(placed.size(), c.tool);
    }
}

} // namespace
} // namespace vidora
