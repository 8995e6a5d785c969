#pragma once
// The optional hardware-line library ("Trelline"): a shared library that
// drives the engine's power, wake and trigger lines and may adjust the serial
// port. The driver and the SDK load it with dlopen by file name and look up
// each function below by its name (C linkage); a missing function is skipped.
//
// Looked up by the driver (LoadHardwareLineFile):
//   unsigned char ImagerPoweredDown(void)
//       non-zero while the engine is powered down; polled during the wake-up.
//   void WakeUpImager(void)
//       wakes the engine; replaces the driver's NUL wake byte.
//   void SetCommDriverHandle(int fd)
//       the port's file descriptor after every open (-1 when the open
//       failed), at load time when a port is open, and -1 when the driver
//       object is destroyed.
//   void ModifyCommPortDCB(int fd, struct termios* settings)
//       before the driver applies port settings: may change any field; the
//       changed settings are applied to fd.
//   void ConfigureCommPort(int fd, const uint32_t* words)
//       after the settings and time-outs are applied: five words, the baud
//       rate, stop bits, data bits, parity and RTS code in force.
// Looked up by the SDK:
//   void PreOpenConfigPort(uint32_t port)    before the port opens (1 = COM1)
//   void SetHardwareTrigger(int on)          1 on, 0 off; replaces the trigger command
//   void PostCloseConfigPort(uint32_t port)  at disconnection

#include <termios.h>

#include <cstdint>

extern "C" {
typedef unsigned char (*TrellineImagerPoweredDown)(void);
typedef void (*TrellineWakeUpImager)(void);
typedef void (*TrellineSetCommDriverHandle)(int fd);
typedef void (*TrellineModifyCommPortDCB)(int fd, struct termios* settings);
typedef void (*TrellineConfigureCommPort)(int fd, const uint32_t* words);
typedef void (*TrellinePreOpenConfigPort)(uint32_t port);
typedef void (*TrellineSetHardwareTrigger)(int on);
typedef void (*TrellinePostCloseConfigPort)(uint32_t port);
}

namespace trelline {
inline constexpr const char* kImagerPoweredDown = "ImagerPoweredDown";
inline constexpr const char* kWakeUpImager = "WakeUpImager";
inline constexpr const char* kSetCommDriverHandle = "SetCommDriverHandle";
inline constexpr const char* kModifyCommPortDCB = "ModifyCommPortDCB";
inline constexpr const char* kConfigureCommPort = "ConfigureCommPort";
inline constexpr const char* kPreOpenConfigPort = "PreOpenConfigPort";
inline constexpr const char* kSetHardwareTrigger = "SetHardwareTrigger";
inline constexpr const char* kPostCloseConfigPort = "PostCloseConfigPort";
}  // namespace trelline
