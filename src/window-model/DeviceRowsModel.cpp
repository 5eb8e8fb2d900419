/*
 * Turns device facts, keyed by USB port, and the user's clicks into one ready-made view of rows.
 * Each event finds its row, changes its flags and texts, and ends in Compose, which rebuilds the
 * rows, the status and the warning from rows_, run_ and mode_. Mode goes from Single to PerPort to
 * Leaving and back to Single, and row facts are taken only in PerPort. An update runs through
 * StartRow, then Phase and Progress, then Ended; after a complete write the row waits for a
 * Checked that carries the return's end. run_ holds the results of "Update all" apart from the
 * rows, so a row may vanish during a restart without losing its device's result.
 */
#include "window-model/DeviceRowsModel.h"

#include <algorithm>

#include "common/TextWrap.h"
#include "window-model/UpdateTexts.h"

namespace {

// How the user tries one row's update again.
const std::string kRowRetry =
    std::string("select the device and press \"") + UpdateRowLabel + "\" again";

constexpr std::size_t kHintColumns = 60;

// From the click until the device's thread takes the update up.
constexpr char kStarting[] = "Starting the update…";

// The row's state in a few words, outside an update and its end.
std::string StateWords(const DeviceState& state) {
    switch (state.kind) {
        case StateKind::Unknown:
            return "Checking…";
        case StateKind::NotDetected:
            return "Not detected";
        case StateKind::Several:
            return "Several devices on this port";
        case StateKind::CannotConnect:
            return "Cannot connect";
        case StateKind::Connected:
            return state.updateOffered ? "Update available" : "Up to date";
        case StateKind::Bootloader:
            return "Waiting in its bootloader";
        case StateKind::UpdateInProgress:
            return "Being updated by another updater";
        case StateKind::RegistryUnreadable:
            return "Device list cannot be read";
    }
    // Reached only by a value outside the enumerators; without a default above, a compiler can
    // warn when a new kind is not handled.
    return {};
}

bool SocketBefore(const UsbSocket& a, const std::string& aPath, const UsbSocket& b,
                  const std::string& bPath) {
    // The path breaks ties, so sockets with equal numbers still have one fixed order.
    if (a.numbers != b.numbers) return a.numbers < b.numbers;
    return aPath < bPath;
}

}  // namespace

// Composing here gives View() its version label before the first event. The single device's model
// is held by reference and must outlive this object.
DeviceRowsModel::DeviceRowsModel(const WindowModel& single) : single_(single) {
    Compose();
}

bool DeviceRowsModel::Updating() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const Row& row) { return row.updating; });
}

BenchWork DeviceRowsModel::Counted(int devices) {
    // A second device seen during the single device's update or return changes nothing yet; a
    // later count of two or more opens the rows. In Leaving neither branch applies, so a new
    // device has to wait for SingleChecked and another count.
    if (mode_ == Mode::Single && devices >= 2 && !single_.Updating() && !single_.AwaitingReturn()) {
        mode_ = Mode::PerPort;
        Compose();
        return BenchWork::PerPort;
    }
    const bool anyBusy = std::any_of(rows_.begin(), rows_.end(), [](const Row& row) {
        return row.updating || row.awaitingReturn;
    });
    // A row awaiting its return also holds the rows open: with two devices, one restarting after
    // its update drops the count to 1, and leaving then would lose its end.
    if (mode_ == Mode::PerPort && devices <= 1 && !anyBusy) {
        // The rows stay until the single device's first check is in.
        mode_ = Mode::Leaving;
        Compose();
        return BenchWork::AsOne;
    }
    return BenchWork::Unchanged;
}

void DeviceRowsModel::SingleChecked() {
    if (mode_ != Mode::Leaving) return;
    mode_ = Mode::Single;
    rows_.clear();
    Compose();
}

// The pointer goes into rows_, so it holds only until a row is inserted or erased.
DeviceRowsModel::Row* DeviceRowsModel::Find(const std::string& usbPort) {
    // Facts of ports the rows have let go are late ones: nothing to show.
    if (mode_ != Mode::PerPort) return nullptr;
    const auto at = std::find_if(rows_.begin(), rows_.end(),
                                 [&](const Row& row) { return row.usbPort == usbPort; });
    return at == rows_.end() ? nullptr : &*at;
}

