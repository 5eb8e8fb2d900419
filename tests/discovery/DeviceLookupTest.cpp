// The lookup algorithm over an in-memory registry that stands in for the
// platform (names as Windows lists them, members as its device walk gives
// them).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SearchResult.h"
#include "discovery/DeviceLookup.h"
#include "discovery/SharedScanRegistry.h"
#include "discovery/UsbPortRegistry.h"

namespace {

// One device as the walk meets it. An empty optional stands for a property that cannot be read,
// while the two flags make reading the ids or the location throw instead.
struct Member {
    std::optional<UsbIds> ids;
    std::optional<std::string> description;
    std::optional<DevicePort> port;
    bool throws = false;
    std::optional<UsbLocation> usb = std::nullopt;
    bool locationThrows = false;
};

// The two modes share the vendor id and differ in the product id. The ids alone do not settle the
// identity: a test below has a device with the bootloader ids and a foreign description, which
// must be left out.
const UsbIds kAppIds{0x2341, 0x804D};
const UsbIds kBootIds{0x2341, 0x004D};

// Leaves the location unset, as for a device whose USB port the registry cannot tell.
Member App(int com) {
    return {kAppIds, "LOSKAR MERVIX", DevicePort{"COM" + std::to_string(com)}};
}

// The bus name is derived from the port number, "bus-3" for COM3, so a test can tell whose
// location it got.
Member AppOn(int com, const std::string& usbPortPath) {
    Member member = App(com);
    member.usb = UsbLocation{usbPortPath, "bus-" + std::to_string(com), ""};
    return member;
}

Member BootOn(int com, const std::string& usbPortPath) {
    Member member = AppOn(com, usbPortPath);
    member.ids = kBootIds;
    member.description = "MERVIX Bootloader";
    return member;
}

// A registry whose content a test sets through public fields. Scans and walks keep a reference to
// it instead of a copy, so a change shows at the next read and the registry must outlive them. The
// two counters let a test verify that each opened walk was also destroyed.
class MemoryRegistry : public DeviceRegistry {
  public:
    std::vector<std::string> names;
    bool listFails = false;
    bool walkFails = false;
    std::vector<Member> members;
    int openWalks = 0;
    int closedWalks = 0;

    std::unique_ptr<RegistryScan> BeginScan() override { return std::make_unique<Scan>(*this); }

  private:
    class Scan : public RegistryScan {
      public:
        explicit Scan(MemoryRegistry& owner) : owner_(owner) {}
        std::vector<SerialPortEntry> ListSerialPorts() override {
            // The two failures take different forms: an unreadable port list throws, whereas a
            // walk that cannot be opened is a null pointer. The lookup has to cope with both.
            if (owner_.listFails) throw std::runtime_error("cannot read the port list");
            std::vector<SerialPortEntry> ports;
            for (const std::string& name : owner_.names) ports.push_back({name, ""});
            return ports;
        }
        std::unique_ptr<UsbDeviceWalk> OpenUsbWalk() override {
            // Returns before counting, so a failed opening does not upset the balance of opened
            // and closed walks.
            if (owner_.walkFails) return nullptr;
            ++owner_.openWalks;
            return std::make_unique<Walk>(owner_);
        }

      private:
        MemoryRegistry& owner_;
    };

    class Walk : public UsbDeviceWalk {
      public:
        explicit Walk(MemoryRegistry& owner) : owner_(owner) {}
        // Counting in the destructor exposes a walk that is kept alive, also when a read threw in
        // between.
        ~Walk() override { ++owner_.closedWalks; }
        // A walk starts before its first member, so this must have returned true before anything
        // is read.
        bool Next() override { return ++index_ < owner_.members.size(); }
        std::optional<UsbIds> ReadIds() override {
            if (Current().throws) throw std::runtime_error("member read failed");
            return Current().ids;
        }
        std::optional<std::string> ReadBusReportedDescription() override {
            return Current().description;
        }
        std::optional<DevicePort> ReadPort() override { return Current().port; }
        std::optional<UsbLocation> ReadUsbLocation() override {
            if (Current().locationThrows) throw std::runtime_error("location read failed");
            return Current().usb;
        }

