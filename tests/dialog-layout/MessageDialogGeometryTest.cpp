/*
 * Checks the size and position arithmetic of the message dialog, which turns a set of measures
 * into rectangles. A helper fills in ordinary measures, each test changes the few it is about, and
 * the layout is compared with numbers worked out by hand. Several tests repeat this for two window
 * frames, because some limits apply to the outer size and others to the client area, and a mix-up
 * would show in just one of them.
 */
#include <gtest/gtest.h>

#include "dialog-layout/MessageDialogGeometry.h"

namespace {

// Frames of the two faces: the Qt dialog's designed allowance and a wider
// native frame, so every rule is seen with client and outer sizes apart.
struct Frame {
    const char* face;
    int width;
    int height;
};
// An outer minimum of 197 leaves a client width of 191 in the first frame and 187 in the second.
constexpr Frame kFrames[] = {{"qt", 6, 29}, {"win32", 10, 33}};

constexpr int kLineHeight = 13;
constexpr DialogRect kMainWindow{300, 200, 280, 255};

MessageDialogMeasures Measures(const Frame& frame, std::int64_t lines, int widest,
                               int buttons = 1) {
    MessageDialogMeasures m;
    m.displayedLines = lines;
    m.lineHeight = kLineHeight;
    m.widestLine = widest;
    m.buttonCount = buttons;
    m.frameWidth = frame.width;
    m.frameHeight = frame.height;
    m.over = kMainWindow;
    m.workAreaWidth = 1280;
    m.workAreaHeight = 984;
    return m;
}

// A row gives either the client or the outer width and leaves the other 0. Rows with an outer
// width are those where the button minimum decides, so their client width differs from frame to
// frame.
struct SizeCase {
    const char* name;
    std::int64_t lines;
    int widest;
    int buttons;
    bool checkBox;
    int clientWidth;  // 0: the outer width below decides
    int outerWidth;   // 0: the client width above decides
    int clientHeight;
    int memoHeight;
};

// Client widths follow 80 + widest + 6 + 20 while the dialog shrinks; the
// minimum widths (109, 197, 285) and the maximum (410) are outer widths.
const SizeCase kSizeCases[] = {
    {"one line, one button, no check box", 1, 230, 1, false, 336, 0, 122, 40},
    {"check box shown keeps the designed height", 1, 230, 1, true, 336, 0, 139, 40},
    {"three lines fit the designed memo", 3, 230, 1, false, 336, 0, 122, 40},
    {"four lines grow memo and dialog by one line", 4, 230, 1, false, 336, 0, 134, 52},
    {"empty message narrows the memo to 6", 0, 0, 1, false, 106, 0, 122, 40},
    {"empty message with two buttons widens to their minimum", 0, 0, 2, false, 0, 197, 122, 40},
    {"empty message with three buttons widens to their minimum", 0, 0, 3, false, 0, 285, 122, 40},
    {"no caption line keeps the one-button minimum", 0, 0, 0, false, 106, 0, 122, 40},
    {"four caption lines keep the one-button minimum", 0, 0, 4, false, 106, 0, 122, 40},
    {"a line as wide as the memo never widens", 5, 304, 1, false, 404, 0, 147, 65},
    {"a line wider than the memo never widens", 1, 5000, 1, false, 404, 0, 122, 40},
    {"a wide message keeps its width with three buttons", 1, 250, 3, false, 356, 0, 122, 40},
};

// A widest line of 230 gives 80 + 230 + 6 + 20 = 336. Three lines of 13 need 39 and fit the
// designed memo of 40; four need 52, so memo and dialog both grow by 12, from 122 to 134. Showing
// the check box adds 17. A line of 304 would ask for 410, but the client width stops at 404.
TEST(MessageDialogGeometry, SizesFollowTheMessageAndTheButtons) {
    for (const Frame& frame : kFrames) {
        for (const SizeCase& c : kSizeCases) {
            SCOPED_TRACE(std::string(frame.face) + ": " + c.name);
            MessageDialogMeasures m = Measures(frame, c.lines, c.widest, c.buttons);
            m.checkBoxShown = c.checkBox;
            const MessageDialogLayout layout = LayOutMessageDialog(m);
            const int clientWidth = c.clientWidth ? c.clientWidth : c.outerWidth - frame.width;
            EXPECT_EQ(layout.clientWidth, clientWidth);
            EXPECT_EQ(layout.outer.width, clientWidth + frame.width);
            EXPECT_EQ(layout.clientHeight, c.clientHeight);
            EXPECT_EQ(layout.outer.height, c.clientHeight + frame.height);
            // The memo starts at 80 and ends 20 before the right edge: a client width of 336
            // leaves 236, the widest line plus 6.
            EXPECT_EQ(layout.memo, (DialogRect{80, 20, clientWidth - 100, c.memoHeight}));
        }
    }
}

TEST(MessageDialogGeometry, ControlsKeepTheirDesignedEdges) {
    for (const Frame& frame : kFrames) {
        SCOPED_TRACE(frame.face);
        MessageDialogMeasures m = Measures(frame, 6, 120, 3);
        m.checkBoxShown = true;
        const MessageDialogLayout layout = LayOutMessageDialog(m);
        const int w = layout.clientWidth;
        const int h = layout.clientHeight;
        // The text needs only 80 + 120 + 6 + 20 = 226, so the three-button minimum decides. The
        // expected edges below build on this width, so a mismatch ends the test here.
        ASSERT_EQ(w, 285 - frame.width);
        EXPECT_EQ(layout.messagePanel, (DialogRect{0, 0, w, h - 42}));
        EXPECT_EQ(layout.buttonPanel, (DialogRect{0, h - 42, w, 42}));
        // Right to left, 88 apart, 15 from the right edge.
        EXPECT_EQ(layout.buttons[0], (DialogRect{w - 90, 8, 75, 25}));
        EXPECT_EQ(layout.buttons[1], (DialogRect{w - 178, 8, 75, 25}));
        EXPECT_EQ(layout.buttons[2], (DialogRect{w - 266, 8, 75, 25}));
        // With client widths of 279 and 275 the leftmost button starts at 13 and 9.
        EXPECT_GE(layout.buttons[2].left, 0);
        // The picture and the check box do not move when the memo grows.
        EXPECT_EQ(layout.picture, (DialogRect{20, 20, 40, 40}));
        EXPECT_EQ(layout.checkBox, (DialogRect{80, 70, 304, 17}));
        EXPECT_EQ(layout.memo.height, 6 * kLineHeight);
    }
}

TEST(MessageDialogGeometry, TallMessageStopsAtTheWorkAreaWhileTheMemoTakesEveryLine) {
    for (const Frame& frame : kFrames) {
        SCOPED_TRACE(frame.face);
        MessageDialogMeasures m = Measures(frame, 1000, 200);
        m.workAreaHeight = 600;
        m.checkBoxShown = true;
        const MessageDialogLayout shown = LayOutMessageDialog(m);
        EXPECT_EQ(shown.outer.height, 600);
        EXPECT_EQ(shown.maxOuterHeight, 600);
        EXPECT_EQ(shown.memo.height, 13000);
        // Centring would give 200 + (255 - 600) / 2 = 28, but a dialog as tall as the work area
        // has to start at 0.
        EXPECT_EQ(shown.outer.top, 0);
        // The hidden check box's height comes off after the growth stopped.
        m.checkBoxShown = false;
        EXPECT_EQ(LayOutMessageDialog(m).outer.height, 600 - 17);
    }
}

TEST(MessageDialogGeometry, HugeLineCountsDoNotOverflow) {
    // This many lines times 13 exceeds 64 bits, so the product cannot simply be formed and limited
    // afterwards.
    MessageDialogMeasures m = Measures(kFrames[0], INT64_MAX / 2, 200);
    const MessageDialogLayout layout = LayOutMessageDialog(m);
    EXPECT_EQ(layout.outer.height, 984 - 17);
    EXPECT_EQ(layout.memo.height, 16777215);
}

struct PlaceCase {
    const char* name;
    DialogRect over;
    int workAreaWidth;
    int workAreaHeight;
    int left;
    int top;
};

TEST(MessageDialogGeometry, PlacementCentresOverTheWindowInsideTheWorkArea) {
    // The update procedure's dialog with the Qt frame: 342 x 151 outer.
    const PlaceCase cases[] = {
        {"centred", {300, 200, 280, 255}, 1280, 984, 300 + (280 - 342) / 2, 200 + (255 - 151) / 2},
        {"odd difference truncates toward zero", {300, 200, 281, 256}, 1280, 984, 300 - 30, 252},
        {"pushed back from the right and bottom",
         {1200, 900, 280, 255},
         1280,
         984,
         1280 - 342,
         984 - 151},
        {"left of the screen stops at 0", {-400, -300, 280, 255}, 1280, 984, 0, 0},
        {"work area smaller than the dialog", {0, 0, 280, 255}, 200, 100, 0, 0},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageDialogMeasures m = Measures(kFrames[0], 1, 230);
        m.over = c.over;
        m.workAreaWidth = c.workAreaWidth;
        m.workAreaHeight = c.workAreaHeight;
        const MessageDialogLayout layout = LayOutMessageDialog(m);
        ASSERT_EQ(layout.outer.width, 342);
        EXPECT_EQ(layout.outer.left, c.left);
        EXPECT_EQ(layout.outer.top, c.top);
    }
}

TEST(MessageDialogGeometry, WiderFrameKeepsTheDesignedClientArea) {
    // The frame's 20 is added outside the client area: 404 + 20 = 424, beyond the usual outer
    // maximum.
    Frame wide{"wide", 20, 40};
    const MessageDialogLayout layout = LayOutMessageDialog(Measures(wide, 2, 5000));
    EXPECT_EQ(layout.clientWidth, 404);
    EXPECT_EQ(layout.outer.width, 424);
}

}  // namespace
