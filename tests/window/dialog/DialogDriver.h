#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class MessageDialog;

struct DialogRun {
    bool visited = false;
    bool timedOut = false;
};

// Runs `call`, which shows a message dialog modally, and drives the dialog from
// inside its modal loop: once it shows, `visit` inspects it and presses OK. A
// dialog still open 30 s later gets OK pressed so that a broken visit cannot
// hang the suite; `timedOut` reports that.
DialogRun DriveDialog(const std::function<void()>& call,
                      const std::function<void(MessageDialog&)>& visit);

struct ButtonState {
    bool visible = false;
    QString text;
    bool isDefault = false;
    bool focused = false;
    QRect geometry;
};

// What the shown dialog looks like, taken inside the modal loop.
struct FormSnapshot {
    QString title;
    int clientWidth = 0;
    int clientHeight = 0;
    int outerWidth = 0;
    int outerHeight = 0;
    int left = 0;
    int top = 0;
    int lineHeight = 0;
    QRect memo;
    // Lines the memo shows at its final width, by its own layout.
    int memoLines = 0;
    // How far down, in memo pixels, the last of those lines reaches.
    qreal lastLineBottom = 0;
    bool memoHasFocus = false;
    ButtonState ok;
    ButtonState report;    // "Save report…"
    QStringList pictures;  // names of the visible pictures
    bool isMessageForm = false;
};

FormSnapshot TakeSnapshot(MessageDialog& form);
