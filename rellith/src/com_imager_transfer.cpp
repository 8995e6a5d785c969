// CComImager: image reads and downloads.
//
// NOT BUILT YET: KModem, KTag, image reads and firmware and boot-code
// downloads. Each operation below makes the argument checks with their
// last-error codes, and otherwise fails.

#include "rellith/imager.h"

using namespace rellith;

int CComImager::ReadImageData(_tagReadImageData_t* request) {
    if (!request || !request->buffer)
        return 0;
    return 0;  // image reads come with KModem and the image formats
}

int CComImager::DownloadFirmware(const char* file, IMAGE_COMPRESS_MODES) {
    clearErrors();
    if (!file || !*file) {
        fail(kErrorFirmwareNoFileName);
        return 0;
    }
    return 0;  // the download itself comes with KModem
}

int CComImager::DownloadBootCode(const char* file) {
    clearErrors();
    if (!file || !*file) {
        fail(kErrorBootCodeNoFileName);
        return 0;
    }
    return 0;  // the download itself comes with KModem
}
