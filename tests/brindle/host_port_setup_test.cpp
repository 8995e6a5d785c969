// What the host serial-port dialogs do with the serial record: the port
// list, the entry of a port, and the line settings of "Port Setting".

#include "link/host_port_setup.h"

#include <gtest/gtest.h>

using brindle::PortSettingValues;
using brindle::SerialPortSettings;
using Entries = std::vector<std::string>;

TEST(HostPortEntries, SortedWithABlankOrTheTwoFixedPorts) {
    EXPECT_EQ(brindle::hostPortEntries(std::nullopt), (Entries{"COM1 ", "COM2 "}));
    EXPECT_EQ(brindle::hostPortEntries(Entries{}), Entries{});
    EXPECT_EQ(brindle::hostPortEntries(Entries{"COM3", "com2", "COM10", "COM1"}),
              (Entries{"COM1 ", "COM10 ", "com2 ", "COM3 "}));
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
        {5, 2, 0},   {5, 7, 5},   {5, 9, 6},  {5, 10, 7}, {15, 12, 8},
        {15, 13, 9}, {10, 13, 9}, {5, 13, 5},  // 115200 is not offered to model 5: 9600
        {5, 12, 5},  {5, 8, 5},                // a code without a row: 9600
        {15, 0, 5},
    };
    for (const Case& c : cases) {
        const SerialPortSettings record{2, c.baudCode, 0, 2, 1, 1};
        const PortSettingValues v = brindle::portSettingValues(record, c.model);
        EXPECT_EQ(v, (PortSettingValues{"COM3", c.row, 0, 2, 1, 1}))
            << "model " << c.model << " code " << c.baudCode;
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
    brindle::storePortSettingValues({"COM5", 5, 0, 2, 1, 2}, record);
    EXPECT_EQ(record, (SerialPortSettings{4, 7, 0, 2, 1, 2}));
    brindle::storePortSettingValues({"COM5", 9, 1, 0, 0, 0}, record);
    EXPECT_EQ(record.baudCode, 13);
    // No row chosen: the code stays.
    brindle::storePortSettingValues({"COM5", -1, 1, 0, 0, 0}, record);
    EXPECT_EQ(record.baudCode, 13);
}
