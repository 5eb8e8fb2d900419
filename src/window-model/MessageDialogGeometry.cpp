#include "window-model/MessageDialogGeometry.h"

#include <algorithm>

namespace {

constexpr int kMinOuterWidth = 109;
constexpr int kMaxOuterWidth = 410;
constexpr int kMinOuterHeight = 144;
// Longest side any toolkit takes; a message of millions of lines stops here.
constexpr std::int64_t kLongestSide = 16777215;

constexpr int kMemoLeft = 80;
constexpr int kMemoTop = 20;
constexpr int kMarginRightOfMemo = 20;
// Room the memo keeps beside its widest line.
constexpr int kWidestLineAllowance = 6;
constexpr int kPictureSide = 40;
constexpr int kPictureInset = 20;
constexpr int kButtonPanelHeight = 42;
constexpr int kButtonTop = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonRightMargin = 15;
constexpr int kButtonGap = 6;

int Clamp(std::int64_t value, int low, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, low, std::max(low, high)));
}

// Centres a length over `overStart, overLength`, then keeps it inside a work
// area that starts at the origin; the start never goes below 0.
int PlaceAlong(int overStart, int overLength, int length, int workAreaLength) {
    int start = overStart + (overLength - length) / 2;
    if (start + length > workAreaLength) start = workAreaLength - length;
    return std::max(start, 0);
}

}  // namespace

MessageDialogLayout LayOutMessageDialog(const MessageDialogMeasures& m) {
    MessageDialogLayout layout;
    // A face whose frame is wider than designed still gets the designed client area.
    const int maxWidth =
        std::max(kMaxOuterWidth, MessageDialogLayout::kDesignedClientWidth + m.frameWidth);
    layout.maxOuterHeight = std::max(kMinOuterHeight, m.workAreaHeight);
    // Two buttons keep the margin of OK on their left too.
    const int minWidth = m.buttons == DialogButtons::Ok
                             ? kMinOuterWidth
                             : std::max(kMinOuterWidth, m.frameWidth + 2 * kButtonRightMargin +
                                                            2 * kButtonWidth + kButtonGap);
    layout.minOuterWidth = minWidth;

    int width = Clamp(MessageDialogLayout::kDesignedClientWidth + m.frameWidth, minWidth, maxWidth);
    int height = Clamp(MessageDialogLayout::kDesignedClientHeight + m.frameHeight, kMinOuterHeight,
                       layout.maxOuterHeight);
    int memoHeight = MessageDialogLayout::kDesignedMemoHeight;

    // Growth: the dialog grows by what the lines need beyond the memo, up to
    // the work area; the memo takes all the lines, shown or not.
    const std::int64_t lines = std::max<std::int64_t>(m.displayedLines, 0);
    const std::int64_t lineHeight = std::max(m.lineHeight, 0);
    const std::int64_t linesHeight =
        lineHeight > 0 && lines > kLongestSide / lineHeight ? kLongestSide : lines * lineHeight;
    if (linesHeight > memoHeight) {
        height = Clamp(height + linesHeight - memoHeight, kMinOuterHeight, layout.maxOuterHeight);
        memoHeight = static_cast<int>(linesHeight);
    }

    // Shrink only: the memo, anchored left and right, narrows to its widest
    // line; the dialog is never widened here.
    const int memoWidth = width - m.frameWidth - kMemoLeft - kMarginRightOfMemo;
    const std::int64_t neededWidth = std::int64_t{std::max(m.widestLine, 0)} + kWidestLineAllowance;
    if (memoWidth > neededWidth) {
        width = Clamp(width - (memoWidth - neededWidth), minWidth, maxWidth);
    }

    layout.outer = {PlaceAlong(m.over.left, m.over.width, width, m.workAreaWidth),
                    PlaceAlong(m.over.top, m.over.height, height, m.workAreaHeight), width, height};
    layout.clientWidth = std::max(width - m.frameWidth, 0);
    layout.clientHeight = std::max(height - m.frameHeight, 0);

    const int panelHeight = std::max(layout.clientHeight - kButtonPanelHeight, 0);
    layout.messagePanel = {0, 0, layout.clientWidth, panelHeight};
    layout.picture = {kPictureInset, kPictureInset, kPictureSide, kPictureSide};
    layout.memo = {kMemoLeft, kMemoTop,
                   std::max(layout.clientWidth - kMemoLeft - kMarginRightOfMemo, 0), memoHeight};
    layout.buttonPanel = {0, layout.clientHeight - kButtonPanelHeight, layout.clientWidth,
                          kButtonPanelHeight};
    layout.button = {layout.clientWidth - kButtonRightMargin - kButtonWidth, kButtonTop,
                     kButtonWidth, kButtonHeight};
    if (m.buttons != DialogButtons::Ok) {
        layout.reportButton = {layout.button.left - kButtonGap - kButtonWidth, kButtonTop,
                               kButtonWidth, kButtonHeight};
    }
    return layout;
}
