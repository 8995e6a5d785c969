/*
 * Tests the HID layer: `firstVendorFeatureValue` on hand-built report descriptors, the fake bus
 * and its devices, and the hidapi-backed bus. Descriptors are built by joining short byte pieces,
 * each a standard HID item. Each case in a table runs in one loop, with `SCOPED_TRACE` naming it
 * when it fails. The fake-bus test opens a device, echoes a feature report through it, then
 * removes the device and checks that the open handle fails. The system-bus tests capture the bus's
 * complaints in a memory stream and compare that text.
 */
#include "platform/hid.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "memory_stream.h"

namespace {

using platform::hid::FeatureValue;
using platform::hid::firstVendorFeatureValue;
using Bytes = std::vector<std::uint8_t>;

// Pieces of descriptors, written out as the items they are.
const Bytes kVendorPage = {0x06, 0x00, 0xFF};  // Usage Page (0xFF00)
const Bytes kCollection = {0xA1, 0x01};        // Collection (Application)
const Bytes kEnd = {0xC0};                     // End Collection
// Logical Minimum 0, Logical Maximum 255 (two data bytes, 0x00FF), Report Size 8 and Report Count
// 0x0080 (128): byte-wide fields that most cases place before their Feature item.
const Bytes kByteFields = {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x96, 0x80, 0x00};
const Bytes kFeatureVar = {0xB1, 0x02};   // Feature (Data, Var, Abs)
const Bytes kFeatureArr = {0xB1, 0x00};   // Feature (Data, Array, Abs)
const Bytes kFeatureCnst = {0xB1, 0x03};  // Feature (Cnst, Var, Abs)
const Bytes kInputVar = {0x81, 0x02};     // Input (Data, Var, Abs)

// Joins the pieces in the order given; an empty list gives an empty descriptor.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Short local Usage item with one data byte, so it carries only the usage and takes its page from
// the current Usage Page.
Bytes usage(std::uint8_t u) {
    return {0x09, u};
}
// Global Report ID item, which stays in force for the Feature items that follow it.
Bytes reportId(std::uint8_t id) {
    return {0x85, id};
}

// An `expected` of `std::nullopt` means the parser must report that no vendor feature value
// exists.
struct DescriptorCase {
    const char* name;
    Bytes descriptor;
    std::optional<FeatureValue> expected;
};

TEST(HidDescriptor, FindsTheFirstVendorFeatureValue) {
    // Some items are written inline: 0x0B is a four-byte Usage read little-endian, so 55 00 A0 FF
    // gives usage 0x55 on page 0xFFA0. 0xA4 is Push and 0xB4 is Pop. 0x19 and 0x29 are Usage
    // Minimum and Maximum. 0xFE starts a long item, whose next bytes give its data size and tag;
    // that data is then skipped.
    const std::vector<DescriptorCase> cases = {
        {"scanner with report id 0xFD",
         cat({kVendorPage, usage(0x01), kCollection, reportId(0xFD), usage(0x55), kByteFields,
              kFeatureVar, kEnd}),
         FeatureValue{0xFF00, 0x55, 0xFD}},
        {"no report ids gives id 0",
         cat({kVendorPage, usage(0x01), kCollection, usage(0x55), kByteFields, kFeatureVar, kEnd}),
         FeatureValue{0xFF00, 0x55, 0}},
        {"usage 0x54 before 0x55 is the first",
         cat({kVendorPage, kCollection, reportId(2), usage(0x54), kByteFields, kFeatureVar,
              reportId(3), usage(0x55), kFeatureVar, kEnd}),
         FeatureValue{0xFF00, 0x54, 2}},
        {"input items and a standard page are passed over",
         cat({{0x05, 0x01},
              usage(0x06),
              kCollection,
              reportId(1),
              usage(0x30),
              kByteFields,
              kFeatureVar,
              kInputVar,
              {0x06, 0x45, 0xFF},
              reportId(7),
              usage(0x55),
              kFeatureVar,
              kEnd}),
         FeatureValue{0xFF45, 0x55, 7}},
        {"array and constant features carry no value",
         cat({kVendorPage, kCollection, usage(0x53), kByteFields, kFeatureArr, usage(0x52),
              kFeatureCnst, usage(0x55), kFeatureVar, kEnd}),
         FeatureValue{0xFF00, 0x55, 0}},
        {"one-bit fields are buttons",
         cat({kVendorPage,
              kCollection,
              usage(0x50),
              {0x75, 0x01, 0x95, 0x08},
              kFeatureVar,
              usage(0x55),
              {0x75, 0x08},
              kFeatureVar,
              kEnd}),
         FeatureValue{0xFF00, 0x55, 0}},
        {"a 32-bit usage names its own page",
         cat({{0x05, 0x01},
              kCollection,
              {0x0B, 0x55, 0x00, 0xA0, 0xFF},
              kByteFields,
              kFeatureVar,
              kEnd}),
         FeatureValue{0xFFA0, 0x55, 0}},
        {"Push and Pop restore the page",
         cat({kVendorPage,
              {0xA4},
              {0x05, 0x01},
              {0xB4},
              kCollection,
              usage(0x55),
              kByteFields,
              kFeatureVar,
              kEnd}),
         FeatureValue{0xFF00, 0x55, 0}},
        {"usage minimum counts as the first usage",
         cat({kVendorPage, kCollection, {0x19, 0x55, 0x29, 0x58}, kByteFields, kFeatureVar, kEnd}),
         FeatureValue{0xFF00, 0x55, 0}},
        {"a long item is skipped",
         cat({{0xFE, 0x02, 0x10, 0xAA, 0xBB}, kVendorPage, usage(0x55), kByteFields, kFeatureVar}),
         FeatureValue{0xFF00, 0x55, 0}},
        {"usages do not outlive their main item",
         cat({kVendorPage, kCollection, usage(0x55), kInputVar, kByteFields, kFeatureVar, kEnd}),
         std::nullopt},
        {"no vendor page", cat({{0x05, 0x0C}, usage(0x55), kByteFields, kFeatureVar}),
         std::nullopt},
        {"empty", {}, std::nullopt},
        {"cut inside an item", cat({kVendorPage, usage(0x55), {0x75}}), std::nullopt},
        {"cut inside a long item", {0xFE, 0x40, 0x10, 0x00}, std::nullopt},
        {"Pop without Push", cat({{0xB4}, kVendorPage, usage(0x55), kByteFields, kFeatureVar}),
         std::nullopt},
    };
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = firstVendorFeatureValue(c.descriptor);
        // `ASSERT_EQ` leaves the test as soon as presence differs, so the dereferences below only
        // run when both values exist.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->usagePage, c.expected->usagePage);
            EXPECT_EQ(found->usage, c.expected->usage);
            // Both sides are cast to `int` so a failure prints the report IDs as numbers.
            EXPECT_EQ(static_cast<int>(found->reportId), static_cast<int>(c.expected->reportId));
        }
    }
}

