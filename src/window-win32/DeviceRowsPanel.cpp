/*
 * Shows several devices as rows of a list view and passes the user's update commands to the bench.
 * Facts from the bench arrive as posted messages, change the model, and the whole view is then
 * drawn from the model; button clicks take the same way through model and drawing. A copy of the
 * rows last drawn tells which cells need writing, and also answers tooltips, custom drawing and
 * selection. It must therefore match the list's items whenever those are asked for, and a flag
 * holds back selection handling while the list is being refilled.
 */
#include "window-win32/DeviceRowsPanel.h"

#include <iterator>

#include "common/WideText.h"
#include "window-win32/ControlIds.h"
#include "window-win32/Controls.h"
#include "window-win32/MessageDialog.h"
#include "window-win32/Placing.h"

namespace {

// The values are the list's column indexes, and the widths below and the column titles are indexed
// by them too, so all must keep the same order.
enum Column { SocketColumn, ModelColumn, VersionColumn, StateColumn, ProgressColumn };
// Design units, scaled to the window's DPI in LayOut. They add up to 530, within the list's width
// of 544.
constexpr int kColumnWidths[] = {110, 75, 50, 215, 80};
constexpr COLORREF kFailedColour = RGB(0xB0, 0x00, 0x20);
// A row's tooltip wraps its story at this width.
constexpr int kTipWidth = 480;

// Designed places in the rows' client area; the status bar is the window's.
constexpr Place kVersionPlace{8, 8, 260, 13};
constexpr Place kWarningPlace{276, 8, 276, 13};
// Five rows show at once; the story under them has room for the longest
// end's message, five lines.
constexpr Place kListPlace{8, 26, 544, 128};
// Five lines of 13 units need 65 of the 66.
constexpr Place kDetailPlace{8, 160, 544, 66};
// Ends at 446, six units before the next button, which ends at 552 like the list.
constexpr Place kUpdateAllPlace{346, 232, 100, 25};
constexpr Place kUpdateRowPlace{452, 232, 100, 25};

// The text is also what decides whether a cell is repainted. Progress of 40 gives "40%"; a row
// whose progress is hidden gives an empty cell.
std::string CellText(const DeviceRowView& row, int column) {
    switch (column) {
        case SocketColumn:
            return row.socket;
        case ModelColumn:
            return row.model;
        case VersionColumn:
            return row.version;
        case StateColumn:
            return row.state;
        default:
            return row.progressVisible ? std::to_string(row.progress) + "%" : "";
    }
}

std::wstring ItemText(HWND list, int item, int column) {
    wchar_t text[512] = L"";
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = text;
    cell.cchTextMax = static_cast<int>(std::size(text));
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&cell));
    return text;
}

// Reads the cell back and leaves it alone when the text is equal, so an unchanged cell does not
// repaint.
void SetItemText(HWND list, int item, int column, const std::string& text) {
    std::wstring wide = WideText(text);
    if (ItemText(list, item, column) == wide) return;
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = wide.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&cell));
}

// Sets the focus mark along with the selection, so the arrow keys go on from this row. The list
// sends LVN_ITEMCHANGED before this returns.
void Select(HWND list, int item) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&state));
}

