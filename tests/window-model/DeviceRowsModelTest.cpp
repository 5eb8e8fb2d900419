// The rows of several devices as tables: what each state, phase, progress
// step, end and departure makes of one row; when the rows come and go; which
// rows "Update all" starts; the labels of the USB sockets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "window-model/DeviceRowsModel.h"

namespace {

// The port of every case in the row table. Its rows are labelled "Port 1.2 (1-1.2)": the socket's
// label, then the path itself.
const std::string kPort = "1-1.2";

// A state holding only what follows from its kind. A device waiting in its bootloader is offered
// an update whatever its version; the other kinds start without an offer.
DeviceState State(StateKind kind) {
    DeviceState state;
    state.kind = kind;
    state.port = "/dev/ttyACM1";
    state.updateOffered = kind == StateKind::Bootloader;
    return state;
}

// The offer is passed in and not derived from the version, so these tests cover what the model
// does with an offer, not the rule that makes one. Hardware type 1 is what the expected rows show
// as MERVIX-3G.
DeviceState Connected(FirmwareVersion version, bool offered) {
    DeviceState state = State(StateKind::Connected);
    state.hardwareType = 1;
    state.version = version;
    state.updateOffered = offered;
    return state;
}

// These two are copied into the row table while static objects are being initialised. That runs
// from top to bottom within a file, so they have to stay above the table.
const DeviceState kOlder = Connected({3, 30}, true);
const DeviceState kCurrent = Connected({3, 33}, false);

// An ordinary check: returnEnd stays unset, which sets it apart from the check that reports an
// awaited return.
CheckResult Check(const DeviceState& state) {
    CheckResult report;
    report.state = state;
    return report;
}

// The fixed values fit every end used here: 18 blocks as in Block(), and 3.33 as both the version
// written and the one that came back. left matters for failures, where it says what state the
// device was left in.
UpdateOutcome Outcome(UpdateEnd end, DeviceLeft left = DeviceLeft::Untouched) {
    UpdateOutcome outcome;
    outcome.end = end;
    outcome.left = left;
    outcome.port = "/dev/ttyACM1";
    outcome.blocks = 18;
    outcome.written = {3, 33};
    outcome.returned = {3, 33};
    return outcome;
}

// The check that ends the wait after a complete update. It brings the device's new state and the
// end in one report, so the model has to take in both at once.
CheckResult ReturnCheck(const DeviceState& state, UpdateEnd end) {
    CheckResult report = Check(state);
    report.returnEnd = Outcome(end);
    return report;
}

// Blocks of 1024 bytes keep the percentage easy to follow: block 9 is 9216 of 18432 bytes, which
// is 50 %.
UpdateProgress Block(std::uint32_t block) {
    return UpdateProgress{block * 1024u, 18u * 1024u, block, 18};
}

using Step = std::function<void(DeviceRowsModel&)>;

// This builder and the ones below return an action instead of performing it, because the table is
// filled before any model exists. They capture their arguments by value, since the temporaries
// passed in are gone by the time a step runs.
Step Checked(const DeviceState& state) {
    return [state](DeviceRowsModel& m) { m.Checked(kPort, Check(state)); };
}
Step Click() {
    return [](DeviceRowsModel& m) { m.UpdateClicked(kPort); };
}
Step Phase(UpdatePhase phase) {
    return [phase](DeviceRowsModel& m) { m.Phase(kPort, phase); };
}
Step Progress(std::uint32_t block) {
    return [block](DeviceRowsModel& m) { m.Progress(kPort, Block(block)); };
}
Step Ended(UpdateOutcome outcome) {
    return [outcome](DeviceRowsModel& m) { m.Ended(kPort, outcome); };
}
Step Returned(const DeviceState& state, UpdateEnd end) {
    return [state, end](DeviceRowsModel& m) { m.Checked(kPort, ReturnCheck(state, end)); };
}
Step Left() {
    return [](DeviceRowsModel& m) { m.Left(kPort); };
}
Step Arrived() {
    return [](DeviceRowsModel& m) { m.Arrived(kPort); };
}

// Steps up to a row in the middle of writing.
std::vector<Step> Writing() {
    // No erasing or writing phase is sent, so the progress step alone has to bring the row to
    // "Writing block 9 of 18…".
    return {Checked(kOlder), Click(), Phase(UpdatePhase::RestartingIntoBootloader),
            Phase(UpdatePhase::WaitingForBootloader), Progress(9)};
}

// Takes the first list by value, so appending changes only this copy.
std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// A case names just the row fields that differ from a default DeviceRowView. The test compares the
// whole row, so a field that was left out must really have its default value.
struct RowCase {
    const char* name;
    std::vector<Step> steps;  // after the port's arrival
    DeviceRowView row;        // usbPort and socket are the case's own
    bool warning = false;
};

// Expected word for word both while the failed device is attached and after it has been unplugged.
const std::string kEraseMessage =
    UpdateEndMessage(Outcome(UpdateEnd::EraseNotAcknowledged, DeviceLeft::InBootloader),
                     "select the device and press \"Update selected\" again");

// Each case replays one port's events and gives the row that must result. After a complete write
// the row still shows 3.30 until the device is back and has been checked. A replug request keeps
// the 50 % but drops the power warning. A failure outlasts an ordinary check, and a device left in
// its bootloader can be tried again. Unplugging it keeps the row, marked "(unplugged)" and without
// an update; when it returns, the row starts afresh and the failure is gone.
const RowCase kRowCases[] = {
    {"ArrivedNotYetChecked",
     {},
     {.state = "Checking…", .detail = "", .accessibleName = "Port 1.2 (1-1.2): Checking…"}},
    {"Older",
     {Checked(kOlder)},
     {.model = "MERVIX-3G",
      .version = "3.30",
      .state = "Update available",
      .detail = "MERVIX-3G v3.30 on /dev/ttyACM1 - connected",
      .accessibleName = "Port 1.2 (1-1.2): MERVIX-3G 3.30 Update available",
      .updateEnabled = true}},
    {"UpToDate",
     {Checked(kCurrent)},
     {.model = "MERVIX-3G",
      .version = "3.33",
      .state = "Up to date",
      .detail = "MERVIX-3G v3.33 on /dev/ttyACM1 - connected",
      .accessibleName = "Port 1.2 (1-1.2): MERVIX-3G 3.33 Up to date"}},
    {"WaitingInItsBootloader",
     {Checked(State(StateKind::Bootloader))},
     {.model = "MERVIX",
      .state = "Waiting in its bootloader",
      .detail = StatusSentence(State(StateKind::Bootloader)),
      .accessibleName = "Port 1.2 (1-1.2): MERVIX Waiting in its bootloader",
      .updateEnabled = true}},
    {"CannotConnectWithItsHint",
     {[](DeviceRowsModel& m) {
         // Written out because State() takes no hint. The hint is expected on a line of its own,
         // below the status sentence.
         DeviceState state = State(StateKind::CannotConnect);
         state.accessHint = "Add yourself to the group dialout.";
         m.Checked(kPort, Check(state));
     }},
     {.state = "Cannot connect",
      .detail =
          StatusSentence(State(StateKind::CannotConnect)) + "\nAdd yourself to the group dialout.",
      .accessibleName = "Port 1.2 (1-1.2): Cannot connect"}},
    {"Clicked",
     {Checked(kOlder), Click()},
     {.model = "MERVIX-3G",
      .version = "3.30",
      .state = "Starting the update…",
      .detail = "Updating: Starting the update…",
      .accessibleName = "Port 1.2 (1-1.2): MERVIX-3G 3.30 Starting the update…"}},
    {"RestartRequested",
     {Checked(kOlder), Click(), Phase(UpdatePhase::RestartingIntoBootloader)},
     {.model = "MERVIX-3G",
      .version = "3.30",
      .state = "Asking the device to restart into its bootloader…",
      .detail = "Updating: Asking the device to restart into its bootloader…",
      .accessibleName =
          "Port 1.2 (1-1.2): MERVIX-3G 3.30 Asking the device to restart into its bootloader…"}},
    {"WritingBlock9",
     Writing(),
     {.model = "MERVIX-3G",
      .version = "3.30",
      .state = "Writing block 9 of 18…",
      .progressVisible = true,
      .progress = 50,
      .detail = "Updating: Writing block 9 of 18…",
      .accessibleName = "Port 1.2 (1-1.2): MERVIX-3G 3.30 Writing block 9 of 18…, 50%"},
     true},
    {"AskedToReplugWithoutThePowerWarning",
     Then(Writing(), {Phase(UpdatePhase::WaitingForReplug)}),
     {.model = "MERVIX-3G",
      .version = "3.30",
      .state = "Unplug the device and plug it back in…",
      .progressVisible = true,
      .progress = 50,
      .detail = "Updating: Unplug the device and plug it back in…",
      .accessibleName =
          "Port 1.2 (1-1.2): MERVIX-3G 3.30 Unplug the device and plug it back in…, 50%"}},
    {"CompleteAwaitingReturn",
     Then(Writing(), {Ended(Outcome(UpdateEnd::Complete))}),
     {.model = "MERVIX-3G",
      .version = "3.30",
      .state = "Restarting the device…",
      .detail = "Updating: Restarting the device…",
      .accessibleName = "Port 1.2 (1-1.2): MERVIX-3G 3.30 Restarting the device…"}},
    {"BackUpdated",
     Then(Writing(), {Ended(Outcome(UpdateEnd::Complete)), Returned(kCurrent, UpdateEnd::Updated)}),
     {.model = "MERVIX-3G",
      .version = "3.33",
      .state = "Updated to v3.33",
      .end = RowEnd::Updated,
      .detail = "Updated to v3.33, confirmed by the device.",
      .accessibleName = "Port 1.2 (1-1.2): MERVIX-3G 3.33 Updated to v3.33"}},
    {"NotBack",
     Then(Writing(), {Ended(Outcome(UpdateEnd::Complete)),
                      Returned(State(StateKind::NotDetected), UpdateEnd::NotReturned)}),
     {.state = "Failed: the device did not come back after its restart",
      .end = RowEnd::Failed,
      .detail = UpdateEndWindowMessage(Outcome(UpdateEnd::NotReturned), ""),
      .accessibleName =
          "Port 1.2 (1-1.2): Failed: the device did not come back after its restart"}},
    {"EraseRefusedLeftInItsBootloader",
     Then(Writing(), {Ended(Outcome(UpdateEnd::EraseNotAcknowledged, DeviceLeft::InBootloader)),
                      Checked(State(StateKind::Bootloader))}),
     {.model = "MERVIX",
      .state = "Failed: the device did not confirm the erase",
      .end = RowEnd::Failed,
      .detail = kEraseMessage,
      .accessibleName = "Port 1.2 (1-1.2): MERVIX Failed: the device did not confirm the erase",
      .updateEnabled = true}},
    {"FailedThenUnplugged",
     Then(Writing(),
          {Ended(Outcome(UpdateEnd::EraseNotAcknowledged, DeviceLeft::InBootloader)), Left()}),
     {.state = "Failed: the device did not confirm the erase (unplugged)",
      .end = RowEnd::Failed,
      .detail = kEraseMessage,
      .accessibleName =
          "Port 1.2 (1-1.2): Failed: the device did not confirm the erase (unplugged)"}},
    {"FailedUnpluggedAndBack",
     Then(Writing(), {Ended(Outcome(UpdateEnd::EraseNotAcknowledged, DeviceLeft::InBootloader)),
                      Left(), Arrived(), Checked(State(StateKind::Bootloader))}),
     {.model = "MERVIX",
      .state = "Waiting in its bootloader",
      .detail = StatusSentence(State(StateKind::Bootloader)),
      .accessibleName = "Port 1.2 (1-1.2): MERVIX Waiting in its bootloader",
      .updateEnabled = true}},
};

class RowTable : public testing::TestWithParam<RowCase> {};

TEST_P(RowTable, GivesTheWholeRow) {
    const RowCase& c = GetParam();
    WindowModel single;
    DeviceRowsModel model(single);
    // Rows exist only once more than one device has been counted. Just one port arrives
    // afterwards, so the view still holds a single row to compare.
    ASSERT_EQ(model.Counted(2), BenchWork::PerPort);
    model.Arrived(kPort);
    for (const Step& step : c.steps) step(model);
    DeviceRowView expected = c.row;
    expected.usbPort = kPort;
    expected.socket = "Port 1.2 (1-1.2)";
    ASSERT_EQ(model.View().rows.size(), 1u);
    EXPECT_EQ(model.View().rows[0], expected);
    EXPECT_EQ(model.View().warningVisible, c.warning);
    // The text itself has to be empty when no warning is due, not merely hidden.
    EXPECT_EQ(model.View().warning, c.warning ? "UPDATING FIRMWARE - DO NOT POWER DOWN" : "");
    // With one row in the view, "Update all" is possible exactly when that row can be updated.
    EXPECT_EQ(model.View().updateAllEnabled, expected.updateEnabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowTable, testing::ValuesIn(kRowCases),
                         [](const testing::TestParamInfo<RowCase>& info) {
                             // GoogleTest wants these names unique and made of letters, digits and
                             // underscores, which is why the case names have no spaces.
                             return std::string(info.param.name);
                         });

// An idle device leaves nothing to tell, so its row goes at once, unlike that of a failed device
// in the table above. A check result that arrives after the departure must not bring the row back.
TEST(DeviceRows, AnIdleDeviceThatLeavesTakesItsRowAlong) {
    WindowModel single;
    DeviceRowsModel model(single);
    model.Counted(3);
    for (const char* port : {"1-1.1", "1-1.2"}) model.Arrived(port);
    model.Checked("1-1.1", Check(kOlder));
    model.Left("1-1.1");
    ASSERT_EQ(model.View().rows.size(), 1u);
    EXPECT_EQ(model.View().rows[0].usbPort, "1-1.2");
    // Facts of a port that has left are late ones.
    model.Checked("1-1.1", Check(kOlder));
    EXPECT_EQ(model.View().rows.size(), 1u);
}

// Brings four states together: an older version and a waiting bootloader carry an offer, a current
// version and an update already in progress do not.
TEST(DeviceRows, UpdateAllStartsEveryRowTheVersionRuleOffers) {
    WindowModel single;
    DeviceRowsModel model(single);
    model.Counted(4);
    // The ports arrive out of order, so the order checked below can only come from the model.
    for (const char* port : {"1-1.10", "1-1.2", "1-1.3", "1-1.4"}) model.Arrived(port);
    model.Checked("1-1.10", Check(kOlder));
    model.Checked("1-1.2", Check(kCurrent));
    model.Checked("1-1.3", Check(State(StateKind::Bootloader)));
    model.Checked("1-1.4", Check(State(StateKind::UpdateInProgress)));
    std::vector<std::string> order;
    for (const DeviceRowView& row : model.View().rows) order.push_back(row.usbPort);
    // Sorted by number and not as text: compared as strings, "1-1.10" would come before "1-1.2".
    EXPECT_EQ(order, (std::vector<std::string>{"1-1.2", "1-1.3", "1-1.4", "1-1.10"}));
    EXPECT_EQ(model.View().status, "4 MERVIX attached");
    EXPECT_EQ(model.View().versionLabel,
              "This updater carries " + VersionText(CarriedFirmwareVersion));

    // The ports come back in row order. The click itself marks them as updating, before any phase
    // is reported, so a second click finds nothing left to start.
    EXPECT_EQ(model.UpdateAllClicked(), (std::vector<std::string>{"1-1.3", "1-1.10"}));
    EXPECT_EQ(model.View().status, "4 MERVIX attached, 2 updating");
    EXPECT_FALSE(model.View().updateAllEnabled);
    EXPECT_TRUE(model.UpdateAllClicked().empty());
    // Ignored because this row is already updating; the one after it is ignored because its state
    // carries no offer.
    EXPECT_EQ(model.UpdateClicked("1-1.3"), UpdateStart::Ignored);
    EXPECT_EQ(model.UpdateClicked("1-1.2"), UpdateStart::Ignored);

    // Close is refused while any row's update runs, with the dialog that says why.
    EXPECT_EQ(model.CloseRequested(), CloseAnswer::Refused);
    ASSERT_TRUE(model.View().dialog);
    EXPECT_EQ(model.View().dialog->icon, DialogIcon::Warning);
    // Reported as the window would do it, before the next request to close. At the end of the test
    // no dialog may be left in the view.
    model.DialogOpened();
    model.DialogClosed();
    model.Ended("1-1.3", Outcome(UpdateEnd::EraseNotAcknowledged, DeviceLeft::InBootloader));
    // One of the two updates has failed, but 1-1.10 is still running, and a single running row is
    // enough to refuse.
    EXPECT_EQ(model.CloseRequested(), CloseAnswer::Refused);
    model.DialogOpened();
    model.DialogClosed();
    model.Ended("1-1.10", Outcome(UpdateEnd::Complete));
    // Awaiting the device's return, the window may close as the single one may.
    EXPECT_EQ(model.CloseRequested(), CloseAnswer::Close);
    EXPECT_FALSE(model.View().dialog);
}

// Steps get both models, because a change of mode depends on what the single-device model is doing
// as well as on the count. works has one entry per step; shown is what the view says after the
// last one.
struct ModeCase {
    const char* name;
    std::vector<std::function<BenchWork(WindowModel&, DeviceRowsModel&)>> steps;
    std::vector<BenchWork> works;  // what each step asked of the bench
    bool shown;
};

BenchWork Count(DeviceRowsModel& m, int devices) {
    return m.Counted(devices);
}

// Going over to rows is answered with PerPort, going back with AsOne, and a count that alters
// nothing with Unchanged, so 2 and then 3 devices give PerPort once. The way back has two stages:
// AsOne comes as soon as fewer than two devices are counted, but the rows stay until SingleChecked
// is called. If the count rises again before that, the answer is Unchanged and the rows simply
// remain.
const ModeCase kModeCases[] = {
    {"OneDeviceStaysSingle",
     {[](WindowModel&, DeviceRowsModel& m) { return Count(m, 1); }},
     {BenchWork::Unchanged},
     false},
    {"TwoDevicesGiveRows",
     {[](WindowModel&, DeviceRowsModel& m) { return Count(m, 2); },
      [](WindowModel&, DeviceRowsModel& m) { return Count(m, 3); }},
     {BenchWork::PerPort, BenchWork::Unchanged},
     true},
    {"NotWhileTheSingleDeviceUpdates",
     {[](WindowModel& s, DeviceRowsModel& m) {
          // The single-device model has to be updating before the second device is counted. The
          // click needs the offer that this check brings.
          s.Checked(Check(kOlder));
          s.UpdateClicked();
          return Count(m, 2);
      },
      [](WindowModel& s, DeviceRowsModel& m) {
          // The write is complete but the device's return is still awaited, so the mode may not
          // change yet.
          s.Ended(Outcome(UpdateEnd::Complete));
          return Count(m, 2);
      },
      [](WindowModel& s, DeviceRowsModel& m) {
          // With the return reported, the same count of 2 now brings the rows.
          s.Checked(ReturnCheck(kCurrent, UpdateEnd::Updated));
          return Count(m, 2);
      }},
     {BenchWork::Unchanged, BenchWork::Unchanged, BenchWork::PerPort},
     true},
    {"BackToOneAfterTheSingleDeviceChecks",
     {[](WindowModel&, DeviceRowsModel& m) { return Count(m, 2); },
      [](WindowModel&, DeviceRowsModel& m) { return Count(m, 1); },
      [](WindowModel&, DeviceRowsModel& m) {
          // This is the point where the rows give way. Counting 1 again afterwards must ask for
          // nothing more.
          m.SingleChecked();
          return Count(m, 1);
      }},
     {BenchWork::PerPort, BenchWork::AsOne, BenchWork::Unchanged},
     false},
    {"RowsStayUntilTheSingleDeviceChecks",
     {[](WindowModel&, DeviceRowsModel& m) { return Count(m, 2); },
      [](WindowModel&, DeviceRowsModel& m) { return Count(m, 0); },
      [](WindowModel&, DeviceRowsModel& m) { return Count(m, 2); }},
     {BenchWork::PerPort, BenchWork::AsOne, BenchWork::Unchanged},
     true},
    {"RowsStayWhileARowUpdates",
     {[](WindowModel&, DeviceRowsModel& m) { return Count(m, 2); },
      [](WindowModel&, DeviceRowsModel& m) {
          // Puts a row into a running update before the count falls to 1.
          m.Arrived(kPort);
          m.Checked(kPort, Check(kOlder));
          m.UpdateClicked(kPort);
          return Count(m, 1);
      },
      [](WindowModel&, DeviceRowsModel& m) {
          // A row that awaits its device holds the mode just as a running update does. Closing the
          // window is less strict: it is allowed at this stage.
          m.Ended(kPort, Outcome(UpdateEnd::Complete));
          return Count(m, 1);
      },
      [](WindowModel&, DeviceRowsModel& m) {
          // The return releases the hold, so the count of 1 is answered with AsOne. shown is still
          // true at the end because SingleChecked was not called.
          m.Checked(kPort, ReturnCheck(kCurrent, UpdateEnd::Updated));
          return Count(m, 1);
      }},
     {BenchWork::PerPort, BenchWork::Unchanged, BenchWork::Unchanged, BenchWork::AsOne},
     true},
};

class ModeTable : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeTable, RowsComeAndGoWithTheCount) {
    const ModeCase& c = GetParam();
    // Declared before the model that is built on it, so that it is destroyed after it.
    WindowModel single;
    DeviceRowsModel model(single);
    std::vector<BenchWork> works;
    // The steps share one pair of models, so each answer depends on the steps before it.
    for (const auto& step : c.steps) works.push_back(step(single, model));
    // Comparing vectors covers their length too, so a step without an expected answer fails the
    // case.
    EXPECT_EQ(works, c.works);
    EXPECT_EQ(model.View().shown, c.shown);
    // Once the rows are hidden they must be gone as well, and the status with them, so that
    // nothing stale is left behind.
    if (!c.shown) {
        EXPECT_TRUE(model.View().rows.empty());
        EXPECT_EQ(model.View().status, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeTable, testing::ValuesIn(kModeCases),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

// After "Update all" the status says what became of its devices, once the
// last of them has ended, and keeps saying it until the next run.
TEST(DeviceRows, UpdateAllEndsWithASummaryThatStaysUntilTheNextRun) {
    WindowModel single;
    DeviceRowsModel model(single);
    model.Counted(5);
    const std::vector<std::string> ports = {"1-1.1", "1-1.2", "1-1.3", "1-1.4", "1-1.5"};
    for (const std::string& port : ports) model.Arrived(port);
    // Four devices get an offer and the fifth is current, so "Update all" starts four, and the
    // fifth counts only in the summary.
    for (const char* port : {"1-1.1", "1-1.2", "1-1.3", "1-1.4"})
        model.Checked(port, Check(kOlder));
    model.Checked("1-1.5", Check(kCurrent));
    ASSERT_EQ(model.UpdateAllClicked().size(), 4u);

    // A failure settles this device at once, while the three that complete below stay open until
    // their return is reported.
    model.Ended("1-1.4", Outcome(UpdateEnd::BlockNotAcknowledged, DeviceLeft::InBootloader));
    for (const char* port : {"1-1.1", "1-1.2", "1-1.3"})
        model.Ended(port, Outcome(UpdateEnd::Complete));
    model.Checked("1-1.1", ReturnCheck(kCurrent, UpdateEnd::Updated));
    model.Checked("1-1.2", ReturnCheck(kCurrent, UpdateEnd::Updated));
    EXPECT_EQ(model.View().status, "5 MERVIX attached") << "one device is still awaited";

    model.Checked("1-1.3", ReturnCheck(kCurrent, UpdateEnd::Updated));
    // The parts add up to the five attached devices: 1-1.1 to 1-1.3 updated, 1-1.4 failed, and
    // 1-1.5 never started.
    const std::string summary = "5 MERVIX attached - 3 updated, 1 failed, 1 already up to date";
    EXPECT_EQ(model.View().status, summary);
    // Later checks must not rewrite the summary. 1-1.4 reports the current version here and still
    // counts as the failure it was in that run.
    for (const std::string& port : ports) model.Checked(port, Check(kCurrent));
    EXPECT_EQ(model.View().status, summary);

    // An older version brings the offer back, without which the click would be ignored. Updating a
    // single row is already a new run and replaces the summary.
    model.Checked("1-1.4", Check(kOlder));
    EXPECT_EQ(model.UpdateClicked("1-1.4"), UpdateStart::Start);
    EXPECT_EQ(model.View().status, "5 MERVIX attached, 1 updating");
}

// A device that restarts away from its row comes back on a fresh one,
// without the awaited return: the summary counts it as it runs then.
TEST(DeviceRows, TheSummaryCountsADeviceBackOnAFreshRow) {
    WindowModel single;
    DeviceRowsModel model(single);
    model.Counted(2);
    for (const char* port : {"1-1.1", "1-1.2"}) {
        model.Arrived(port);
        model.Checked(port, Check(kOlder));
    }
    ASSERT_EQ(model.UpdateAllClicked().size(), 2u);
    for (const char* port : {"1-1.1", "1-1.2"}) model.Ended(port, Outcome(UpdateEnd::Complete));
    model.Checked("1-1.1", ReturnCheck(kCurrent, UpdateEnd::Updated));
    // The row goes and the awaited return with it. The fresh row has not been checked yet, so the
    // summary has to wait.
    model.Left("1-1.2");
    model.Arrived("1-1.2");
    EXPECT_EQ(model.View().status, "2 MERVIX attached");
    // An ordinary check without a reported end. It shows 3.33, the version that was written, so
    // the device counts as updated and the summary is complete.
    model.Checked("1-1.2", Check(kCurrent));
    EXPECT_EQ(model.View().status, "2 MERVIX attached - 2 updated");
}

// Covers Linux names, made of a bus, a dash and a chain of ports, and Windows location paths,
// where only the USB(n) parts count: the PCI and root numbers are dropped, leaving 1 and 4. A path
// that fits neither form becomes its own label and has no numbers.
TEST(UsbSocket, NamesThePortsFromTheComputerOn) {
    const struct {
        const char* path;
        const char* label;
        // In a Linux name the bus comes first, so "3-2" gives 3 and 2.
        std::vector<long> numbers;
    } cases[] = {
        {"1-1.4", "Port 1.4", {1, 1, 4}},
        {"1-1.10", "Port 1.10", {1, 1, 10}},
        {"3-2", "Port 2 on bus 3", {3, 2}},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)", "Port 1.4", {1, 4}},
        {"usb-elsewhere", "usb-elsewhere", {}},
        {"1-x", "1-x", {}},
        {"1-1.\x1b[2J", "1-1.\\x1b[2J", {}},
    };
    for (const auto& c : cases) {
        const UsbSocket socket = UsbSocketOf(c.path);
        // The escape character in the last path has to come out as readable text, since the raw
        // byte could steer a terminal that prints the label.
        EXPECT_EQ(socket.label, c.label) << c.path;
        EXPECT_EQ(socket.numbers, c.numbers) << c.path;
    }
}

}  // namespace
