#pragma once

#include <set>
#include <string>

#include "PlugEvents.h"
#include "RecordLog.h"
#include "UsbTtyTree.h"

// Hands out tty numbers the way the kernel does: the lowest number not in use.
class TtyNumbers {
  public:
    int Acquire(const std::string& prefix);
    void Release(const std::string& prefix, int number);

  private:
    std::set<std::string> used_;
};

// What all simulated devices share: the tree they appear in, the record, the bus's numbering.
struct SimContext {
    UsbTtyTree tree;
    RecordLog record;
    PlugEvents events;
    TtyNumbers ttys;
    int nextDevnum = UsbTtyTree::HubDevnum + 1;
    double timingScale = 1.0;
    int reenumerationDelayMs = 1000;

    explicit SimContext(std::string root) : tree(std::move(root)) {}
    std::string DevLink(const std::string& ttyName) const {
        return tree.Root() + "/dev/" + ttyName;
    }
};
