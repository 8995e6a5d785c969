#pragma once
// The Imaging window on the recording imager SDK, for the tests that drive
// it by keys, and pictures for the SDK to deliver.

#include <QBuffer>
#include <QImage>
#include <string>

#include "app/interaction.h"
#include "imager_sdk_fake.h"
#include "models/imaging_dialog.h"

namespace brindle::test {

// A grey picture of `width` x `height` as a BMP file's bytes.
inline std::string bmpPicture(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(128);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return buffer.data().toStdString();
}

// The window with auto-save off and an image path nobody can write.
struct ImagingOnFake {
    RecordingImagerSdk sdk;
    RecordingInteraction ui;
    ImageSettings settings{"/nonexistent/Temp.bmp", false};
    SerialPortSettings serial{0, 7, 1, 0, 0, 0};
    CXandrel dialog{settings, &serial, sdk, ui};
};

}  // namespace brindle::test
