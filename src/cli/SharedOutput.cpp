/*
 * Prints lines from several workers under one lock and keeps a board of device rows below them.
 * Line erases the board, writes, then draws it again; SetRow changes one row and redraws.
 * EraseBoard and DrawBoard expect the caller to hold the lock.
 */
#include "cli/SharedOutput.h"

#include <algorithm>

#include "cli/ConsoleOutput.h"

SharedOutput::SharedOutput(std::FILE* out, std::FILE* err, bool boardOnTerminal,
                           std::vector<std::string> rows)
    : out_(out), err_(err), board_(boardOnTerminal), names_(std::move(rows)) {
    texts_.resize(names_.size());
    for (const std::string& name : names_) nameWidth_ = std::max(nameWidth_, name.size());
}

void SharedOutput::EraseBoard() {
    // A count of 0 would still move the cursor up one line on common terminals.
    if (!drawn_ || names_.empty()) return;
    // Up to the board's first line, then clear everything below it.
    WriteText(err_, "\x1b[" + std::to_string(names_.size()) + "A\r\x1b[J");
    drawn_ = false;
}

void SharedOutput::DrawBoard() {
    std::string board;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // Names are padded to the longest, so the texts start in one column.
        board +=
            names_[i] + std::string(nameWidth_ - names_[i].size(), ' ') + "  " + texts_[i] + "\n";
    }
    WriteText(err_, board);
    drawn_ = true;
}

void SharedOutput::Line(std::FILE* stream, const std::string& text) {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (board_) EraseBoard();
    WriteText(stream, text + "\n");
    if (board_) DrawBoard();
}

void SharedOutput::SetRow(const std::string& row, const std::string& text) {
    // Read without the lock, as board_ does not change after construction.
    if (!board_) return;
    const std::lock_guard<std::mutex> guard(mutex_);
    const auto at = std::find(names_.begin(), names_.end(), row);
    if (at == names_.end()) return;
    texts_[static_cast<std::size_t>(at - names_.begin())] = text;
    EraseBoard();
    DrawBoard();
}
