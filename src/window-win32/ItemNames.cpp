/*
 * Overrides the name that accessibility clients read for a list window's items, through the COM
 * annotation service. The constructor acquires COM and then the service, Set writes only what
 * differs from the names stored by its last call, and the destructor gives both back in reverse
 * order.
 */
#include "window-win32/ItemNames.h"

// The annotation's identifiers are defined here, not imported.
#include <initguid.h>
#include <oleacc.h>

#include "common/WideText.h"

ItemNames::ItemNames(HWND list) : list_(list) {
    comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&services_))))
        services_ = nullptr;
}

ItemNames::~ItemNames() {
    if (services_) services_->Release();
    if (comStarted_) CoUninitialize();
}

void ItemNames::Set(const std::vector<std::string>& names) {
    if (!services_) return;
    // An item's child id is its index plus one.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With set_ holding {a, b} and names {a, c, d}, index 0 is skipped and child ids 2 and 3
        // are written.
        if (i < set_.size() && set_[i] == names[i]) continue;
        services_->SetHwndPropStr(list_, static_cast<DWORD>(OBJID_CLIENT),
                                  static_cast<DWORD>(i + 1), PROPID_ACC_NAME,
                                  WideText(names[i]).c_str());
    }
    for (std::size_t i = names.size(); i < set_.size(); ++i) {
        MSAAPROPID name = PROPID_ACC_NAME;
        services_->ClearHwndProps(list_, static_cast<DWORD>(OBJID_CLIENT),
                                  static_cast<DWORD>(i + 1), &name, 1);
    }
    set_ = names;
}
