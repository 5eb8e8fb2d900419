#pragma once

#include <cstdint>

#include "window-model/WindowView.h"

// Sizes and places the message dialog (a picture, a message and its buttons:
// OK, and beside it "Save report…" where offered) from what a window has
// measured in its own toolkit: the message's
// displayed lines and its window frame. Both the Qt dialog and the native Windows dialog lay
// themselves out from this one answer, so they grow, shrink and stay inside
// the work area by the same rules.
//
// All lengths are pixels at 96 dots per inch; a face on a denser screen
// scales the answer.

struct DialogRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const DialogRect&) const = default;
};

struct MessageDialogMeasures {
    // Lines the message shows once wrapped at the designed message width
    // (MessageDialogLayout::kDesignedMemoWidth), without a final empty line.
    std::int64_t displayedLines = 0;
    // Height of one line in the dialog's font.
    int lineHeight = 0;
    // Width of the widest displayed line in the dialog's font (0 with none).
    int widestLine = 0;
    // What the face's window frame adds around the client area.
    int frameWidth = 0;
    int frameHeight = 0;
    // The window the dialog is centred over, in outer coordinates.
    DialogRect over;
    // The primary screen's work area, taken as starting at the origin.
    int workAreaWidth = 0;
    int workAreaHeight = 0;
    DialogButtons buttons = DialogButtons::Ok;
};

// Where the dialog and each of its controls go. Control rectangles are
// relative to their parent: the picture and memo to the message panel, the
// buttons to the button panel; the panels to the client area.
struct MessageDialogLayout {
    static constexpr int kDesignedClientWidth = 404;
    static constexpr int kDesignedClientHeight = 122;
    static constexpr int kDesignedMemoWidth = 304;
    static constexpr int kDesignedMemoHeight = 40;

    DialogRect outer;  // the window, frame included, in screen coordinates
    int clientWidth = 0;
    int clientHeight = 0;
    DialogRect messagePanel;
    DialogRect picture;
    DialogRect memo;
    DialogRect buttonPanel;
    DialogRect button;        // OK
    DialogRect reportButton;  // "Save report…", left of OK; empty when not shown
    int minOuterWidth = 0;    // wide enough for the buttons shown
    int maxOuterHeight = 0;
};

MessageDialogLayout LayOutMessageDialog(const MessageDialogMeasures& measures);