void DeviceRowsModel::Arrived(const std::string& usbPort) {
    if (mode_ != Mode::PerPort) return;
    // A port that already has a row starts afresh in place, which drops an old failure and its
    // unplugged mark. Keeping the socket keeps the order of the rows.
    if (Row* kept = Find(usbPort)) {
        *kept = Row{usbPort, kept->socket};
    } else {
        Row row{usbPort, UsbSocketOf(usbPort)};
        // Finds the first row that belongs after the new one; with none, the row goes to the end.
        const auto at = std::find_if(rows_.begin(), rows_.end(), [&](const Row& other) {
            return SocketBefore(row.socket, usbPort, other.socket, other.usbPort);
        });
        rows_.insert(at, std::move(row));
    }
    Compose();
}

void DeviceRowsModel::Left(const std::string& usbPort) {
    Row* row = Find(usbPort);
    if (row == nullptr) return;
    // Any other row goes at once, even in mid-update. Its later Phase, Progress and Ended then
    // find no row, while a Pending entry in run_ stays and holds the summary back until a check
    // settles it.
    if (row->end == RowEnd::Failed && !row->updating) {
        // Its failure stays in sight until the device is back.
        row->gone = true;
        row->state = DeviceState{};
    } else {
        rows_.erase(rows_.begin() + (row - rows_.data()));
    }
    Compose();
}

void DeviceRowsModel::Checked(const std::string& usbPort, const CheckResult& report) {
    Row* row = Find(usbPort);
    if (row == nullptr) return;
    row->state = report.state;
    // A device that restarted away from its row is back on a fresh one,
    // without the return the update awaited: the run counts it by how it
    // runs now.
    if (const auto ran = run_.find(usbPort);
        ran != run_.end() && ran->second == RunResult::Pending && !row->updating &&
        !row->awaitingReturn && report.state.kind == StateKind::Connected)
        ran->second = report.state.updateOffered ? RunResult::Failed : RunResult::Updated;
    if (report.returnEnd) {
        row->awaitingReturn = false;
        // RowViewOf prefers a phase line to an end, so the restart's line must go for the end to
        // show.
        row->phaseLine.clear();
        ShowEnd(*row, *report.returnEnd);
    }
    Compose();
}

void DeviceRowsModel::Phase(const std::string& usbPort, UpdatePhase phase) {
    Row* row = Find(usbPort);
    if (row == nullptr || !row->updating) return;
    // From this phase until Ended the row shows its progress bar and calls for the power warning.
    if (phase == UpdatePhase::WaitingForBootloader) {
        row->writing = true;
        row->progress = 0;
    }
    // Set anew at each phase, so the power warning comes back with the first phase after the
    // replug.
    row->replugAwaited = phase == UpdatePhase::WaitingForReplug;
    row->phaseLine = PhaseText(phase);
    Compose();
}

void DeviceRowsModel::Progress(const std::string& usbPort, const UpdateProgress& progress) {
    Row* row = Find(usbPort);
    if (row == nullptr || !row->updating) return;
    // The percentage reaches the view only while the row is writing; before that only the line
    // shows.
    row->progress = ProgressPercent(progress);
    row->phaseLine = ProgressLine(progress);
    Compose();
}

void DeviceRowsModel::Ended(const std::string& usbPort, const UpdateOutcome& outcome) {
    Row* row = Find(usbPort);
    if (row == nullptr || !row->updating) return;
    // Updating() no longer counts this row, so a close is accepted even while the device restarts.
    // Only awaitingReturn still keeps the row from being offered and the rows from leaving.
    row->updating = false;
    row->writing = false;
    row->replugAwaited = false;
    if (outcome.end == UpdateEnd::Complete) {
        // The device restarts; its port's check says how it comes back.
        row->awaitingReturn = true;
        row->phaseLine = PhaseText(UpdatePhase::Restarting);
    } else {
        row->phaseLine.clear();
        ShowEnd(*row, outcome);
    }
    Compose();
}