TEST(HidDescriptor, DeepPushIsRefusedNotOverflowed) {
    // A thousand Push items with no data. The parser must give up and return no value rather than
    // grow or overrun its saved-state stack.
    Bytes d(1000, 0xA4);
    EXPECT_FALSE(firstVendorFeatureValue(d).has_value());
}

// Fake device that returns, on `getFeature`, the bytes it last received through `setFeature`. Its
// descriptor is only a vendor Usage Page item.
class EchoDevice final : public platform::hid::FakeDevice {
public:
    std::optional<std::u32string> productString() override { return U"Echo"; }
    std::optional<std::u32string> serialString() override { return std::nullopt; }
    std::vector<std::uint8_t> reportDescriptor() override { return {0x06, 0x00, 0xFF}; }
    bool setFeature(std::span<const std::uint8_t> r) override {
        last.assign(r.begin(), r.end());
        return true;
    }
    int getFeature(std::span<std::uint8_t> r) override {
        // Copies at most the smaller of the stored report and the caller's buffer, and returns
        // that count. Before any `setFeature` it returns 0.
        std::copy_n(last.begin(), std::min(last.size(), r.size()), r.begin());
        return static_cast<int>(std::min(last.size(), r.size()));
    }
    Bytes last;
};

TEST(HidFakeBus, OpensListedDevicesAndLosesRemovedOnes) {
    platform::hid::FakeBus bus;
    auto echo = std::make_shared<EchoDevice>();
    // The first device gets vendor and product IDs. The second is added without them and then
    // marked so that `open` fails, although `enumerate` still lists it.
    bus.add("fake/0", echo, 0x1234, 0x0001);
    bus.add("fake/1", std::make_shared<EchoDevice>());
    bus.refuseOpen("fake/1");
    const auto infos = bus.enumerate();
    ASSERT_EQ(infos.size(), 2u);
    // The test relies on `enumerate` listing devices in the order they were added.
    EXPECT_EQ(infos[0].vendorId, 0x1234);
    EXPECT_EQ(bus.open(infos[1]), nullptr);

    auto dev = bus.open(infos[0]);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->productString(), std::u32string(U"Echo"));
    EXPECT_FALSE(dev->serialString().has_value());
    const Bytes out = {5, 'h', 'i'};
    EXPECT_TRUE(dev->sendFeatureReport(out));
    // A 3-byte buffer whose first byte matches the report ID 5 that was sent, so the echoed report
    // fills it exactly.
    Bytes in(3, 0);
    in[0] = 5;
    EXPECT_EQ(dev->getFeatureReport(in), 3);
    EXPECT_EQ(in, out);

    // Removing a device drops it from enumeration. The handle already opened stays valid as an
    // object, but every call on it now fails: send is false, get returns -1 and strings are empty.
    bus.remove("fake/0");
    EXPECT_EQ(bus.enumerate().size(), 1u);
    EXPECT_FALSE(dev->sendFeatureReport(out));
    EXPECT_EQ(dev->getFeatureReport(in), -1);
    EXPECT_FALSE(dev->productString().has_value());
}

