// What the host serial-port dialogs do with the serial record: the port
// list, the entry of a port, and the line settings of "Port Setting".

#include "link/host_port_setup.h"

#include <gtest/gtest.h>

#include <algorithm>

using brindle::PortSettingValues;
using brindle::SerialPortSettings;
using Entries = std::vector<std::string>;

TEST(HostPortEntries, NameAndPathSortedOrTheTwoFixedPorts) {
    using Ports = std::vector<platform::PortEntry>;
    EXPECT_EQ(brindle::hostPortEntries(std::nullopt), (Entries{"COM1 ", "COM2 "}));
    EXPECT_EQ(brindle::hostPortEntries(Ports{}), Entries{});
    EXPECT_EQ(
        brindle::hostPortEntries(Ports{{2, "COM3", "/dev/ttyUSB0"},
                                       {1, "com2", "/dev/ttyS1"},
                                       {9, "COM10", "/dev/pts/4"},
                                       {0, "COM1", "/dev/ttyS0"}}),
        (Entries{"COM1 /dev/ttyS0", "COM10 /dev/pts/4", "com2 /dev/ttyS1", "COM3 /dev/ttyUSB0"}));
}

TEST(HostPortEntries, TypedTextChoosesAPort) {
    const brindle::HostPortSource::Adder add = [](std::string_view path, std::string* error,
                                                  std::string*) {
        platform::PortSources none;  // no map, no devices
        none.sysRoot = "/nonexistent";
        return platform::PortResolver(none).addPath(path, error);
    };
    platform::forgetTypedPorts();
    struct Case {
        const char* text;
        std::optional<int> index;
        const char* message;
    };
    const Case cases[] = {
        {"", std::nullopt, ""},
        {"   ", std::nullopt, ""},
        {"COM3 /dev/ttyUSB0", 2, ""},
        {" com12 ", 11, ""},
        {"/dev/pts/8", 0, ""},
        {"/dev/pts/9", 1, ""},
        {"/dev/pts/8", 0, ""},
        {"ttyUSB0", std::nullopt,
         "\"ttyUSB0\" names no port: choose one from the list or type a device path such as "
         "/dev/ttyUSB0."},
    };
    for (const Case& c : cases) {
        const auto choice = brindle::choosePortText(c.text, add);
        EXPECT_EQ(choice.index, c.index) << c.text;
        EXPECT_EQ(choice.message, c.message) << c.text;
    }
    platform::forgetTypedPorts();
}

TEST(HostPortEntries, EntryOfAPort) {
    const Entries entries = {"COM1 ", "COM10 ", "com3 "};
    EXPECT_EQ(brindle::hostPortEntryOf(entries, 2), 2u);  // COM3, in any case
    EXPECT_EQ(brindle::hostPortEntryOf(entries, 9), 1u);  // COM10, not COM1
    EXPECT_EQ(brindle::hostPortEntryOf(entries, 0), 0u);
    EXPECT_EQ(brindle::hostPortEntryOf(Entries{"COM1 ", "COM2 "}, 9), std::nullopt);
    EXPECT_EQ(brindle::hostPortEntryOf(Entries{}, 0), std::nullopt);
}

TEST(HostPortEntries, PortIndexOfAnEntry) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"COM1 ", 0},
        {"COM12 ", 11},
        {"com7", 6},
        {"COM 4 ", 3},
        {"COM123 ", 122},
        {"COMAB ", std::nullopt},
        {"COM1X ", std::nullopt},
        {"TTY0 ", std::nullopt},
        {"COM ", std::nullopt},
        {"COM0 ", std::nullopt},
        {"COM7 /dev/ttyUSB0", 6},
        {"COM 2 /dev/serial/by-id/a-b-1", 1},
        {"", std::nullopt},
    };
    for (const auto& [entry, index] : cases)
        EXPECT_EQ(brindle::portIndexOfEntry(entry), index) << entry;
}

TEST(PortSettingValues, SpeedRowsByModel) {
    EXPECT_EQ(brindle::baudEntries(5),
              (Entries{"300 ", "600", "1200", "2400", "4800", "9600", "19200", "38400"}));
    for (const int model : {10, 13, 15, 26})
        EXPECT_EQ(brindle::baudEntries(model).size(), 10u);
    for (const int model : {0, 9, 11, 12})
        EXPECT_EQ(brindle::baudEntries(model).size(), 8u);
    EXPECT_EQ(brindle::baudEntries(13).back(), "115200");
}