void DeviceRowsModel::ShowEnd(Row& row, const UpdateOutcome& outcome) {
    // Only a Pending entry is settled, so a result already counted stands. A row started by itself
    // has no entry, because UpdateClicked empties run_.
    if (const auto ran = run_.find(row.usbPort);
        ran != run_.end() && ran->second == RunResult::Pending)
        ran->second = outcome.end == UpdateEnd::Updated ? RunResult::Updated : RunResult::Failed;
    row.endMessage = UpdateEndWindowMessage(outcome, kRowRetry);
    if (outcome.end == UpdateEnd::Updated) {
        row.end = RowEnd::Updated;
        row.endText = "Updated to " + VersionText(outcome.returned);
    } else {
        row.end = RowEnd::Failed;
        row.endText = "Failed: " + RowOf(outcome.end).brief(outcome);
    }
}

bool DeviceRowsModel::Offered(const Row& row) const {
    // As the single device's button: offered by the version rule, and never
    // while the row's update runs, its device is awaited or a dialog waits.
    return mode_ == Mode::PerPort && !row.updating && !row.awaitingReturn && !row.gone &&
           row.state.updateOffered && dialogsOpen_ == 0 && !view_.dialog.has_value();
}

// Clearing the last end matters after the write: the row then shows its restart, and no old
// failure makes Left keep it as unplugged.
void DeviceRowsModel::StartRow(Row& row) {
    row.updating = true;
    row.end = RowEnd::None;
    row.endText.clear();
    row.endMessage.clear();
    row.phaseLine = kStarting;
    row.progress = 0;
}

std::vector<std::string> DeviceRowsModel::UpdateAllClicked() {
    std::vector<std::string> started;
    run_.clear();
    for (Row& row : rows_) {
        // Counted for the summary only. The Connected test matters because a device that cannot be
        // reached may also have no update offered, yet is not up to date.
        if (row.state.kind == StateKind::Connected && !row.state.updateOffered)
            run_[row.usbPort] = RunResult::UpToDate;
        // Rows already updating or awaiting their return are skipped here, so their ports are not
        // returned a second time.
        if (!Offered(row)) continue;
        StartRow(row);
        run_[row.usbPort] = RunResult::Pending;
        started.push_back(row.usbPort);
    }
    Compose();
    return started;
}

UpdateStart DeviceRowsModel::UpdateClicked(const std::string& usbPort) {
    Row* row = Find(usbPort);
    if (row == nullptr || !Offered(*row)) return UpdateStart::Ignored;
    // A run of its own: the last "Update all"'s summary goes.
    run_.clear();
    StartRow(*row);
    Compose();
    return UpdateStart::Start;
}

CloseAnswer DeviceRowsModel::CloseRequested() {
    if (!Updating()) return CloseAnswer::Close;
    // The request waits in the view until DialogOpened takes it; Compose leaves it in place and
    // meanwhile disables the update buttons.
    view_.dialog = DialogRequest{WindowTitle, CloseRefusedText, DialogIcon::Warning};
    Compose();
    return CloseAnswer::Refused;
}

void DeviceRowsModel::DialogOpened() {
    // The request turns into an open dialog before the view is composed again, so no update is
    // offered in between.
    view_.dialog.reset();
    ++dialogsOpen_;
    Compose();
}

void DeviceRowsModel::DialogClosed() {
    // Kept from going below 0, since Offered needs exactly 0 and an unmatched close would
    // otherwise block updates.
    if (dialogsOpen_ > 0) --dialogsOpen_;
    Compose();
}

