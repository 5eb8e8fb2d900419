// The fields of every JSON event the tool writes: each event's whole set of
// keys, all snake_case, and versions as bare numbers ("3.30").
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "JsonObject.h"
#include "ToolProcess.h"
#include "cli/Report.h"
#include "cli/SharedOutput.h"
#include "core/UpdateEnd.h"

namespace {

using Keys = std::set<std::string>;

// A set drops the order of the fields, so comparing it with an expected set fails on a missing key
// and on an extra one, but not on a changed order.
Keys KeysOf(const JsonObject& object) {
    Keys keys;
    for (const auto& [key, value] : object) keys.insert(key);
    return keys;
}

// The JSON lines that the calls on a report write, parsed. With a device
// name, the report is that device's among several.
template <typename Write>
std::vector<JsonObject> JsonObjectsOf(Write write, const std::string& device = "") {
    // open_memstream allocates this buffer and sets both variables when the stream is flushed or
    // closed. They must not be read before that, and the buffer is freed here by hand.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    // The report needs a second stream, but what it writes there is not looked at.
    std::FILE* err = std::tmpfile();
    {
        // The inner block ends the life of the reports and of the shared output before their
        // streams are closed below.
        Report report(true, out, err, false);
        if (device.empty()) {
            write(report);
        } else {
            // Declared before the device's report so that it is destroyed after it; the report is
            // made with a reference to it.
            SharedOutput shared(out, err, false, {device});
            Report forDevice = report.ForDevice(device, shared);
            write(forDevice);
        }
    }
    // Closing the stream completes buffer and size, so this has to come before the text is built.
    std::fclose(out);
    std::fclose(err);
    // Copies by length, so the text no longer depends on the buffer when that is freed in the next
    // line.
    const std::string text(buffer, size);
    std::free(buffer);
    std::vector<JsonObject> objects;
    for (const std::string& line : Lines(text)) {
        const std::optional<JsonObject> object = ParseJsonObjectLine(line);
        // An ASSERT cannot be used in a function that returns a value. A line that does not parse
        // is recorded as a failure and then skipped, so the empty optional is never dereferenced.
        EXPECT_TRUE(object) << line;
        if (!object) continue;
        // The naming rule is checked here, so each test that gets its objects through this helper
        // covers it without asking.
        for (const std::string& key : KeysOf(*object)) EXPECT_TRUE(IsSnakeCaseKey(key)) << line;
        objects.push_back(*object);
    }
    return objects;
}

// The one JSON line a report call writes.
template <typename Write>
JsonObject JsonOf(Write write, const std::string& device = "") {
    const std::vector<JsonObject> objects = JsonObjectsOf(write, device);
    EXPECT_EQ(objects.size(), 1u);
    // With no line written, an empty object is returned instead of calling front() on an empty
    // vector. The caller's key comparison then fails in the ordinary way.
    return objects.empty() ? JsonObject{} : objects.front();
}

// One state with the two sets of keys it must give. The same DeviceState goes through Status and
// ReturnStatus, and the sets differ by what only a check tells: "carried" and "update_offered".
struct StateCase {
    StateKind kind;
    const char* port;  // "" when the state names none
    const char* hint;
    Keys keys;        // of the status event after a check
    Keys returnKeys;  // of the status event while the device is awaited
};

// Every state's facts as fields; the offer and the carried version only after a check.
TEST(CliJsonFields, EveryStateCarriesItsFactsUnderSnakeCaseKeys) {
    const Keys base{"event", "message", "state"};
    // Works on a copy, so base stays as it is for the next row: with({"port"}) gives event,
    // message, port and state.
    const auto with = [&base](const Keys& more) {
        Keys keys = base;
        keys.insert(more.begin(), more.end());
        return keys;
    };
    // UpdateInProgress stands here twice, with a port and without one, because the port field
    // appears only when the port is known.
    const StateCase cases[] = {
        {StateKind::Unknown, "", "", with({"carried"}), base},
        {StateKind::NotDetected, "", "", with({"carried"}), base},
        {StateKind::Several, "", "", with({"carried"}), base},
        {StateKind::CannotConnect, "/dev/ttyACM7", "Add yourself to the group.",
         with({"carried", "port", "hint"}), with({"port"})},
        {StateKind::Connected, "/dev/ttyACM7", "",
         with({"carried", "port", "model", "hardware", "version", "update_offered"}),
         with({"port", "model", "hardware", "version"})},
        {StateKind::Bootloader, "/dev/ttyACM7", "", with({"carried", "port", "update_offered"}),
         with({"port"})},
        {StateKind::UpdateInProgress, "/dev/ttyACM7", "", with({"carried", "port"}),
         with({"port"})},
        {StateKind::UpdateInProgress, "", "", with({"carried"}), base},
        {StateKind::RegistryUnreadable, "", "No permission to read the device list.",
         with({"carried", "hint"}), base},
    };
    // A set, so the two rows of UpdateInProgress count once: the nine rows cover eight states.
    std::set<StateKind> covered;
    for (const StateCase& c : cases) {
        covered.insert(c.kind);
        DeviceState state;
        state.kind = c.kind;
        state.port = c.port;
        state.accessHint = c.hint;
        // Hardware and version are filled in for the connected state alone; the other states keep
        // the defaults of DeviceState, and their expected keys leave these fields out. The
        // one-digit 5 shows that 3.5 is not padded to "3.05".
        if (c.kind == StateKind::Connected) {
            state.hardwareType = 1;
            state.version = {3, 5};
        }
        // True for exactly the kinds whose rows list "update_offered". The other states must leave
        // the field out, not write it as false.
        state.updateOffered = c.kind == StateKind::Connected || c.kind == StateKind::Bootloader;
        SCOPED_TRACE(std::string(RowOf(c.kind).name) + " " + c.port);

        // The second argument is the carried version; it comes back as "carried" whatever the
        // state is.
        const JsonObject object = JsonOf([&](Report& report) {
            report.Status(state, FirmwareVersion{3, 33});
        });
        EXPECT_EQ(KeysOf(object), c.keys);
        EXPECT_EQ(TextOf(object, "event"), "status");
        EXPECT_EQ(TextOf(object, "state"), RowOf(c.kind).name);
        EXPECT_EQ(TextOf(object, "message"), StatusSentence(state));
        EXPECT_EQ(TextOf(object, "carried"), "3.33");
        // For a state without a port the key is absent, and TextOf is expected to give "" then,
        // which equals the row's empty text. The key comparison above is what tells absent from
        // empty. The hint works the same way.
        EXPECT_EQ(TextOf(object, "port"), c.port);
        EXPECT_EQ(TextOf(object, "hint"), c.hint);
        if (c.kind == StateKind::Connected) {
            EXPECT_EQ(TextOf(object, "model"), "MERVIX-3G");
            EXPECT_EQ(NumberOf(object, "hardware"), 1);
            EXPECT_EQ(TextOf(object, "version"), "3.5");
        }
        // The guard is needed because at() throws when the key is missing. std::get<bool> throws
        // for a value of another type, so a "true" written as text would fail too.
        if (object.contains("update_offered")) {
            EXPECT_EQ(std::get<bool>(object.at("update_offered")), true);
        }

        // ReturnStatus is given no firmware version, and the offer set in the state must not show:
        // while the device is awaited, just its own facts are reported.
        const JsonObject awaited = JsonOf([&](Report& report) { report.ReturnStatus(state); });
        EXPECT_EQ(KeysOf(awaited), c.returnKeys);
    }
    // Compares the states seen with the rows of the state table, so a state added there without a
    // case here fails the test.
    EXPECT_EQ(covered.size(), StateTable().size());
}

TEST(CliJsonFields, PhaseProgressAndNoticeCarryTheirFields) {
    const JsonObject progress = JsonOf([](Report& report) {
        // The values are bytes, total, block and blocks, all different so that swapped fields
        // show. They fit together: two blocks of 4096 make 8192, and 17 such blocks plus 3200
        // bytes make 72832. No Phase call comes first, yet "phase" must read "writing".
        report.Progress({8192, 72832, 2, 18});
    });
    EXPECT_EQ(KeysOf(progress), (Keys{"event", "phase", "bytes", "total", "block", "blocks"}));
    EXPECT_EQ(TextOf(progress, "event"), "progress");
    EXPECT_EQ(TextOf(progress, "phase"), "writing");
    EXPECT_EQ(NumberOf(progress, "block"), 2);
    EXPECT_EQ(NumberOf(progress, "blocks"), 18);
    EXPECT_EQ(NumberOf(progress, "bytes"), 8192);
    EXPECT_EQ(NumberOf(progress, "total"), 72832);

    // The snake_case rule holds for keys; the phase's name is a value and keeps its hyphens.
    const JsonObject phase =
        JsonOf([](Report& report) { report.Phase(UpdatePhase::WaitingForBootloader); });
    EXPECT_EQ(KeysOf(phase), (Keys{"event", "phase"}));
    EXPECT_EQ(TextOf(phase, "phase"), "waiting-for-bootloader");

    // The ellipsis is not ASCII, so this also shows that such text comes through writing and
    // parsing unchanged.
    const JsonObject notice = JsonOf([](Report& report) { report.Notice("Erasing…"); });
    EXPECT_EQ(KeysOf(notice), (Keys{"event", "message"}));
    EXPECT_EQ(TextOf(notice, "event"), "notice");
    EXPECT_EQ(TextOf(notice, "message"), "Erasing…");
}

// Every end the tool can give: an update's, a status query's and a run's over several devices.
TEST(CliJsonFields, EveryEndCarriesItsNameAndExitCode) {
    struct End {
        std::string name;
        ExitCode code;
    };
    // Two tables supply most of the ends, so a row added to either is checked without a change
    // here. The three ends of runs over several devices and of listings are added by hand below.
    std::vector<End> ends;
    for (const UpdateEndRow& row : UpdateEndTable())
        ends.push_back({std::string(row.name), row.exitCode});
    for (const StateRow& row : StateTable()) ends.push_back({std::string(row.name), row.exitCode});
    ends.push_back({"all-updated", ExitCode::Success});
    // A run over several devices that did not update them all shares its exit code with an update
    // whose block was not acknowledged; the end's name tells them apart.
    ends.push_back({"not-all-updated", ExitCode::NotAcknowledged});
    ends.push_back({"listed", ExitCode::Success});
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        const JsonObject object =
            JsonOf([&](Report& report) { report.End(end.name, end.code, "why"); });
        EXPECT_EQ(KeysOf(object), (Keys{"event", "end", "exit_code", "message"}));
        EXPECT_EQ(TextOf(object, "event"), "end");
        EXPECT_EQ(TextOf(object, "end"), end.name);
        EXPECT_EQ(NumberOf(object, "exit_code"), ToInt(end.code));
        EXPECT_EQ(TextOf(object, "message"), "why");
    }
    // An empty message leaves the key out altogether instead of writing an empty text.
    const JsonObject silent =
        JsonOf([](Report& report) { report.End("listed", ExitCode::Success, ""); });
    EXPECT_EQ(KeysOf(silent), (Keys{"event", "end", "exit_code"}));
}

