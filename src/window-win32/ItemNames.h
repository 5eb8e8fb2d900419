#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct IAccPropServices;

// What assistive technology reads for each item of a list-view: the
// system's dynamic annotation of the item's name. Where the system has no
// annotation service, the items are read by their first column's text.
class ItemNames {
  public:
    explicit ItemNames(HWND list);
    ~ItemNames();
    ItemNames(const ItemNames&) = delete;
    ItemNames& operator=(const ItemNames&) = delete;

    // names[i] for the list's item i; the names of items past them go.
    void Set(const std::vector<std::string>& names);

  private:
    HWND list_;
    bool comStarted_ = false;
    IAccPropServices* services_ = nullptr;
    std::vector<std::string> set_;
};