      private:
        const Member& Current() const { return owner_.members[index_]; }
        MemoryRegistry& owner_;
        // The largest value of the type; the first increment wraps around to 0, which is well
        // defined for unsigned numbers.
        std::size_t index_ = static_cast<std::size_t>(-1);
    };
};

// The names are ordered by their number: plain text order would put COM10 ahead of COM3. A check
// stores the signature it compared, so a second check of the same list reports no change.
TEST(DeviceLookupSignature, SortedNamesAndChangedFlag) {
    MemoryRegistry registry;
    DeviceLookup lookup(registry);
    registry.names = {"COM10", "COM9", "COM3"};
    EXPECT_TRUE(lookup.CheckDevice().listChanged);
    EXPECT_EQ(lookup.PortListSignature(), "COM3_COM9_COM10_");
    EXPECT_FALSE(lookup.CheckDevice().listChanged);

    registry.names = {"com10", "com9", "com3"};  // case is ignored
    EXPECT_FALSE(lookup.CheckDevice().listChanged);

    registry.names = {"COM9", "COM3"};
    EXPECT_TRUE(lookup.CheckDevice().listChanged);
    EXPECT_EQ(lookup.PortListSignature(), "COM3_COM9_");
}

TEST(DeviceLookupSignature, UnreadableListCountsAsEmpty) {
    MemoryRegistry registry;
    DeviceLookup lookup(registry);
    registry.listFails = true;
    EXPECT_FALSE(lookup.CheckDevice().listChanged);  // starts empty, stays empty
    EXPECT_EQ(lookup.PortListSignature(), "");

    registry.listFails = false;
    registry.names = {"COM5"};
    EXPECT_TRUE(lookup.CheckDevice().listChanged);
    // Losing the list after COM5 was seen is a change, from one port to none, even though no port
    // was really removed.
    registry.listFails = true;
    EXPECT_TRUE(lookup.CheckDevice().listChanged);
    EXPECT_EQ(lookup.PortListSignature(), "");
}

TEST(DeviceLookupWalk, ConflictRule) {
    struct Case {
        const char* what;
        std::vector<Member> members;
        const char* result;  // as SearchResult tells it
    };
    // The rule counts distinct port names, not devices. In the row with COM5, COM8 and COM5 again,
    // remembering just the latest name would end in a wrong single result. The skipped members
    // each lack one of ids, description and port, which shows that all three are needed.
    const Case cases[] = {
        {"nothing", {}, "not found"},
        {"one device", {App(7)}, "COM7"},
        {"same port twice is one", {App(5), App(5)}, "COM5"},
        {"two ports", {App(5), App(8)}, "several"},
        {"conflict not undone by a later member", {App(5), App(8), App(5)}, "several"},
        {"unreadable members skipped",
         {{std::nullopt, "LOSKAR MERVIX", DevicePort{"COM3"}},
          {kAppIds, std::nullopt, DevicePort{"COM4"}},
          {kAppIds, "LOSKAR MERVIX", std::nullopt},
          App(6)},
         "COM6"},
        {"bootloader identity ignored",
         {{kBootIds, "MERVIX Bootloader", DevicePort{"COM2"}}},
         "not found"},
        {"port without a name ignored", {{kAppIds, "LOSKAR MERVIX", DevicePort{""}}}, "not found"},
    };
    for (const Case& c : cases) {
        MemoryRegistry registry;
        registry.members = c.members;
        DeviceLookup lookup(registry);
        EXPECT_EQ(SearchResult(lookup.CheckDevice().search), c.result) << c.what;
        // Holds for the rows with several ports too, where the result is settled before the last
        // member.
        EXPECT_EQ(registry.openWalks, registry.closedWalks) << c.what;
    }
}

TEST(DeviceLookupWalk, BootloaderLookupUsesItsIdentity) {
    MemoryRegistry registry;
    // The description is written in lower case to show that it is compared without regard to case.
    // The application device stands first and must not be taken for the bootloader.
    registry.members = {App(5), {kBootIds, "mervix bootloader", DevicePort{"COM9"}}};
    DeviceLookup lookup(registry);
    EXPECT_EQ(SearchResult(lookup.FindDevice(DeviceMode::Bootloader)), "COM9");
    EXPECT_EQ(lookup.PortListSignature(), "");  // untouched by the bootloader lookup
}

TEST(DeviceLookupWalk, FailuresGiveNoPortAndNoException) {
    MemoryRegistry registry;
    registry.names = {"COM4"};
    registry.walkFails = true;
    DeviceLookup lookup(registry);
    // The port list and the device walk are separate steps: a walk that fails must not keep a
    // changed list from being noticed.
    const DeviceCheck check = lookup.CheckDevice();
    EXPECT_TRUE(check.listChanged);  // the signature step still ran
    EXPECT_EQ(SearchResult(check.search), "unreadable");
    EXPECT_EQ(SearchResult(lookup.FindDevice(DeviceMode::Bootloader)), "unreadable");

    registry.walkFails = false;
    // The member that throws stands between two readable ones, so the walk has to go on after it;
    // both readable ones name COM4 and count as one.
    registry.members = {App(4), {kAppIds, "", std::nullopt, true}, App(4)};
    // The throwing member is skipped.
    EXPECT_EQ(SearchResult(lookup.CheckDevice().search), "COM4");
    EXPECT_EQ(registry.openWalks, registry.closedWalks);
}

TEST(DeviceLookupDevices, ListGivesEveryPortWithModeAndLocationInPortOrder) {
    MemoryRegistry registry;
    // Five members give three devices: the repeated COM3 is listed once, and the one with the
    // foreign description is dropped. The order is by port number, with 12 after 9.
    registry.members = {BootOn(12, "1-4"),
                        AppOn(3, "1-2"),
                        AppOn(3, "1-2"),
                        {kBootIds, "Other Bootloader", DevicePort{"COM5"}},
                        App(9)};
    DeviceLookup lookup(registry);
    const DeviceList list = lookup.ListDevices();
    EXPECT_FALSE(list.registryUnreadable);
    ASSERT_EQ(list.devices.size(), 3u);
    EXPECT_EQ(list.devices[0].port.name, "COM3");
    EXPECT_EQ(list.devices[0].mode, DeviceMode::Application);
    EXPECT_EQ(list.devices[0].usb.portPath, "1-2");
    EXPECT_EQ(list.devices[0].usb.busDevice, "bus-3");
    EXPECT_EQ(list.devices[1].port.name, "COM9");
    EXPECT_EQ(list.devices[1].usb.portPath, "");  // the registry told none
    EXPECT_EQ(list.devices[2].port.name, "COM12");
    EXPECT_EQ(list.devices[2].mode, DeviceMode::Bootloader);
    EXPECT_EQ(list.devices[2].usb.portPath, "1-4");
    EXPECT_EQ(lookup.PortListSignature(), "");  // untouched
}

// The USB port is applied before the conflict rule. A second bootloader on another USB port
// therefore does not make the result ambiguous, but two serial ports on the same USB port still
// do.
TEST(DeviceLookupDevices, SearchOnOneUsbPortIgnoresDevicesElsewhere) {
    struct Case {
        const char* what;
        std::vector<Member> members;
        DeviceMode mode;
        const char* usbPortPath;
        DeviceSearchOutcome outcome;
        const char* name;
    };
    using O = DeviceSearchOutcome;
    const DeviceMode boot = DeviceMode::Bootloader;
    const DeviceMode app = DeviceMode::Application;
    // The row with "1-2.1" guards against comparing beginnings: that path is a port of a hub
    // plugged in at 1-2, hence another place.
    const Case cases[] = {
        {"bootloader on the port", {BootOn(7, "1-2")}, boot, "1-2", O::Found, "COM7"},
        {"another bootloader waits elsewhere",
         {BootOn(6, "1-3"), BootOn(7, "1-2")},
         boot,
         "1-2",
         O::Found,
         "COM7"},
        {"only a bootloader elsewhere", {BootOn(6, "1-3")}, boot, "1-2", O::NotFound, ""},
        {"the application on the port is not a bootloader",
         {AppOn(7, "1-2")},
         boot,
         "1-2",
         O::NotFound,
         ""},
        {"a device without location is not on the port", {App(7)}, app, "1-2", O::NotFound, ""},
        {"path compared whole", {AppOn(7, "1-2.1")}, app, "1-2", O::NotFound, ""},
        {"two ports on one USB port",
         {AppOn(7, "1-2"), AppOn(8, "1-2")},
         app,
         "1-2",
         O::Several,
         ""},
        {"no path: anywhere, as before", {BootOn(6, "1-3")}, boot, "", O::Found, "COM6"},
        {"no path: two ports are several",
         {BootOn(6, "1-3"), BootOn(7, "1-2")},
         boot,
         "",
         O::Several,
         ""},
    };
    for (const Case& c : cases) {
        MemoryRegistry registry;
        registry.members = c.members;
        DeviceLookup lookup(registry);
        const DeviceSearch search = lookup.FindDevice(c.mode, c.usbPortPath);
        EXPECT_EQ(search.outcome, c.outcome) << c.what;
        EXPECT_EQ(search.device.port.name, c.name) << c.what;
        // The mode is compared only for a found device, as the other outcomes have no device to
        // describe.
        if (c.outcome == O::Found) {
            EXPECT_EQ(search.device.mode, c.mode) << c.what;
        }
    }
}

// A registry that cannot be read says nothing about the device, so a caller must not take it for
// an unplugged one. The three ways to look each report the failure, and the check and the list are
// asked again once the walk works.
TEST(DeviceLookupDevices, UnreadableRegistryIsToldApartFromNoDevice) {
    MemoryRegistry registry;
    registry.names = {"COM4"};
    registry.walkFails = true;
    DeviceLookup lookup(registry);
    const DeviceCheck check = lookup.CheckDevice();
    EXPECT_TRUE(check.listChanged);
    EXPECT_EQ(check.search.outcome, DeviceSearchOutcome::RegistryUnreadable);
    EXPECT_TRUE(lookup.ListDevices().registryUnreadable);
    EXPECT_EQ(lookup.FindDevice(DeviceMode::Bootloader, "1-2").outcome,
              DeviceSearchOutcome::RegistryUnreadable);

    registry.walkFails = false;
    EXPECT_EQ(lookup.CheckDevice().search.outcome, DeviceSearchOutcome::NotFound);
    EXPECT_FALSE(lookup.ListDevices().registryUnreadable);
}

// A failing location is milder than failing ids: the device is still found on its port and only
// its USB path is missing, whereas a member whose ids throw is skipped altogether.
TEST(DeviceLookupDevices, CheckGivesTheDeviceAndALocationFailureOnlyLosesTheLocation) {
    MemoryRegistry registry;
    registry.members = {AppOn(5, "2-1")};
    DeviceLookup lookup(registry);
    DeviceCheck check = lookup.CheckDevice();
    ASSERT_EQ(check.search.outcome, DeviceSearchOutcome::Found);
    EXPECT_EQ(check.search.device.port.name, "COM5");
    EXPECT_EQ(check.search.device.usb.portPath, "2-1");

    registry.members[0].locationThrows = true;
    check = lookup.CheckDevice();
    ASSERT_EQ(check.search.outcome, DeviceSearchOutcome::Found);
    EXPECT_EQ(check.search.device.usb.portPath, "");
    EXPECT_EQ(registry.openWalks, registry.closedWalks);
}

// The wrappers own their inner registry; the tests keep theirs to look into.
class RegistryReference : public DeviceRegistry {
  public:
    // Keeps a plain reference, so the test's registry must be declared before the wrapper that
    // takes this object.
    explicit RegistryReference(DeviceRegistry& registry) : registry_(registry) {}
    std::unique_ptr<RegistryScan> BeginScan() override { return registry_.BeginScan(); }