TEST(CliJsonFields, ListedDevicesGiveTheirVersionAsStatusDoes) {
    // The first text of the last group must come out as "usb_port", the second appears in no
    // field, and the empty third means that no "serial_number" is written.
    FoundDevice application{{"/dev/ttyACM0"}, DeviceMode::Application, {"1-1.4", "1-5", ""}};
    DeviceState state;
    state.kind = StateKind::Connected;
    state.port = "/dev/ttyACM0";
    state.hardwareType = 2;
    state.version = {3, 30};
    // The state is passed as a pointer: given, it adds model, hardware, version and the offer;
    // null, as further down, leaves all four out.
    const JsonObject answered = JsonOf([&](Report& report) { report.Device(application, &state); });
    EXPECT_EQ(KeysOf(answered), (Keys{"event", "usb_port", "mode", "port", "model", "hardware",
                                      "version", "update_offered"}));
    EXPECT_EQ(TextOf(answered, "event"), "device");
    EXPECT_EQ(TextOf(answered, "usb_port"), "1-1.4");
    EXPECT_EQ(TextOf(answered, "mode"), "application");
    EXPECT_EQ(TextOf(answered, "port"), "/dev/ttyACM0");
    EXPECT_EQ(TextOf(answered, "model"), "MERVIX-4G");
    EXPECT_EQ(NumberOf(answered, "hardware"), 2);
    EXPECT_EQ(TextOf(answered, "version"), "3.30");
    // The offer is written even when it is false, and comparing with a JsonValue made from a bool
    // also fixes its type. Here the default of DeviceState stands, as the test has not set it yet.
    EXPECT_EQ(answered.at("update_offered"), JsonValue(false));
    state.updateOffered = true;
    const JsonObject older = JsonOf([&](Report& report) { report.Device(application, &state); });
    EXPECT_EQ(older.at("update_offered"), JsonValue(true));

    // The USB serial number tells two units apart where the system tells it,
    // also for a device waiting in its bootloader.
    FoundDevice numbered{{"/dev/ttyACM2"}, DeviceMode::Bootloader, {"1-1.5", "1-7", "MX100004"}};
    // The serial number comes from the found device and not from a state, so it is written
    // although no state is given.
    const JsonObject serial = JsonOf([&](Report& report) { report.Device(numbered, nullptr); });
    EXPECT_EQ(KeysOf(serial), (Keys{"event", "usb_port", "mode", "port", "serial_number"}));
    EXPECT_EQ(TextOf(serial, "serial_number"), "MX100004");

    // An application that gave no answer has the same keys as a device in its bootloader without a
    // serial number; "mode" is what tells them apart.
    const JsonObject silent = JsonOf([&](Report& report) { report.Device(application, nullptr); });
    EXPECT_EQ(KeysOf(silent), (Keys{"event", "usb_port", "mode", "port"}));

    FoundDevice bootloader{{"/dev/ttyACM1"}, DeviceMode::Bootloader, {"1-1.2", "1-6", ""}};
    const JsonObject waiting = JsonOf([&](Report& report) { report.Device(bootloader, nullptr); });
    EXPECT_EQ(KeysOf(waiting), (Keys{"event", "usb_port", "mode", "port"}));
    EXPECT_EQ(TextOf(waiting, "mode"), "bootloader");
}

