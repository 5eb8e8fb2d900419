// Every text a window can show, gathered by driving both window models
// through each device state and each end of an update (the end taken at the
// update's end and from the device's return): none sends the window's user
// to the command-line tool, and none shows an end's internal name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DeviceState.h"
#include "core/UpdateEnd.h"
#include "window-model/DeviceRowsModel.h"
#include "window-model/WindowMenu.h"
#include "window-model/WindowModel.h"

namespace {

const std::string kUsbPort = "1-1.2";

DeviceState State(StateKind kind) {
    DeviceState state;
    state.kind = kind;
    state.port = "/dev/ttyACM0";
    state.hardwareType = 1;
    state.version = {3, 30};
    state.updateOffered = kind == StateKind::Connected || kind == StateKind::Bootloader;
    if (kind == StateKind::CannotConnect) state.accessHint = "No permission to open /dev/ttyACM0";
    return state;
}

CheckResult Check(const DeviceState& state) {
    CheckResult report;
    report.state = state;
    return report;
}

std::vector<DeviceState> EveryState() {
    std::vector<DeviceState> states;
    for (const StateRow& row : StateTable()) states.push_back(State(row.kind));
    return states;
}

// Each end with each way a failure can leave the device, and facts in every
// field its messages name.
std::vector<UpdateOutcome> EveryOutcome() {
    std::vector<UpdateOutcome> outcomes;
    for (const UpdateEndRow& row : UpdateEndTable()) {
        for (DeviceLeft left : {DeviceLeft::Untouched, DeviceLeft::InBootloader,
                                DeviceLeft::EraseUncertain, DeviceLeft::Disconnected}) {
            UpdateOutcome outcome;
            outcome.end = row.end;
            outcome.left = left;
            outcome.port = "/dev/ttyACM1";
            outcome.block = 5;
            outcome.blocks = 18;
            outcome.written = {3, 33};
            outcome.returned = {3, 30};
            outcome.detail = "MERVIX not detected";
            outcomes.push_back(outcome);
        }
    }
    return outcomes;
}

void Collect(std::vector<std::string>& texts, const WindowView& view) {
    for (const std::string* text :
         {&view.status, &view.hint, &view.versionLabel, &view.phaseLine, &view.successLine,
          &view.shareLine, &view.warning, &view.notice})
        texts.push_back(*text);
    if (view.dialog) {
        texts.push_back(view.dialog->caption);
        texts.push_back(view.dialog->text);
    }
}

void Collect(std::vector<std::string>& texts, const DeviceRowsView& view) {
    texts.push_back(view.status);
    texts.push_back(view.versionLabel);
    texts.push_back(view.warning);
    for (const DeviceRowView& row : view.rows) {
        for (const std::string* text :
             {&row.socket, &row.model, &row.version, &row.state, &row.detail, &row.accessibleName})
            texts.push_back(*text);
    }
    if (view.dialog) {
        texts.push_back(view.dialog->caption);
        texts.push_back(view.dialog->text);
    }
}

// The single device's window from each state, and from each end both at
// the update's end and at the device's return.
std::vector<std::string> SingleWindowTexts() {
    std::vector<std::string> texts{AboutCaption, AboutText(CarriedFirmwareVersion)};
    for (const MenuEntry& entry : WindowMenuEntries()) texts.emplace_back(entry.label);
    // The question before the same or an older version is written.
    WindowModel asked;
    DeviceState newer = State(StateKind::Connected);
    newer.version = {9, 0};
    asked.Checked(Check(newer));
    asked.UpdateClicked();
    Collect(texts, asked.View());
    for (const DeviceState& state : EveryState()) {
        WindowModel model;
        model.Checked(Check(state));
        Collect(texts, model.View());
    }
    for (const UpdateOutcome& outcome : EveryOutcome()) {
        WindowModel ended;
        ended.Checked(Check(State(StateKind::Connected)));
        ended.UpdateClicked();
        ended.Ended(outcome);
        Collect(texts, ended.View());

        WindowModel returned;
        returned.Checked(Check(State(StateKind::Connected)));
        returned.UpdateClicked();
        UpdateOutcome complete = outcome;
        complete.end = UpdateEnd::Complete;
        returned.Ended(complete);
        CheckResult back = Check(State(StateKind::NotDetected));
        back.returnEnd = outcome;
        returned.Checked(back);
        Collect(texts, returned.View());
    }
    return texts;
}

std::vector<std::string> RowsTexts() {
    std::vector<std::string> texts;
    for (const DeviceState& state : EveryState()) {
        WindowModel single;
        DeviceRowsModel rows(single);
        rows.Counted(2);
        rows.Arrived(kUsbPort);
        rows.Checked(kUsbPort, Check(state));
        Collect(texts, rows.View());
    }
    for (const UpdateOutcome& outcome : EveryOutcome()) {
        WindowModel single;
        DeviceRowsModel rows(single);
        rows.Counted(2);
        rows.Arrived(kUsbPort);
        rows.Checked(kUsbPort, Check(State(StateKind::Connected)));
        rows.UpdateClicked(kUsbPort);
        rows.Ended(kUsbPort, outcome);
        Collect(texts, rows.View());
        rows.Left(kUsbPort);
        Collect(texts, rows.View());
    }
    return texts;
}

// The ends' names that are no plain English word (those with a hyphen):
// "updated" or "complete" may stand in any sentence.
std::vector<std::string> InternalNames() {
    std::vector<std::string> names;
    for (const UpdateEndRow& row : UpdateEndTable())
        if (row.name.find('-') != std::string_view::npos) names.emplace_back(row.name);
    for (const StateRow& row : StateTable())
        if (row.name.find('-') != std::string_view::npos) names.emplace_back(row.name);
    return names;
}

void ExpectNoToolOrInternalName(const std::vector<std::string>& texts) {
    ASSERT_FALSE(texts.empty());
    const std::vector<std::string> names = InternalNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find("mervix-update"), std::string::npos) << text;
        for (const std::string& name : names)
            EXPECT_EQ(text.find(name), std::string::npos) << "\"" << name << "\" in: " << text;
    }
}

TEST(WindowTexts, TheSingleDevicesWindowNamesNoCommandAndNoInternalName) {
    ExpectNoToolOrInternalName(SingleWindowTexts());
}

TEST(WindowTexts, TheRowsNameNoCommandAndNoInternalName) {
    ExpectNoToolOrInternalName(RowsTexts());
}

// The tool keeps its commands: the ends that send its user to one have a
// window sentence of their own.
TEST(WindowTexts, TheToolsMessagesKeepTheirCommands) {
    UpdateOutcome notReturned;
    notReturned.end = UpdateEnd::NotReturned;
    notReturned.detail = "MERVIX not detected";
    EXPECT_NE(UpdateEndMessage(notReturned, "run it again").find("\"mervix-update status\""),
              std::string::npos);
    EXPECT_EQ(UpdateEndWindowMessage(notReturned, "press it again").find("mervix-update"),
              std::string::npos);
}

}  // namespace