// The progress cell: a bar filled to the row's progress, its percentage
// over it.
void DrawProgressCell(HDC dc, RECT cell, int progress, const std::wstring& text) {
    FillRect(dc, &cell, GetSysColorBrush(COLOR_WINDOW));
    InflateRect(&cell, -2, -2);
    FrameRect(dc, &cell, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT inside = cell;
    InflateRect(&inside, -1, -1);
    RECT filled = inside;
    // The bar is a share of the inner width: at 50 percent, 74 pixels inside give a bar of 37. The
    // text below is centred on the whole inside, not on the bar, so it stays in place as the bar
    // grows.
    filled.right = filled.left + MulDiv(inside.right - inside.left, progress, 100);
    FillRect(dc, &filled, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

// Makes the controls first, then the fact poster and last the bench, which is given the poster by
// reference. The buttons start disabled until a drawing enables them.
DeviceRowsPanel::DeviceRowsPanel(HWND window, const WindowModel& single, DeviceThread& singleThread,
                                 bool allowDowngrade, std::function<void()> drawn)
    : window_(window), drawn_(std::move(drawn)), model_(single) {
    auto child = [&](const wchar_t* type, const wchar_t* text, DWORD style, int id) {
        return CreateChild(window_, type, text, style, id);
    };
    version_ = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kRowsVersionLabelId);
    warning_ = child(L"STATIC", L"", SS_RIGHT | SS_NOPREFIX, kRowsWarningLabelId);
    // The list has no text on screen; its window text is its name for
    // assistive technology.
    list_ =
        CreateChild(window_, WC_LISTVIEWW, WideText(RowsListName).c_str(),
                    WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                    kRowsListId, WS_EX_CLIENTEDGE);
    // The row's whole story is its tooltip too.
    constexpr DWORD kListStyle = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP;
    // The first value is the mask of styles to change, so the list's other extended styles stay as
    // they are.
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, kListStyle, kListStyle);
    for (int column = 0; column < static_cast<int>(std::size(RowColumnTitles)); ++column) {
        std::wstring title = WideText(RowColumnTitles[column]);
        LVCOLUMNW heading{};
        heading.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        heading.pszText = title.data();
        heading.cx = kColumnWidths[column];
        heading.iSubItem = column;
        SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&heading));
    }
    detail_ = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kRowsDetailId);
    updateAll_ = child(L"BUTTON", WideText(UpdateAllLabel).c_str(),
                       WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, kUpdateAllButtonId);
    updateRow_ = child(L"BUTTON", WideText(UpdateRowLabel).c_str(),
                       WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, kUpdateRowButtonId);
    names_ = std::make_unique<ItemNames>(list_);

    // Captures the window handle by value rather than the panel, so posting a fact touches none of
    // the panel's members.
    facts_ = std::make_unique<BenchFactPoster>([window](BenchFact fact) {
        // Dropped when the window is gone.
        auto posted = std::make_unique<BenchFact>(std::move(fact));
        // Ownership passes to the message only when posting succeeds; TakePosted then frees the
        // fact. Otherwise the pointer still owns it and frees it here.
        if (PostMessageW(window, kFactMessage, 0, reinterpret_cast<LPARAM>(posted.get())))
            posted.release();
    });
    bench_ = std::make_unique<DeviceBench>(*facts_, singleThread, allowDowngrade);
}

DeviceRowsPanel::~DeviceRowsPanel() {
    // The bench goes before anything else, while the poster it refers to still exists.
    bench_.reset();
    if (bold_) DeleteObject(bold_);
}

// The warning is left out because its visibility depends on the view as well; Draw sets it.
void DeviceRowsPanel::Show(bool shown) {
    for (HWND control : {version_, list_, detail_, updateAll_, updateRow_})
        ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
    if (shown) SetFocus(list_);
}

// Can be called again for another DPI. The new bold font is given to the warning before the old
// one is deleted, since a control goes on using the font handle it was given.
void DeviceRowsPanel::LayOut(int dpi, HFONT font) {
    HFONT old = bold_;
    bold_ = CreateDesignedFont(dpi, FW_BOLD);
    for (HWND control : {version_, list_, detail_, updateAll_, updateRow_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(warning_, WM_SETFONT, reinterpret_cast<WPARAM>(bold_), TRUE);
    if (old) DeleteObject(old);
    const HWND tips = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETTOOLTIPS, 0, 0));
    // Without a maximum width a tooltip stays on a single line.
    if (tips) SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, Scaled(kTipWidth, dpi));
    for (int column = 0; column < static_cast<int>(std::size(kColumnWidths)); ++column)
        SendMessageW(list_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                     Scaled(kColumnWidths[column], dpi));
    Move(version_, kVersionPlace, dpi);
    Move(warning_, kWarningPlace, dpi);
    Move(list_, kListPlace, dpi);
    Move(detail_, kDetailPlace, dpi);
    Move(updateAll_, kUpdateAllPlace, dpi);
    Move(updateRow_, kUpdateRowPlace, dpi);
}

