// The SDK's error texts.
#include <cstring>
#include <string_view>

#include "items.h"
#include "talvane.h"

namespace talvane {
namespace {

// One error code and the text kvxGetErrorMessage hands out for it.
struct ErrorText {
    uint32_t code;
    const char* text;
};

// Codes are searched in order, and the first match wins. Codes with no entry, such as 5 or 24 to
// 256, get "Undefined Error". Codes 21 and 273 share one text.
constexpr ErrorText kErrorTexts[] = {
    {0, "Success"},
    {1, "Bad File Name"},
    {2, "Connection Not Supported."},
    {3, "Invalid Image Region Was Specified."},
    {4, "Failed To Communicate With Imager."},
    {6, "Error Cccurred During A File Operation."},
    {7, "Selected File Is Incompatible With Imager."},
    {8, "Selected File Is Invalid Or Corrupt."},
    {9, "Unable To Allocate Memory."},
    {10, "No Bar Code Found."},
    {11, "Error Opening Selected Port."},
    {12, "No Image Available From Imager."},
    {13, "Critical Error!  Imager Did Not Respond."},
    {14, "Imager Not Connected."},
    {15, "An Invalid Function Parameter Was Specified."},
    {16, "Unsupported Function."},
    {17, "An Error Occurred While Attempting To Upgrade Engine Firmware."},
    {18, "A Menu Symbol Was Decoded."},
    {19, "The Imager Firmware Is Corrupted And Should Be Re-Flashed."},
    {20, "Trigger Released."},
    {21, "The Device Did Not Capture A Valid Image For Intelligent Imaging."},
    {22, "The Captured Image Is Too Large To Perform Intelligent Imaging"},
    {23, "Buffer For Returned Data Too Small"},
    {257, "Start Async Read Thread Failed"},
    {258, "Stop Async Read Thread Failed"},
    {259, "Async Read Thread Not Initialized"},
    {260, "Structure Size Mismatch"},
    {261, "Action Cancelled By User"},
    {262, "Menu Command Failed"},
    {263, "Compress Data Failed"},
    {264, "Decompress Data Failed"},
    {265, "Capture Image Failed"},
    {266, "Retrieve Image Failed"},
    {267, "Connected: Imager Running Boot Code"},
    {268, "Baud Rate Too Fast For Driver"},
    {269, "Data Bits,Parity,Stopbits Combination Not Supported"},
    {270, "Unicode Code Pages Unsupported"},
    {271, "Unspecified Error"},
    {272, "No Intelligent Image Decode"},
    {273, "The Device Did Not Capture A Valid Image For Intelligent Imaging."},
    {274, "Error Transferring Intelligent Image"},
    {275, "DLL File Not Found Or No Useable Functions"},
    {279, "Symbology Has No Max/Min"},
    {280, "Received Barcode Data Corrupt"},
};

// A linear search over the table. The texts are string literals, so the view stays valid after the
// call.
std::string_view errorText(uint32_t code) {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code)
            return e.text;
    return "Undefined Error";
}

}  // namespace
}  // namespace talvane

// Copies the text for code into the caller's buffer with a terminating NUL. size counts the
// terminator: "Success" has 7 characters and needs a size of at least 8. A size of 0 always gives
// KVX_ERR_BUFFER_TOO_SMALL.
extern "C" TALVANE_API uint32_t kvxGetErrorMessage(uint32_t code, char* text, uint32_t size) {
    // The buffer must be readable before anything is written to it.
    if (talvane::checkPointer(text) != 0)
        return KVX_ERR_INVALID_PARAMETER;
    const std::string_view message = talvane::errorText(code);
    // A text that does not fit leaves the buffer exactly as it was.
    if (message.size() >= size)
        return KVX_ERR_BUFFER_TOO_SMALL;
    std::memcpy(text, message.data(), message.size());
    text[message.size()] = '\0';
    return KVX_SUCCESS;
}
