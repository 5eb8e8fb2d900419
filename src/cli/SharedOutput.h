#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// The output of several devices updated at once, shared by their workers:
// one lock over both streams, and on a terminal a board of one line per
// device, redrawn in place below the lines that scroll past.
class SharedOutput {
  public:
    // rows: the devices' names, in the order their lines are shown. The board
    // is drawn on err only when boardOnTerminal is set.
    SharedOutput(std::FILE* out, std::FILE* err, bool boardOnTerminal,
                 std::vector<std::string> rows);

    // A line that scrolls: printed above the board, which is drawn again.
    void Line(std::FILE* stream, const std::string& text);
    // The row's text on the board (nothing without a board).
    void SetRow(const std::string& row, const std::string& text);
    bool HasBoard() const { return board_; }

  private:
    void EraseBoard();
    void DrawBoard();

    std::mutex mutex_;
    std::FILE* out_;
    std::FILE* err_;
    bool board_;
    std::vector<std::string> names_;
    std::vector<std::string> texts_;
    std::size_t nameWidth_ = 0;
    bool drawn_ = false;
};