void DeviceRowsPanel::TakePosted(LPARAM fact) {
    // Takes over the fact and frees it on return, so a message's lParam may be passed in only
    // once.
    const std::unique_ptr<BenchFact> taken(reinterpret_cast<BenchFact*>(fact));
    TakeBenchFact(model_, *bench_, *taken);
    Render();
}

bool DeviceRowsPanel::Command(WPARAM wParam) {
    // BN_CLICKED is 0, which is also the high word of a menu command, so those get past this test
    // and are turned away by their identifier below.
    if (HIWORD(wParam) != BN_CLICKED) return false;
    switch (LOWORD(wParam)) {
        case kUpdateAllButtonId:
            UpdateAll();
            return true;
        case kUpdateRowButtonId:
            UpdateSelected();
            return true;
        default:
            return false;
    }
}

std::optional<LRESULT> DeviceRowsPanel::Notify(LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom != list_) return std::nullopt;
    switch (header->code) {
        case NM_CUSTOMDRAW:
            return CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
        case LVN_GETINFOTIPW: {
            auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
            // The copy of the rows can be shorter than the list during a refill, so the index is
            // checked before use. The copy below cuts a story that is too long for the buffer and
            // still terminates it.
            if (tip->iItem >= 0 && tip->iItem < static_cast<int>(listed_.size()) &&
                tip->cchTextMax > 0) {
                const std::wstring detail =
                    WideText(listed_[static_cast<std::size_t>(tip->iItem)].detail);
                lstrcpynW(tip->pszText, detail.c_str(), tip->cchTextMax);
            }
            return 0;
        }
        case LVN_ITEMCHANGED: {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // During a refill the items are already new while listed_ still has the old rows, so
            // the selection would be looked up in the wrong rows. Draw updates it once both agree.
            if (!redrawingRows_ && (change->uChanged & LVIF_STATE) != 0) DrawSelection();
            return 0;
        }
        default:
            return std::nullopt;
    }
}

// The list asks stage by stage: the answers for the whole list and for each item request the next
// finer stage, and the work is done per cell. Without those two answers the cells would not be
// offered here.
LRESULT DeviceRowsPanel::CustomDraw(NMLVCUSTOMDRAW& draw) const {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            break;
        default:
            return CDRF_DODEFAULT;
    }
    const std::size_t item = draw.nmcd.dwItemSpec;
    if (item >= listed_.size()) return CDRF_DODEFAULT;
    const DeviceRowView& row = listed_[item];
    if (draw.iSubItem == StateColumn && row.end == RowEnd::Failed) {
        // The list still draws the text itself, with the changed colour.
        draw.clrText = kFailedColour;
        return CDRF_NEWFONT;
    }
    if (draw.iSubItem != ProgressColumn || !row.progressVisible) return CDRF_DODEFAULT;
    RECT cell{};
    // The message reads its question from the rectangle: top is the column and left the part
    // wanted. Both are then overwritten with the cell's coordinates.
    cell.top = ProgressColumn;
    cell.left = LVIR_BOUNDS;
    SendMessageW(list_, LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&cell));
    DrawProgressCell(draw.nmcd.hdc, cell, row.progress, WideText(CellText(row, ProgressColumn)));
    // Keeps the list from drawing its own text over the bar.
    return CDRF_SKIPDEFAULT;
}

