// A library that loads, has every function the HID and DFU buses look up,
// and does not start: its hid_init and libusb_init fail, each with a reason
// of its own. The functions a bus reaches only once started do nothing.
#include <cwchar>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

STUB_EXPORT int hid_init() {
    return -1;
}
// The types are hidapi's and libusb's own, so that a call through the
// buses' typed function pointers is a call of the function's true type.
struct hid_device_;
STUB_EXPORT const wchar_t* hid_error(hid_device_*) {
    return L"udev is not running \u2014 no hidraw nodes";
}

struct libusb_context;
STUB_EXPORT int libusb_init(libusb_context** ctx) {
    *ctx = nullptr;
    return -3;  // LIBUSB_ERROR_ACCESS
}
STUB_EXPORT const char* libusb_error_name(int code) {
    return code == -3 ? "LIBUSB_ERROR_ACCESS" : "LIBUSB_ERROR_OTHER";
}

#define NEVER_REACHED(name) \
    STUB_EXPORT void name() {}
NEVER_REACHED(hid_enumerate)
NEVER_REACHED(hid_free_enumeration)
NEVER_REACHED(hid_open_path)
NEVER_REACHED(hid_close)
NEVER_REACHED(hid_get_product_string)
NEVER_REACHED(hid_get_serial_number_string)
NEVER_REACHED(hid_send_feature_report)
NEVER_REACHED(hid_get_feature_report)
NEVER_REACHED(libusb_exit)
NEVER_REACHED(libusb_get_device_list)
NEVER_REACHED(libusb_free_device_list)
NEVER_REACHED(libusb_get_bus_number)
NEVER_REACHED(libusb_get_port_numbers)
NEVER_REACHED(libusb_get_device_descriptor)
NEVER_REACHED(libusb_get_active_config_descriptor)
NEVER_REACHED(libusb_get_config_descriptor)
NEVER_REACHED(libusb_free_config_descriptor)
NEVER_REACHED(libusb_open)
NEVER_REACHED(libusb_close)
NEVER_REACHED(libusb_set_auto_detach_kernel_driver)
NEVER_REACHED(libusb_claim_interface)
NEVER_REACHED(libusb_release_interface)
NEVER_REACHED(libusb_get_string_descriptor_ascii)
NEVER_REACHED(libusb_control_transfer)
