/*
 * Checks the size and placement of a message dialog by passing measures to LayOutMessageDialog and
 * comparing the returned rectangles with worked numbers. Measures() builds the common input, and a
 * test then changes single fields such as the work area, the window to centre over or the buttons.
 * Several tests repeat their cases for both frames, because client sizes must stay the same while
 * outer sizes grow with the frame. The tests share only constants, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "window-model/MessageDialogGeometry.h"

namespace {

// Frames of the two faces: the Qt dialog's designed allowance and a wider
// native frame, so every rule is seen with client and outer sizes apart.
struct Frame {
    const char* face;
    int width;
    int height;
};
constexpr Frame kFrames[] = {{"qt", 6, 29}, {"win32", 10, 33}};

constexpr int kLineHeight = 13;
constexpr DialogRect kMainWindow{300, 200, 280, 255};

MessageDialogMeasures Measures(const Frame& frame, std::int64_t lines, int widest) {
    MessageDialogMeasures m;
    m.displayedLines = lines;
    m.lineHeight = kLineHeight;
    m.widestLine = widest;
    m.frameWidth = frame.width;
    m.frameHeight = frame.height;
    m.over = kMainWindow;
    m.workAreaWidth = 1280;
    m.workAreaHeight = 984;
    return m;
}

// Expected sizes are client sizes, so one row serves both frames and the test adds the frame
// itself. One line of 230 gives 80 + 230 + 6 + 20 = 336 by 122, which is 342 by 151 outside with
// the qt frame.
struct SizeCase {
    const char* name;
    std::int64_t lines;
    int widest;
    int clientWidth;
    int clientHeight;
    int memoHeight;
};

// Client widths follow 80 + widest + 6 + 20 while the dialog shrinks; the
// minimum width (109) and the maximum (410) are outer widths.
const SizeCase kSizeCases[] = {
    {"one line", 1, 230, 336, 122, 40},
    {"three lines fit the designed memo", 3, 230, 336, 122, 40},
    {"four lines grow memo and dialog by one line", 4, 230, 336, 134, 52},
    {"empty message narrows the memo to 6", 0, 0, 106, 122, 40},
    {"a line as wide as the memo never widens", 5, 304, 404, 147, 65},
    {"a line wider than the memo never widens", 1, 5000, 404, 122, 40},
};

TEST(MessageDialogGeometry, SizesFollowTheMessage) {
    for (const Frame& frame : kFrames) {
        for (const SizeCase& c : kSizeCases) {
            SCOPED_TRACE(std::string(frame.face) + ": " + c.name);
            const MessageDialogLayout layout =
                LayOutMessageDialog(Measures(frame, c.lines, c.widest));
            const int clientWidth = c.clientWidth;
            EXPECT_EQ(layout.clientWidth, clientWidth);
            EXPECT_EQ(layout.outer.width, clientWidth + frame.width);
            EXPECT_EQ(layout.clientHeight, c.clientHeight);
            EXPECT_EQ(layout.outer.height, c.clientHeight + frame.height);
            // The memo starts at 80, 20 and leaves 20 on its right, hence the client width less
            // 100. Three lines need 39 and keep the designed 40; four need 52, and the 12 added
            // take the client height from 122 to 134.
            EXPECT_EQ(layout.memo, (DialogRect{80, 20, clientWidth - 100, c.memoHeight}));
        }
    }
}

TEST(MessageDialogGeometry, ControlsKeepTheirDesignedEdges) {
    for (const Frame& frame : kFrames) {
        SCOPED_TRACE(frame.face);
        const MessageDialogLayout layout = LayOutMessageDialog(Measures(frame, 6, 120));
        const int w = layout.clientWidth;
        const int h = layout.clientHeight;
        ASSERT_EQ(w, 226);
        // Six lines make the memo 78 high, so this panel is 20 + 78 + 20 = 118 and the client
        // height 160 with the button panel's 42.
        EXPECT_EQ(layout.messagePanel, (DialogRect{0, 0, w, h - 42}));
        EXPECT_EQ(layout.buttonPanel, (DialogRect{0, h - 42, w, 42}));
        // 15 from the right edge.
        EXPECT_EQ(layout.button, (DialogRect{w - 90, 8, 75, 25}));
        // The picture does not move when the memo grows.
        EXPECT_EQ(layout.picture, (DialogRect{20, 20, 40, 40}));
        EXPECT_EQ(layout.memo.height, 6 * kLineHeight);
    }
}

TEST(MessageDialogGeometry, TallMessageStopsAtTheWorkAreaWhileTheMemoTakesEveryLine) {
    for (const Frame& frame : kFrames) {
        SCOPED_TRACE(frame.face);
        MessageDialogMeasures m = Measures(frame, 1000, 200);
        m.workAreaHeight = 600;
        const MessageDialogLayout shown = LayOutMessageDialog(m);
        EXPECT_EQ(shown.outer.height, 600);
        EXPECT_EQ(shown.maxOuterHeight, 600);
        EXPECT_EQ(shown.memo.height, 13000);
        // Centring alone would give 200 + (255 - 600) / 2 = 28 and push the bottom edge past the
        // work area, so the top moves up to 0.
        EXPECT_EQ(shown.outer.top, 0);
    }
}

TEST(MessageDialogGeometry, HugeLineCountsDoNotOverflow) {
    // This line count times 13 does not fit in 64 bits, so the expected heights are limits: 984
    // from the work area for the dialog and 16777215 for the memo.
    MessageDialogMeasures m = Measures(kFrames[0], INT64_MAX / 2, 200);
    const MessageDialogLayout layout = LayOutMessageDialog(m);
    EXPECT_EQ(layout.outer.height, 984);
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
    Frame wide{"wide", 20, 40};
    const MessageDialogLayout layout = LayOutMessageDialog(Measures(wide, 2, 5000));
    EXPECT_EQ(layout.clientWidth, 404);
    EXPECT_EQ(layout.outer.width, 424);
}

// "Save report…" stands left of OK, 6 apart, at OK's size and height; the
// dialog keeps every rule of the one-button dialog but never narrows past
// both buttons with OK's margin on either side.
TEST(MessageDialogGeometry, SecondButtonStandsLeftOfOkAndKeepsTheRules) {
    struct WidthCase {
        const char* name;
        int widest;
        int clientWidth;
    };
    // 186 is 15 + 75 + 6 + 75 + 15. A widest line of 60 gives 166 and is raised to 186, while 120
    // gives 226 and stays.
    const WidthCase cases[] = {
        {"empty message holds both buttons", 0, 186},
        {"short line holds both buttons", 60, 186},
        {"line wider than both buttons", 120, 226},
        {"long line as with OK alone", 5000, 404},
    };
    for (const Frame& frame : kFrames) {
        for (const WidthCase& c : cases) {
            SCOPED_TRACE(std::string(frame.face) + ": " + c.name);
            MessageDialogMeasures m = Measures(frame, 2, c.widest);
            const MessageDialogLayout okOnly = LayOutMessageDialog(m);
            EXPECT_EQ(okOnly.reportButton, DialogRect{});
            m.buttons = DialogButtons::OkAndSaveReport;
            const MessageDialogLayout layout = LayOutMessageDialog(m);
            EXPECT_EQ(layout.clientWidth, c.clientWidth);
            EXPECT_EQ(layout.minOuterWidth, 186 + frame.width);
            EXPECT_EQ(layout.clientHeight, okOnly.clientHeight);
            EXPECT_EQ(layout.button, (DialogRect{c.clientWidth - 90, 8, 75, 25}));
            EXPECT_EQ(layout.reportButton, (DialogRect{c.clientWidth - 171, 8, 75, 25}));
            // A dialog that had to be widened for the second button is also centred from another
            // left edge, so whole outer rectangles can be compared only where OK alone already
            // reached 186.
            if (okOnly.clientWidth >= 186) {
                EXPECT_EQ(layout.outer, okOnly.outer);
            }
        }
    }
}

}  // namespace