DeviceRowView DeviceRowsModel::RowViewOf(const Row& row) const {
    DeviceRowView view;
    view.usbPort = row.usbPort;
    view.socket = row.socket.label;
    // A Linux port path is short and is the name the command-line tool's
    // --device takes; the tool takes the socket's label for the long
    // Windows location paths.
    if (!row.socket.numbers.empty() && row.usbPort.find('#') == std::string::npos)
        view.socket += " (" + row.usbPort + ")";
    if (row.state.kind == StateKind::Connected) {
        view.model = ModelName(row.state.hardwareType);
        view.version = VersionNumbers(row.state.version);
    } else if (row.state.kind == StateKind::Bootloader) {
        view.model = ModelName(-1);
    }
    view.end = row.end;
    // The running phase comes first, then the last end, then the checked state. A failed row
    // therefore keeps showing its failure after later checks, until it is started again or its
    // device arrives anew.
    if (!row.phaseLine.empty()) {
        view.state = row.phaseLine;
    } else if (row.end != RowEnd::None) {
        view.state = row.gone ? row.endText + " (unplugged)" : row.endText;
    } else {
        view.state = StateWords(row.state);
    }
    view.progressVisible = row.writing;
    // The row keeps its last percentage after the end; 0 here keeps that leftover out of the view.
    view.progress = row.writing ? row.progress : 0;
    if (!row.phaseLine.empty()) {
        // The story follows the update as the row does.
        view.detail = "Updating: " + row.phaseLine;
    } else if (row.end != RowEnd::None) {
        view.detail = row.endMessage;
    } else {
        view.detail = StatusSentence(row.state);
        if (!row.state.accessHint.empty())
            view.detail += "\n" + WrapText(row.state.accessHint, kHintColumns);
    }
    // For socket "Port 1.4", model "MERVIX-3G" and version "3.30" this gives "Port 1.4: MERVIX-3G
    // 3.30 Update available", and while writing it ends in a part such as ", 40%".
    view.accessibleName = view.socket + ": ";
    if (!view.model.empty()) view.accessibleName += view.model + " ";
    if (!view.version.empty()) view.accessibleName += view.version + " ";
    view.accessibleName += view.state;
    if (view.progressVisible) view.accessibleName += ", " + std::to_string(view.progress) + "%";
    view.updateEnabled = Offered(row);
    return view;
}

// Must run after every change to the state, since View() returns the stored result. It rebuilds
// all but the dialog request.
void DeviceRowsModel::Compose() {
    view_.shown = mode_ != Mode::Single;
    // No one device's version: the rows show each.
    view_.versionLabel = "This updater carries " + VersionText(single_.Carried());
    view_.rows.clear();
    int attached = 0;
    int updating = 0;
    bool writing = false;
    for (const Row& row : rows_) {
        view_.rows.push_back(RowViewOf(row));
        if (!row.gone) ++attached;
        if (row.updating) ++updating;
        // One writing row is enough for the warning, even while another waits for its replug.
        writing = writing || (row.writing && !row.replugAwaited);
    }
    view_.updateAllEnabled =
        std::any_of(view_.rows.begin(), view_.rows.end(),
                    [](const DeviceRowView& row) { return row.updateEnabled; });
    view_.warningVisible = writing;
    view_.warning = writing ? PowerWarning : "";
    view_.status.clear();
    if (view_.shown) {
        // Unplugged rows are not counted: three rows, one of them gone and one updating, give "2
        // MERVIX attached, 1 updating".
        view_.status = std::to_string(attached) + " MERVIX attached";
        if (updating > 0) view_.status += ", " + std::to_string(updating) + " updating";
        const std::string summary = RunSummary();
        if (!summary.empty()) view_.status += " - " + summary;
    }
}

std::string DeviceRowsModel::RunSummary() const {
    int updated = 0;
    int failed = 0;
    int upToDate = 0;
    for (const auto& [usbPort, result] : run_) {
        // A single unfinished device withholds the whole summary, so no partial counts are shown.
        if (result == RunResult::Pending) return {};
        updated += result == RunResult::Updated ? 1 : 0;
        failed += result == RunResult::Failed ? 1 : 0;
        upToDate += result == RunResult::UpToDate ? 1 : 0;
    }
    // A run that updated nothing and failed nothing says nothing, even if devices were up to date.
    if (updated + failed == 0) return {};
    std::string summary;
    for (const auto& [count, words] : {std::pair{updated, " updated"}, std::pair{failed, " failed"},
                                       std::pair{upToDate, " already up to date"}}) {
        // Zero counts are left out: 2 updated, 0 failed and 1 up to date give "2 updated, 1
        // already up to date".
        if (count == 0) continue;
        summary += (summary.empty() ? "" : ", ") + std::to_string(count) + words;
    }
    return summary;
}