// The search starts before the first item; the result is -1 when no row is selected.
int DeviceRowsPanel::SelectedIndex() const {
    return static_cast<int>(
        SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void DeviceRowsPanel::UpdateAll() {
    UpdateAllRows(model_, *bench_);
    Render();
}

void DeviceRowsPanel::UpdateSelected() {
    const int selected = SelectedIndex();
    if (selected < 0 || selected >= static_cast<int>(listed_.size())) return;
    // The model is told the row by its USB port, not its index, and the key is copied because
    // drawing replaces listed_.
    const std::string usbPort = listed_[static_cast<std::size_t>(selected)].usbPort;
    UpdateRow(model_, *bench_, usbPort);
    Render();
}

void DeviceRowsPanel::Render() {
    Draw();
    // The drawing callback is Draw and not Render, so a drawing asked for from inside does not
    // start another round of dialogs.
    ShowDueDialog(
        model_, [this] { Draw(); },
        [this](const DialogRequest& dialog) {
            return ShowMessageDialog(window_, WideText(dialog.caption), WideText(dialog.text),
                                     dialog.icon, dialog.buttons);
        });
}

void DeviceRowsPanel::Draw() {
    const DeviceRowsView& view = model_.View();
    // Comes first: the selection's story and button are looked up in listed_, which this brings up
    // to date, and the list is filled before it is shown.
    DrawRows();
    SetText(version_, view.versionLabel);
    // Only on a change, because Show moves the keyboard to the list; doing so at every fact would
    // pull it away from a button the user is on.
    if (shown_ != view.shown) {
        shown_ = view.shown;
        Show(shown_);
    }
    SetShownText(warning_, view.warning, shown_ && view.warningVisible);
    Enable(updateAll_, view.updateAllEnabled);
    DrawSelection();
    drawn_();
}

void DeviceRowsPanel::Enable(HWND button, bool enabled) {
    // A button disabled under the keyboard hands it back to the rows.
    if (!enabled && GetFocus() == button) SetFocus(list_);
    // After the focus has moved: Windows leaves it on a window being disabled, and key presses
    // would then reach no control.
    EnableWindow(button, enabled ? TRUE : FALSE);
}

// Refills the list only when the ports or their order differ from the last drawing; otherwise only
// the cells of changed rows are written. With A and B listed and B selected, the new rows A, B, C
// cause a refill that selects index 1 again; had B gone, the first row would be selected.
void DeviceRowsPanel::DrawRows() {
    const std::vector<DeviceRowView>& rows = model_.View().rows;
    // Rows come and go whole; the selected one stays selected.
    bool sameRows = listed_.size() == rows.size();
    for (std::size_t i = 0; sameRows && i < rows.size(); ++i)
        sameRows = listed_[i].usbPort == rows[i].usbPort;
    if (!sameRows) {
        const int selected = SelectedIndex();
        // Looked up before the items are deleted, as the selection goes with them.
        const std::string selectedKey = selected >= 0 && selected < static_cast<int>(listed_.size())
                                            ? listed_[static_cast<std::size_t>(selected)].usbPort
                                            : std::string();
        redrawingRows_ = true;
        SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
        int toSelect = rows.empty() ? -1 : 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(i);
            // Items start empty; the loop further down writes all their cells, as a refill leaves
            // no row counted as drawn.
            item.pszText = const_cast<wchar_t*>(L"");
            SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            if (rows[i].usbPort == selectedKey) toSelect = static_cast<int>(i);
        }
        if (toSelect >= 0) Select(list_, toSelect);
        // Cleared only after the selection is set, so that its notification is held back too.
        redrawingRows_ = false;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A progress step changes one row; the others keep their cells.
        const bool drawn = sameRows && listed_[i] == rows[i];
        for (int column = 0; !drawn && column < static_cast<int>(std::size(RowColumnTitles));
             ++column)
            SetItemText(list_, static_cast<int>(i), column, CellText(rows[i], column));
        names.push_back(rows[i].accessibleName);
    }
    // Replaced only now, because the loop above compares against the rows drawn before.
    listed_ = rows;
    // A changed text repaints its cell: the progress bar and the failed
    // state's colour change only with their texts.
    names_->Set(names);
}

// Runs after each drawing and whenever the user moves the selection. With no row selected, the
// story is emptied and the button disabled.
void DeviceRowsPanel::DrawSelection() {
    const int selected = SelectedIndex();
    const DeviceRowView* row = selected >= 0 && selected < static_cast<int>(listed_.size())
                                   ? &listed_[static_cast<std::size_t>(selected)]
                                   : nullptr;
    SetText(detail_, row != nullptr ? row->detail : std::string());
    Enable(updateRow_, row != nullptr && row->updateEnabled);
}