TEST(PortSettingValues, OpenWithTheRecordsValues) {
    struct Case {
        int model;
        int baudCode;
        int row;
    };
    const Case cases[] = {
        {5, 2, 0},   {5, 7, 5},   {5, 9, 6},   {5, 10, 7},
        {15, 12, 8}, {15, 13, 9}, {10, 13, 9}, {15, 0, 5},  // code 0 opens at 9600
        {5, 14, 5},  {5, -1, 5},  // a code the port cannot open with: 9600
    };
    for (const Case& c : cases) {
        const SerialPortSettings record{2, c.baudCode, 0, 2, 1, 1};
        const PortSettingValues v = brindle::portSettingValues(record, c.model);
        EXPECT_EQ(v, (PortSettingValues{"COM3", c.row, 0, 2, 1, 1}))
            << "model " << c.model << " code " << c.baudCode;
    }
}

// Port Setting shows the speed the port opens with for every code the
// profile may hold (0-13), also where the model's list lacks it (a firmware
// download stores 115200 whatever the model); OK as it opened keeps the
// stored code, so nothing changes unseen; choosing a listed speed stores its
// code.
TEST(PortSettingValues, ShowTheSpeedThePortOpensWithPerStoredCode) {
    struct Case {
        int baudCode;
        const char* shown;  // on model 0 (speeds up to 38400) and 25 (up to 115200)
    };
    const Case cases[] = {
        {0, "9600"},   {1, "110"},    {2, "300 "},   {3, "600"},     {4, "1200"},
        {5, "2400"},   {6, "4800"},   {7, "9600"},   {8, "14400"},   {9, "19200"},
        {10, "38400"}, {11, "56000"}, {12, "57600"}, {13, "115200"},
    };
    for (const Case& c : cases) {
        for (const int model : {0, 25}) {
            SCOPED_TRACE(testing::Message() << "model " << model << " code " << c.baudCode);
            const Entries offered = brindle::baudEntries(model);
            const Entries listed = brindle::baudEntries(model, c.baudCode);
            SerialPortSettings record{0, c.baudCode, 1, 0, 0, 0};
            const PortSettingValues v = brindle::portSettingValues(record, model);
            ASSERT_GE(v.baudIndex, 0);
            ASSERT_LT(v.baudIndex, static_cast<int>(listed.size()));
            const std::string shown = listed[static_cast<std::size_t>(v.baudIndex)];
            EXPECT_EQ(shown, c.shown);
            // The model's own speeds come first, as they are; a speed they
            // lack is the one row after them.
            const bool extra = std::find(offered.begin(), offered.end(), shown) == offered.end();
            EXPECT_EQ(listed.size(), offered.size() + (extra ? 1 : 0));
            EXPECT_TRUE(std::equal(offered.begin(), offered.end(), listed.begin()));

            brindle::storePortSettingValues(v, model, record);
            EXPECT_EQ(record.baudCode, c.baudCode == 0 ? 7 : c.baudCode);  // 0 is 9600 too
            brindle::storePortSettingValues({"COM1", 5, 1, 0, 0, 0}, model, record);
            EXPECT_EQ(record.baudCode, 7);  // 9600, chosen
        }
    }
}

TEST(PortSettingValues, DefaultsByModel) {
    EXPECT_EQ(brindle::defaultPortSettingValues(15, "COM2"),
              (PortSettingValues{"COM2", 9, 1, 0, 0, 0}));
    EXPECT_EQ(brindle::defaultPortSettingValues(10, "COM1"),
              (PortSettingValues{"COM1", 9, 1, 0, 0, 0}));
    EXPECT_EQ(brindle::defaultPortSettingValues(5, "COM1"),
              (PortSettingValues{"COM1", 5, 1, 0, 0, 0}));
}

TEST(PortSettingValues, OkStoresTheRowsCode) {
    SerialPortSettings record{4, 13, 1, 0, 0, 0};
    brindle::storePortSettingValues({"COM5", 5, 0, 2, 1, 2}, 15, record);
    EXPECT_EQ(record, (SerialPortSettings{4, 7, 0, 2, 1, 2}));
    brindle::storePortSettingValues({"COM5", 9, 1, 0, 0, 0}, 15, record);
    EXPECT_EQ(record.baudCode, 13);
    // No row chosen: the code stays.
    brindle::storePortSettingValues({"COM5", -1, 1, 0, 0, 0}, 15, record);
    EXPECT_EQ(record.baudCode, 13);
    // Model 5 lists 300-38400 and then the record's own speed: that row
    // keeps the code, whatever speed row 8 is on other models.
    record.baudCode = 13;
    brindle::storePortSettingValues({"COM5", 8, 1, 0, 0, 0}, 5, record);
    EXPECT_EQ(record.baudCode, 13);
    brindle::storePortSettingValues({"COM5", 7, 1, 0, 0, 0}, 5, record);
    EXPECT_EQ(record.baudCode, 10);
}
