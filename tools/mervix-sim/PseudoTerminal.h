#pragma once

#include <string>

// A pseudo-terminal whose master side the simulated device serves. The device also keeps the
// slave open (in raw mode) so that the master never reads as hung up while the updater has the
// port closed; closing the master is what the updater sees as the cable being pulled.
class PseudoTerminal {
  public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Open();  // false with errno set
    void Close();
    bool IsOpen() const { return master_ >= 0; }
    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};