TEST(CliJsonFields, EachOfSeveralDevicesCarriesItsUsbPortAndASummary) {
    DeviceState state;
    state.kind = StateKind::Connected;
    state.port = "/dev/ttyACM0";
    state.hardwareType = 1;
    state.version = {3, 30};
    state.updateOffered = true;
    // Giving a device name sends the calls through ForDevice. None of the calls inside names the
    // USB port, so each "usb_port" must be added by the device's report.
    const std::vector<JsonObject> events = JsonObjectsOf(
        [&](Report& report) {
            report.Status(state, FirmwareVersion{3, 33});
            report.Phase(UpdatePhase::Writing);
            report.Notice("Writing 18 blocks…");
            report.Progress({4096, 72832, 1, 18});
            report.ReturnStatus(state);
            report.End("updated", ExitCode::Success, "done");
        },
        "1-1.4");
    // Six calls must give six lines. Without this check, the loop below would pass on an empty
    // list.
    ASSERT_EQ(events.size(), 6u);
    for (const JsonObject& event : events) {
        EXPECT_EQ(TextOf(event, "usb_port"), "1-1.4") << TextOf(event, "event");
    }

    // The summary is written by the common report, made without a device name, so its "usb_port"
    // comes from the first argument.
    const JsonObject summary = JsonOf([](Report& report) {
        report.Summary("1-1.3", "block-not-acknowledged", ExitCode::NotAcknowledged, "not updated");
    });
    EXPECT_EQ(KeysOf(summary), (Keys{"event", "usb_port", "end", "exit_code", "message"}));
    EXPECT_EQ(TextOf(summary, "event"), "summary");
    EXPECT_EQ(TextOf(summary, "usb_port"), "1-1.3");
    EXPECT_EQ(TextOf(summary, "end"), "block-not-acknowledged");
    EXPECT_EQ(NumberOf(summary, "exit_code"), ToInt(ExitCode::NotAcknowledged));
}

}  // namespace