// The system bus loads hidapi on first use and finds every function it
// calls; whatever this machine has (often nothing, or nodes we may not
// open) is listed without failing.
TEST(HidSystemBus, LoadsHidapiAndEnumeratesWithoutFailing) {
    // Collects whatever the bus writes about loading problems. When hidapi loads, nothing may be
    // written.
    test_support::MemoryStream problems;
    auto bus = platform::hid::hidapiBus(platform::hid::kHidapiLibrary, problems.file());
    for (const auto& info : bus->enumerate())
        EXPECT_FALSE(info.path.empty());
    // A path that no device has opens to `nullptr` without adding any complaint.
    EXPECT_EQ(bus->open({"/dev/hidraw-nowhere", 0, 0}), nullptr);
    EXPECT_EQ(problems.text(), "");
    // The shared system bus must enumerate the same way.
    for (const auto& info : platform::hid::systemBus().enumerate())
        EXPECT_FALSE(info.path.empty());
}

// Without hidapi, with a library that lacks its functions, or with one
// that does not start, the bus has no devices and nothing opens. Its first
// use says once, after the program's name, which library and why (hidapi's
// own reason when it does not start).
TEST(HidSystemBus, WithoutHidapiHasNoDevicesAndSaysWhyOnce) {
    struct Case {
        std::string library;
        std::string problem;
    };
    // The first two expected messages are prefixes only, because the loader's wording may
    // continue. The third is the full line, including hidapi's own reason and the newline.
    for (const Case& c :
         {Case{"libhidapi-nowhere.so.0",
               "libhidapi-nowhere.so.0 could not be loaded: "
               "libhidapi-nowhere.so.0: cannot open shared object file"},
          Case{"libc.so.6", "libc.so.6 lacks hid_init: "},
          Case{START_FAILS_LIBRARY, "hid_init failed in " START_FAILS_LIBRARY
                                    ": udev is not running \u2014 no hidraw nodes\n"}}) {
        SCOPED_TRACE(c.library);
        test_support::MemoryStream problems;
        auto bus = platform::hid::hidapiBus(c.library, problems.file());
        // Enumerate, open, then enumerate again: three uses, so that the message printed only once
        // can be checked.
        EXPECT_TRUE(bus->enumerate().empty());
        EXPECT_EQ(bus->open({"/dev/hidraw0", 0, 0}), nullptr);
        EXPECT_TRUE(bus->enumerate().empty());
        const std::string text = problems.text();
        // Each message starts with the program's short name and ": ".
        const std::string start = std::string(program_invocation_short_name) + ": " + c.problem;
        EXPECT_EQ(text.substr(0, start.size()), start) << text;
        // The only newline is the final character, so the problem was written exactly once.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    }
}

}  // namespace
