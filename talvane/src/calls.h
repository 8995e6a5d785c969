/*
 * Lists the SDK's connection-bound calls as one X-macro table and declares each of them, in
 * talvane::calls, as a function returning uint32_t. TALVANE_CALLS takes a macro of three
 * parameters and applies it to every row in turn, so one table can yield several kinds of code,
 * such as the declarations below and the exported functions. Within a row, the argument list names
 * the row's own parameters in the same order, so an expansion that forwards a call passes on
 * exactly what it received. To add a call, add one row here and define that function in
 * talvane::calls beside the code it uses; its declaration then comes from the expansion below.
 */
#pragma once
// The SDK's calls that use the connection, one row each: its name, its
// parameters and the arguments it passes on. Each is defined in namespace
// talvane::calls beside the code it uses; exports.cpp makes each row the
// exported C function of the same name, which holds the connection while the
// call runs (session.h, ConnectionUse). Connecting, disconnecting and what
// needs no connection are exported where they are defined.

#include <cstdint>

#include "talvane.h"

// Each row is CALL(name, parameters, arguments). Both lists sit in their own parentheses, so the
// commas inside them stay within a single macro argument. A call with no parameters writes (void)
// as its parameter list and () as its argument list. The trailing backslashes splice every row
// into one macro definition, so a row cannot end in a // comment (it would swallow the rest of the
// table), and a missing backslash ends the table early.
#define TALVANE_CALLS(CALL)                                                                        \
    CALL(kvxGetAsyncResult, (uint32_t * type, void* result), (type, result))                       \
    CALL(kvxCancelIo, (void), ())                                                                  \
    CALL(kvxReadConfigStream, (char* buffer, uint32_t bufferSize, uint32_t* length),               \
         (buffer, bufferSize, length))                                                             \
    CALL(kvxWriteConfigStream, (const char* data, uint32_t length), (data, length))                \
    CALL(kvxReadConfigItem, (uint32_t storage, uint32_t item, void* record),                       \
         (storage, item, record))                                                                  \
    CALL(kvxWriteConfigItem, (uint32_t item, void* record), (item, record))                        \
    CALL(kvxSetConfigItemToDefaults, (uint32_t item), (item))                                      \
    CALL(kvxReadImagerCapabilities, (ImagerCapabilities * capabilities), (capabilities))           \
    CALL(kvxReadSymbologyConfig, (int32_t current, int32_t symbology, void* record),               \
         (current, symbology, record))                                                             \
    CALL(kvxWriteSymbologyConfig, (int32_t symbology, void* record), (symbology, record))          \
    CALL(kvxSetSymbologyDefaults, (int32_t symbology), (symbology))                                \
    CALL(kvxEnableDisableSymbology, (int32_t symbology, int32_t enable), (symbology, enable))      \
    CALL(kvxReadSymbologyRangeMaxMin, (int32_t symbology, int32_t * min, int32_t * max),           \
         (symbology, min, max))                                                                    \
    CALL(kvxCaptureBarcode, (DecodeResult * result, int32_t timeout, int32_t wait),                \
         (result, timeout, wait))                                                                  \
    CALL(kvxCaptureRawBarcode, (DecodeResult * result, int32_t timeout, int32_t wait),             \
         (result, timeout, wait))                                                                  \
    CALL(kvxSetBarcodeDataCodePage, (void), ())                                                    \
    CALL(kvxAcquireImage,                                                                          \
         (ImageRecord * image, void* transfer, ImageAcquisitionConfig* acquisition, int32_t wait), \
         (image, transfer, acquisition, wait))                                                     \
    CALL(kvxGetLastImage, (ImageRecord * image, void* transfer, int32_t wait),                     \
         (image, transfer, wait))                                                                  \
    CALL(kvxAcquireIntelligentImage,                                                               \
         (IntelligentImageRequest * request, DecodeResult * decode, int32_t timeout,               \
          ImageRecord * image, int32_t wait),                                                      \
         (request, decode, timeout, image, wait))                                                  \
    CALL(kvxRawAcquireIntelligentImage,                                                            \
         (IntelligentImageRequest * request, DecodeResult * decode, int32_t timeout,               \
          ImageRecord * image, int32_t wait),                                                      \
         (request, decode, timeout, image, wait))                                                  \
    CALL(kvxSendMessage,                                                                           \
         (const void* message, uint32_t length, int32_t raw, void* reply, uint32_t replySize,      \
          uint32_t* replyLength),                                                                  \
         (message, length, raw, reply, replySize, replyLength))                                    \
    CALL(kvxSendActionCommand, (int32_t action, int32_t value), (action, value))                   \
    CALL(kvxSendPlugAndPlayCommand, (int32_t command), (command))                                  \
    CALL(kvxUpgradeFirmware, (const char* file, uint32_t* percent, uint32_t window),               \
         (file, percent, window))                                                                  \
    CALL(kvxUpgradeBootCode, (const char* file, uint32_t* percent, uint32_t window),               \
         (file, percent, window))                                                                  \
    CALL(kvxSetHardwareLineDllFileName, (const char* file), (file))                                \
    CALL(kvxStartImageStream, (void), ())                                                          \
    CALL(kvxReadEngineInfo, (EngineInfo_t * info), (info))

namespace talvane::calls {
// Pastes the parenthesized parameter list straight after the name and ignores the argument list.
// For example, the kvxSetConfigItemToDefaults row becomes TALVANE_API uint32_t
// kvxSetConfigItemToDefaults (uint32_t item); and the kvxCancelIo row becomes TALVANE_API uint32_t
// kvxCancelIo (void);.
#define TALVANE_DECLARE_CALL(name, parameters, arguments) TALVANE_API uint32_t name parameters;
// Expands once for each row, in table order, so every call in the table gets a declaration here.
// The helper is undefined right after, so its name does not leak into files that include this
// header, and another expansion can define a macro of the same name without a clash.
TALVANE_CALLS(TALVANE_DECLARE_CALL)
#undef TALVANE_DECLARE_CALL
}  // namespace talvane::calls
