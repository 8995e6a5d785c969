#pragma once
// What the firmware dialogs work on in their window tests: serial ports on
// the virtual clock to a scripted scanner (by default one that never
// answers), no DFU or USB-HID device, and a private folder for a
// package's images.

#include "app/interaction.h"
#include "firmware/firmware_package.h"
#include "firmware/package_upgrade.h"
#include "link/hid_link.h"
#include "link_test_support.h"
#include "sim/dfu_device.h"

namespace brindle::test {

struct FirmwareDevices {
    platform::VirtualClock clock;
    RecordingInteraction recorded;
    ScriptedDevice device;
    SimulatedPorts ports{clock, device};
    sim::DfuBusSim dfu;
    platform::hid::FakeBus hid;
    HidScanners scanners{hid};
    SerialPortSettings serial{0, 7, 1, 0, 0, 0};
    firmware::PrivateFolder temp;

    // What Download Package's dialog takes: these devices, the first
    // scanner of the list.
    firmware::PackageServices package() {
        firmware::PackageServices services{ports.library, clock,    recorded, dfu,
                                           scanners,      [] { return 0; }, {}};
        services.tempParent = temp.path();
        return services;
    }
};

}  // namespace brindle::test
