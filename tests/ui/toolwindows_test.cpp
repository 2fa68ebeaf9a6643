// Where a tool window of the main window opens: beside it or over it, wholly
// on the screen, clear of the tool windows already open.
#include "ui/toolwindows.h"

#include <gtest/gtest.h>

#include <optional>

namespace vidora {
namespace {

struct PlaceCase
{
    const char *what;
    QRect screen;
    QRect main;
    QSize tool;
    QList<QRect> others;
    std::optional<QRect> expected; // none: anywhere the rules allow
};

TEST(ToolWindowPlace, BesideThenOverTheMainWindowOnTheScreenClearOfTheOthers)
{
    const QRect large(0, 0, 1280, 1024);
    const QRect small(0, 0, 1024, 768);
    const QRect main(104, 80, 608, 580);
    const QRect centred(211, 100, 602, 567);
    const PlaceCase cases[] = {
        {"to the right, flush with its top", large, main, {296, 400}, {}, {{712, 80, 296, 400}}},
        {"below the one at the right",
         large,
         main,
         {296, 200},
         {{712, 80, 296, 400}},
         {{712, 480, 296, 200}}},
        {"to the left when the right is full",
         large,
         QRect(600, 80, 608, 580),
         {296, 400},
         {},
         {{304, 80, 296, 400}}},
        {"partly over the main window when neither side has room",
         small,
         QRect(0, 0, 608, 580),
         {520, 480},
         {},
         {}},
        {"a second one beside the first",
         small,
         QRect(0, 0, 608, 580),
         {400, 300},
         {{504, 288, 520, 480}},
         {}},
        {"three around a centred window on a small screen",
         small,
         centred,
         {400, 300},
         {{0, 0, 424, 500}, {600, 0, 424, 360}},
         {}},
        {"over a maximised window", small, small, {296, 200}, {}, {}},
    };
    for (const PlaceCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = PlaceToolWindow(c.main, c.screen, c.tool, c.others);
        if (c.expected) {
            EXPECT_EQ(placed, *c.expected);
        }
        EXPECT_EQ(placed.size(), c.tool);
        EXPECT_TRUE(c.screen.contains(placed));
        EXPECT_TRUE(placed.intersects(c.main.adjusted(-1, -1, 1, 1))) << "touches the main window";
        for (const QRect &other : c.others) {
            EXPECT_FALSE(placed.intersects(other));
        }
    }
    // With no room anywhere, over the main window's top right corner.
    EXPECT_EQ(PlaceToolWindow(QRect(0, 0, 600, 500), QRect(0, 0, 800, 600), {300, 900}, {}),
              QRect(300, 0, 300, 900));
}

} // namespace
} // namespace vidora