  private:
    DeviceRegistry& registry_;
};

// The filter sits below the lookup, which needs no knowledge of it. On 1-1.2 it leaves COM4 and
// COM5; COM6 has no location and COM7 fails to give one, so neither can be placed on that port.
// Unfiltered, the check would meet several application ports.
TEST(UsbPortRegistryTest, LookupsSeeOnlyTheDeviceOnThatUsbPort) {
    MemoryRegistry registry;
    Member unreadable = AppOn(7, "1-1.2");
    unreadable.locationThrows = true;
    registry.members = {AppOn(3, "1-1.1"), AppOn(4, "1-1.2"), BootOn(5, "1-1.2"), App(6),
                        unreadable};
    // Shared because three filters are set over the same inner registry.
    const auto shared = std::make_shared<RegistryReference>(registry);

    UsbPortRegistry second(shared, "1-1.2");
    DeviceLookup lookup(second);
    EXPECT_EQ(SearchResult(lookup.CheckDevice().search), "COM4");
    EXPECT_EQ(SearchResult(lookup.FindDevice(DeviceMode::Bootloader)), "COM5");
    EXPECT_EQ(lookup.ListDevices().devices.size(), 2u);

    UsbPortRegistry first(shared, "1-1.1");
    EXPECT_EQ(SearchResult(DeviceLookup(first).FindDevice(DeviceMode::Bootloader)), "not found");
    UsbPortRegistry elsewhere(shared, "2-1");
    EXPECT_EQ(SearchResult(DeviceLookup(elsewhere).CheckDevice().search), "not found");

    // The filter has to pass a failed walk on; showing it as an empty one would turn an unreadable
    // registry into a missing device.
    registry.walkFails = true;
    EXPECT_EQ(DeviceLookup(second).FindDevice(DeviceMode::Application).outcome,
              DeviceSearchOutcome::RegistryUnreadable);
}

TEST(SharedScanRegistryTest, OneReadingServesLookupsWithinItsAge) {
    MemoryRegistry registry;
    registry.names = {"COM3", "COM4"};
    registry.members = {AppOn(3, "1-1.1"), BootOn(4, "1-1.2")};
    // An hour is far longer than the test runs, so the first reading cannot expire between the
    // lookups.
    SharedScanRegistry shared(std::make_unique<RegistryReference>(registry), std::chrono::hours(1));
    DeviceLookup lookup(shared);

    const DeviceList list = lookup.ListDevices();
    ASSERT_EQ(list.devices.size(), 2u);
    EXPECT_EQ(list.devices[1].usb.portPath, "1-1.2");
    EXPECT_EQ(list.devices[1].mode, DeviceMode::Bootloader);
    // The check needs the port names as well as the devices, and both come from the reading that
    // the list before it caused.
    EXPECT_EQ(SearchResult(lookup.CheckDevice().search), "COM3");
    EXPECT_EQ(lookup.PortListSignature(), "COM3_COM4_");
    EXPECT_EQ(registry.openWalks, 1) << "one reading for every lookup";
    EXPECT_EQ(registry.closedWalks, 1) << "the reading's walk is not kept open";

    // A changed system shows once the reading is older than the age.
    SharedScanRegistry fresh(std::make_unique<RegistryReference>(registry),
                             std::chrono::milliseconds(0));
    DeviceLookup freshLookup(fresh);
    EXPECT_EQ(freshLookup.ListDevices().devices.size(), 2u);
    registry.members.pop_back();
    // Makes the stored reading older than its age of 0 ms, so the next lookup has to read again
    // and sees that the bootloader is gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(freshLookup.ListDevices().devices.size(), 1u);

    // A new reading that fails is reported as such; the devices of the previous one do not stand
    // in for it.
    registry.walkFails = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(freshLookup.ListDevices().registryUnreadable);
}

}  // namespace
