// The Imaging window itself (offscreen) through libtalvane against the
// engine simulator on a pseudo-terminal: set-up and the format switch,
// captures shown pixel for pixel, scrolling, pictures the engine sends by
// itself and their auto-save, Save Image in each format, Image Path, the
// restore on close, each failure with its box; then the view's command. A
// screenshot of the window with a picture is kept with the test results.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "control_by_id.h"
#include "imager_sdk_fake.h"
#include "link/talvane_sdk.h"
#include "models/imaging_dialog.h"
#include "res/ids.h"
#include "shell/brindle_view.h"
#include "shell_test_support.h"
#include "sim/engine_device.h"
#include "sim/pty_runner.h"
#include "talvane.h"
#include "test_artefacts.h"

namespace brindle {
namespace {

using testing::whenModal;
namespace ctl = res::ctl;

// The text the tests expect in the one box shown when the window cannot connect, whether the baud
// code is refused or no engine answers on the port.
const std::string kConnectBox =
    "Failed to connect.\nPlease check your device or Com port settings!";

// An 8-bit picture using every grey level, or one of black and white only.
std::string greyPixels(int width, int height, int seed = 0) {
    // Each byte is (x * 7 + y * 3 + seed) & 0xFF in row-major order: for example, x = 1, y = 2 and
    // seed 0 give 13 at index 2 * width + 1. A different seed gives a picture that differs from
    // the default one.
    std::string p(static_cast<std::size_t>(width * height), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[static_cast<std::size_t>(y * width + x)] =
                static_cast<char>((x * 7 + y * 3 + seed) & 0xFF);
    return p;
}
std::string blackAndWhite(int width, int height) {
    // Alternates black and white in blocks 4 pixels wide and 3 high. For example, x = 5, y = 0
    // gives (1 + 0) % 2 = 1, so white, and x = 5, y = 3 gives 2 % 2 = 0, so black.
    std::string p(static_cast<std::size_t>(width * height), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[static_cast<std::size_t>(y * width + x)] = ((x / 4 + y / 3) % 2) ? '\xFF' : '\0';
    return p;
}
// Copies row by row into scanLine(y) because QImage pads each scan line to a 32-bit boundary. A
// single copy of the whole buffer would shear any picture whose width is not a multiple of 4.
QImage pictureOf(const std::string& pixels, int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + y * width, width, image.scanLine(y));
    return image;
}
// Compares pixels only: a shown, loaded or saved image may come in another QImage format. QImage
// equality also weighs format and colour table.
QImage grey(const QImage& image) {
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// Keeps the event loop running while polling, for up to 10 seconds. It returns false on timeout,
// which the callers' ASSERTs turn into a failure.
bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 10000);
}

using testing::child;

// Chooses `name` and `filter` in the next file dialog and accepts it.
void chooseFile(const QString& name, int filter) {
    // Only registers a handler, so it must be called before the call that opens the file dialog,
    // whose exec blocks. An out-of-range filter index selects an empty filter string, since
    // value() returns a default QString.
    whenModal<QFileDialog>([name, filter](QFileDialog* dialog) {
        dialog->selectNameFilter(dialog->nameFilters().value(filter));
        testing::chooseInFileDialog(dialog, name);
        static_cast<QDialog*>(dialog)->accept();
    });
}

// The engine on COM1, the SDK's machine settings in a scratch folder.
class ImagingWindow : public ::testing::Test {
protected:
    // The folder name carries the process id, so concurrent test processes do not share settings.
    // The empty Talvane.ini under VELMORA becomes the SDK's machine settings through
    // XDG_CONFIG_DIRS. FENNICK_PORTS maps COM1 to the simulator's pseudo-terminal. IMGFMT 5 is the
    // format each test expects back after close, and the 600x500 picture makes both scroll bars
    // appear.
    void SetUp() override {
        settingsRoot = std::filesystem::temp_directory_path() /
                       ("brindle-imaging-" + std::to_string(::getpid()));
        std::filesystem::create_directories(settingsRoot / "VELMORA");
        std::ofstream(settingsRoot / "VELMORA" / "Talvane.ini") << "";
        ::setenv("XDG_CONFIG_DIRS", settingsRoot.c_str(), 1);
        ::setenv("FENNICK_PORTS", ("COM1=" + runner->path()).c_str(), 1);
        engine.setValue("IMGFMT", "5");
        setPicture(greyPixels(600, 500), 600, 500);
    }
    void TearDown() override {
        // Disconnects while the pseudo-terminal still exists. Only then is the runner destroyed
        // and the scratch settings removed.
        sdk.kvxDisconnect();
        runner.reset();
        std::filesystem::remove_all(settingsRoot);
        ::unsetenv("XDG_CONFIG_DIRS");
        ::unsetenv("FENNICK_PORTS");
    }
    // Keeps what the engine delivers and the expected QImage in step. Every later comparison with
    // `picture` relies on this.
    void setPicture(const std::string& pixels, int width, int height) {
        engine.setPicture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels);
        picture = pictureOf(pixels, width, height);
    }
    QString file(const QString& name) const { return dir.path() + "/" + name; }

    // Runs the window with `act` inside it; `act` ends it (else OK).
    int run(std::function<void(CXandrel*)> act, ImagerSdk* with = nullptr) {
        // The window gets `settings` and `serial` by address or reference, and tests read
        // `settings` after the run to see what it wrote back. If `act` leaves the window open, it
        // is accepted, so exec returns QDialog::Accepted.
        CXandrel dialog(settings, &serial, with ? *with : sdk, ui, nullptr, &log);
        whenModal<CXandrel>([act](CXandrel* d) {
            act(d);
            if (d->isVisible())
                d->accept();
        });
        return dialog.exec();
    }
    // Presses Capture and waits for the capture to end.
    static void capture(CXandrel* d) {
        // The spy is made before the click, so a capture that ends very quickly is still seen.
        QSignalSpy ended(d, &CXandrel::captureEnded);
        auto* button = child<QPushButton>(*d, ctl::kImagingCapture);
        button->click();
        // The capture runs in the background, so right after the click the window must still
        // report it as running.
        EXPECT_TRUE(d->capturing()) << "the engine works";
        // Capture has the focus: it stays (enabled) and refuses meanwhile,
        // so that the focus does not move.
        EXPECT_EQ(button->isEnabled(), d->focusWidget() == button);
        ASSERT_TRUE(waitFor([&] { return !ended.isEmpty(); }));
        EXPECT_TRUE(button->isEnabled());
        QObject::disconnect(d, &CXandrel::captureEnded, d, nullptr);
    }
    std::vector<std::string> menuCommands() const {
        // Keeps only frames that begin with the three-byte menu prefix and strips that prefix. For
        // example, a frame ending in "imgfmt8." yields "imgfmt8.".
        std::vector<std::string> out;
        for (const std::string& frame : engine.commands())
            if (frame.starts_with("\x16M\r"))
                out.push_back(frame.substr(3));
        return out;
    }

    std::filesystem::path settingsRoot;
    sim::EngineDevice engine;
    // Declared after `engine`, so the engine exists when the runner is built from it. The
    // unique_ptr lets TearDown destroy the runner before `sdk` and the scratch folder go.
    std::unique_ptr<sim::PtyRunner> runner = std::make_unique<sim::PtyRunner>(engine);
    TalvaneSdk sdk;
    RecordingInteraction ui;
    std::ostringstream log;
    QTemporaryDir dir;
    // Default-constructed. Tests inspect it after a run for what the window stored in it, such as
    // the image path and the auto-save flag.
    ImageSettings settings;
    // 13 is the baud code the failure test restores after trying 8, which the window refuses.
    SerialPortSettings serial{0, 13, 1, 0, 0, 0};
    QImage picture;
};

TEST_F(ImagingWindow, CaptureShowsThePictureScrollsAndCloseRestoresTheFormat) {
    const int result = run([&](CXandrel* d) {
        const QString pictures = QDir::homePath() + "/Pictures/Temp.bmp";
        // The settings start with no path chosen, yet the window has filled in the home Pictures
        // folder by the time `act` runs.
        EXPECT_EQ(settings.imagePath, pictures.toStdString()) << "the default path";
        EXPECT_EQ(child<QLineEdit>(*d, ctl::kImagingPath)->text(), pictures);
        EXPECT_FALSE(child<QLineEdit>(*d, ctl::kImagingPath)->isEnabled());
        EXPECT_FALSE(child<QPushButton>(*d, ctl::kImagingPathButton)->isEnabled());
        // Opening the window switched the engine from the IMGFMT 5 found at set-up to 8.
        EXPECT_EQ(engine.value("IMGFMT"), "8") << "switched to BMP for the window";

        capture(d);
        ASSERT_FALSE(d->shownImage().isNull());
        EXPECT_EQ(grey(d->shownImage()), picture) << "pixel for pixel";
        auto* vertical = child<QScrollBar>(*d, ctl::kImagingVerticalBar);
        auto* horizontal = child<QScrollBar>(*d, ctl::kImagingHorizontalBar);
        EXPECT_TRUE(vertical->isVisible());
        EXPECT_TRUE(horizontal->isVisible());
        // The range is the picture's overflow. For example, a display 400 wide gives 600 - 400 =
        // 200.
        EXPECT_EQ(horizontal->maximum(), 600 - d->displayRect().width());
        EXPECT_EQ(vertical->maximum(), 500 - d->displayRect().height());
        EXPECT_EQ(d->drawPosition(), d->displayRect().topLeft());

        // Page steps of 30 across and 10 down, stopping at the ends.
        horizontal->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // One horizontal page step moves the picture 30 pixels.
        EXPECT_EQ(d->scrollOffset().x(), 30);
        vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
        vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // Two vertical page steps of 10 reach the maximum only if it is at most 20. For example, a
        // display 480 high gives 500 - 480 = 20 = 10 + 10.
        EXPECT_EQ(d->scrollOffset().y(), vertical->maximum());
        vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
        // A single step back moves 1 pixel and leaves the horizontal offset alone.
        EXPECT_EQ(d->scrollOffset(), QPoint(30, vertical->maximum() - 1));

        // The screenshot is kept with the test results whether or not later checks pass.
        EXPECT_TRUE(d->grab().save(test::artefactPath("imaging-window.png")));

        // A new picture starts from its top-left corner again.
        capture(d);
        EXPECT_EQ(d->scrollOffset(), QPoint(0, 0));
        EXPECT_EQ(horizontal->value(), 0);
        EXPECT_EQ(vertical->value(), 0);
        EXPECT_TRUE(ui.messages().empty());
        QTest::keyClick(d, Qt::Key_Return);  // Enter ends the window with OK
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // After the window closed: the saved format was restored, both imaging options were set to 0,
    // and the engine was disconnected.
    EXPECT_EQ(engine.value("IMGFMT"), "5") << "the format found at set-up";
    EXPECT_EQ(engine.value("SHWNRD"), "0");
    EXPECT_EQ(engine.value("DECHDR"), "0");
    EXPECT_EQ(sdk.kvxEngineConnected(), 0u);
    const std::vector<std::string> sent = menuCommands();
    const std::vector<std::string> expected = {"imgfmt?.", "imgfmt8.", "imgfmt5.", "SHWNRD0.",
                                               "DECHDR0."};
    // Other menu commands may be sent while connecting, so only the imaging ones are compared, in
    // the order sent.
    std::vector<std::string> imaging;
    for (const std::string& s : sent)
        if (s.starts_with("imgfmt") || s.starts_with("SHWNRD") || s.starts_with("DECHDR"))
            imaging.push_back(s);
    EXPECT_EQ(imaging, expected);
}

TEST_F(ImagingWindow, TiffEngineFormatShowsTheBilevelPictureAndEscRestoresIt) {
    // Engine format 2 is switched to 1 while the window is open.
    engine.setValue("IMGFMT", "2");
    setPicture(blackAndWhite(64, 40), 64, 40);
    const int result = run([&](CXandrel* d) {
        EXPECT_EQ(engine.value("IMGFMT"), "1");
        capture(d);
        EXPECT_EQ(grey(d->shownImage()), picture);
        // Narrower and lower than the display: centred, no bars.
        EXPECT_FALSE(child<QScrollBar>(*d, ctl::kImagingVerticalBar)->isVisible());
        EXPECT_FALSE(child<QScrollBar>(*d, ctl::kImagingHorizontalBar)->isVisible());
        // The picture is centred in the display. For example, a display 400 by 300 puts the 64x40
        // picture at offset (168, 130).
        EXPECT_EQ(d->drawPosition(),
                  d->displayRect().topLeft() + QPoint((d->displayRect().width() - 64) / 2,
                                                      (d->displayRect().height() - 40) / 2));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // Esc rejects the window, yet the format is restored just as on OK.
    EXPECT_EQ(engine.value("IMGFMT"), "2");
}

TEST_F(ImagingWindow, PicturesTheEngineSendsAreShownAndAutoSaved) {
    settings.autoSaveImage = true;
    settings.imagePath = file("auto.bmp").toStdString();
    run([&](CXandrel* d) {
        EXPECT_TRUE(child<QLineEdit>(*d, ctl::kImagingPath)->isEnabled());
        QSignalSpy shown(d, &CXandrel::imageShown);
        // The engine sends the picture unasked, with no Capture pressed, so the window must pick
        // it up from the link itself.
        engine.sendRaw(engine.picturePacket());
        ASSERT_TRUE(waitFor([&] { return shown.size() == 1; }));
        EXPECT_EQ(grey(d->shownImage()), picture);
        QImage saved(file("auto.bmp"), "BMP");
        EXPECT_EQ(grey(saved), picture);

        // The next one replaces it, on screen and in the same file.
        setPicture(greyPixels(120, 90, 77), 120, 90);
        engine.sendRaw(engine.picturePacket());
        ASSERT_TRUE(waitFor([&] { return shown.size() == 2; }));
        EXPECT_EQ(grey(d->shownImage()), picture);
        EXPECT_EQ(grey(QImage(file("auto.bmp"), "BMP")), picture);
        // The second picture overwrote the first, and no other file was made in the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"auto.bmp"});
    });
    EXPECT_TRUE(ui.messages().empty());
}

// Started from a folder that others share, with Auto Save Image on and no
// image file chosen: each picture lands in the user's pictures folder, made
// private for it, and nothing in the folder the program was started in.
TEST_F(ImagingWindow, AutoSavedPicturesGoToTheUsersOwnFolderByDefault) {
    QTemporaryDir home;
    QTemporaryDir shared;
    // HOME and the current folder are restored after the run but before the checks, so the rest of
    // the process sees them as before.
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldCurrent = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(home.path()));
    QDir::setCurrent(shared.path());
    // An empty image path with auto-save on, so the window must choose a path itself.
    settings = {"", true};
    run([&](CXandrel* d) {
        QSignalSpy shown(d, &CXandrel::imageShown);
        engine.sendRaw(engine.picturePacket());
        ASSERT_TRUE(waitFor([&] { return shown.size() == 1; }));
    });
    QDir::setCurrent(oldCurrent);
    qputenv("HOME", oldHome);
    const QString pictures = home.path() + "/Pictures";
    EXPECT_EQ(settings.imagePath, (pictures + "/Temp.bmp").toStdString());
    EXPECT_EQ(grey(QImage(pictures + "/Temp.bmp", "BMP")), picture);
    // Every group and other permission bit must be clear on the folder the window created.
    EXPECT_EQ(QFileInfo(pictures).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                   QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions())
        << "the pictures folder made for it is open to others";
    // Hidden entries are counted too, so no stray or temporary file may be left in the folder the
    // program started in.
    EXPECT_TRUE(
        QDir(shared.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ImagingWindow, SaveImageInEachFormat) {
    setPicture(greyPixels(48, 30), 48, 30);
    run([&](CXandrel* d) {
        // Before any capture, Save Image shows the box and writes nothing.
        d->OnSaveImage();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "Image not exist!");
        // Clears the box so that the final size check counts only the mismatch box.
        ui.clear();
        capture(d);

        const struct {
            const char* typed;
            int filter;  // 0 BMP, 1 JPEG, 2 TIFF
            const char* saved;
            const char* format;
        } cases[] = {{"one", 1, "one.jpg", "JPEG"},
                     {"TWO.BMP", 1, "TWO.BMP", "BMP"},
                     {"three.tif", 0, "three.tif", "TIFF"},
                     {"four", 2, "four.tif", "TIFF"},
                     {"five", 0, "five.bmp", "BMP"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            chooseFile(file(c.typed), c.filter);
            d->OnSaveImage();
            QImage back;
            ASSERT_TRUE(back.load(file(c.saved), c.format));
            back = grey(back);
            ASSERT_EQ(back.size(), picture.size());
            // JPEG is lossy, so it is judged by the mean absolute difference over 48 * 30 = 1440
            // pixels. Because of integer division, any total up to 8639 passes.
            if (std::string(c.format) == "JPEG") {
                long total = 0;
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 48; ++x)
                        total += std::abs(back.scanLine(y)[x] - picture.constScanLine(y)[x]);
                EXPECT_LE(total / (48 * 30), 6);
            } else {
                EXPECT_EQ(back, picture);
            }
        }
        // An unknown extension is refused with a box, and no file is created.
        chooseFile(file("six.xyz"), 0);
        d->OnSaveImage();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "Image type not match!");
        EXPECT_FALSE(QFile::exists(file("six.xyz")));
    });
}

// Every text is whole: no check box, label, button or group box is smaller
// than its text needs in the window's font, and the window still fits the
// screen the programs are made for.
TEST_F(ImagingWindow, EveryControlIsAsLargeAsItsText) {
    // The window is built but never shown or run, so the sizes checked are those its construction
    // set.
    CXandrel dialog(settings, &serial, sdk, ui, nullptr, &log);
    int controls = 0;
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w) &&
            !qobject_cast<QGroupBox*>(w))
            continue;
        ++controls;
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
        EXPECT_GE(w->height(), w->sizeHint().height()) << w->objectName().toStdString();
    }
    // Exactly six buttons, labels and group boxes are expected. One more or fewer fails, even if
    // each is large enough.
    EXPECT_EQ(controls, 6) << "three buttons, the check box, two group boxes";
    auto* box = child<QCheckBox>(dialog, ctl::kImagingAutoSave);
    const int text = box->fontMetrics().horizontalAdvance(box->text());
    // A check box needs its indicator, the spacing after it and the full text width.
    const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                          box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    EXPECT_GE(box->width(), indicator + text);
    // Nothing overlaps in the auto-save row.
    auto* path = child<QLineEdit>(dialog, ctl::kImagingPath);
    auto* pathButton = child<QPushButton>(dialog, ctl::kImagingPathButton);
    EXPECT_LT(box->geometry().right(), path->geometry().left());
    EXPECT_LT(path->geometry().right(), pathButton->geometry().left());
    // The window must fit within 1024 by 740.
    EXPECT_LE(dialog.width(), 1024);
    EXPECT_LE(dialog.height(), 740);
}

// A picture larger than the display along one axis only: the bar along it
// lies outside the picture control, so the whole picture can be scrolled
// into view.
TEST_F(ImagingWindow, ScrollBarsLieOutsideThePictureArea) {
    // The expected visibility is worked out from the picture area itself, so each size is checked
    // against whichever axes it overflows.
    const QSize sizes[] = {{640, 480}, {480, 640}, {600, 500}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
        setPicture(greyPixels(size.width(), size.height()), size.width(), size.height());
        run([&](CXandrel* d) {
            capture(d);
            const QRect area = child<QWidget>(*d, ctl::kImagingPicture)->geometry();
            auto* vertical = child<QScrollBar>(*d, ctl::kImagingVerticalBar);
            auto* horizontal = child<QScrollBar>(*d, ctl::kImagingHorizontalBar);
            EXPECT_EQ(horizontal->isVisible(), size.width() > area.width());
            EXPECT_EQ(vertical->isVisible(), size.height() > area.height());
            for (QScrollBar* bar : {vertical, horizontal})
                EXPECT_FALSE(bar->geometry().intersects(area)) << bar->objectName().toStdString();
            // QRect's bottom() and right() are inclusive, so +1 means the bar begins right after
            // the area, with no gap.
            EXPECT_EQ(horizontal->geometry().top(), area.bottom() + 1);
            EXPECT_EQ(vertical->geometry().left(), area.right() + 1);
        });
    }
}

// Save Image and Image Path open their file dialog in the folder of the
// current image file.
TEST_F(ImagingWindow, FileDialogsStartInTheImageFilesFolder) {
    // The image file's folder exists, although the image file does not.
    QDir(dir.path()).mkpath("shots");
    settings.imagePath = file("shots/scan.tif").toStdString();
    run([&](CXandrel* d) {
        capture(d);
        for (int button : {ctl::kImagingSave, ctl::kImagingPathButton}) {
            SCOPED_TRACE(button);
            QString opened;
            whenModal<QFileDialog>([&opened](QFileDialog* dialog) {
                opened = dialog->directory().absolutePath();
                // Cancelling leaves the stored image path unchanged, as the check after the run
                // confirms.
                static_cast<QDialog*>(dialog)->reject();
            });
            if (button == ctl::kImagingPathButton)
                child<QCheckBox>(*d, ctl::kImagingAutoSave)->click();  // enables Image Path
            child<QPushButton>(*d, button)->click();
            EXPECT_EQ(opened, file("shots"));
        }
    });
    EXPECT_EQ(settings.imagePath, file("shots/scan.tif").toStdString()) << "Cancel keeps it";
}

TEST_F(ImagingWindow, AutoSaveBoxAndImagePath) {
    run([&](CXandrel* d) {
        auto* box = child<QCheckBox>(*d, ctl::kImagingAutoSave);
        auto* path = child<QLineEdit>(*d, ctl::kImagingPath);
        box->click();
        // Ticking the box updates the shared settings at once, not only on OK.
        EXPECT_TRUE(settings.autoSaveImage) << "the application's flag, at once";
        EXPECT_TRUE(path->isEnabled());
        EXPECT_TRUE(child<QPushButton>(*d, ctl::kImagingPathButton)->isEnabled());

        // Filter 1 is JPEG, so "pic" becomes pic.jpg.
        chooseFile(file("pic"), 1);
        d->OnImagePath();
        EXPECT_EQ(settings.imagePath, file("pic.jpg").toStdString());
        EXPECT_EQ(path->text(), file("pic.jpg"));
        // .png matches no filter, so the box appears and the earlier path stays.
        chooseFile(file("pic.png"), 0);
        d->OnImagePath();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "Image type not match!");
        EXPECT_EQ(settings.imagePath, file("pic.jpg").toStdString()) << "kept";

        capture(d);
        QImage saved;
        // The capture is auto-saved in the format the path's extension names.
        EXPECT_TRUE(saved.load(file("pic.jpg"), "JPEG")) << "auto-saved as JPEG";
        box->click();
        EXPECT_FALSE(settings.autoSaveImage);
        EXPECT_FALSE(path->isEnabled());
    });
}

// Choosing Image Path writes nothing, so a file that is there is taken
// without a question; Save Image, which writes it, asks whether to replace
// it, and No leaves it as it was.
TEST_F(ImagingWindow, OnlyWhatWritesAsksWhetherToReplaceAFile) {
    // The file holds text, not a picture. It must still hold exactly that text at the end, proving
    // nothing overwrote it.
    testing::writeFile(file("there.bmp"), "there");
    QStringList asked;
    QTimer boxes;
    // Every 5 ms, any modal message box is answered No and its text recorded. This covers
    // questions that appear inside blocking calls.
    QObject::connect(&boxes, &QTimer::timeout, &boxes, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked << box->text();
            box->button(QMessageBox::No)->click();
        }
    });
    boxes.start(5);
    // Chooses the file in the next file dialog; a dialog that stays open (No
    // to its question) is then cancelled.
    const auto chooseThere = [this] {
        // After No to a question, the dialog stays open, so it is cancelled to let the blocking
        // call return.
        whenModal<QFileDialog>([this](QFileDialog* dialog) {
            testing::chooseInFileDialog(dialog, file("there.bmp"));
            static_cast<QDialog*>(dialog)->accept();
            if (dialog->isVisible())
                dialog->reject();
        });
    };
    run([&](CXandrel* d) {
        capture(d);
        child<QCheckBox>(*d, ctl::kImagingAutoSave)->click();
        chooseThere();
        d->OnImagePath();
        // Choosing Image Path raised no question, and the existing file was taken as the path.
        EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
        EXPECT_EQ(settings.imagePath, file("there.bmp").toStdString());

        asked.clear();
        chooseThere();
        d->OnSaveImage();
        // Save Image asked exactly once, naming only the file.
        EXPECT_EQ(asked, QStringList{"there.bmp already exists.\nDo you want to replace it?"});
    });
    QFile there(file("there.bmp"));
    ASSERT_TRUE(there.open(QIODevice::ReadOnly));
    EXPECT_EQ(there.readAll(), "there");
    EXPECT_TRUE(ui.messages().empty());
}

// However the box is ticked, auto-save is on and the next capture is saved:
// by the toggle action assistive technology offers (voice control, switch
// access, a screen reader's activate command), and by Space.
TEST_F(ImagingWindow, AutoSaveTickedEitherWaySavesTheNextCapture) {
    const struct {
        const char* way;
        std::function<void(QCheckBox*)> tick;
    } ways[] = {
        {"toggle action",
         [](QCheckBox* box) {
             QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
             ASSERT_NE(face, nullptr);
             ASSERT_NE(face->actionInterface(), nullptr);
             face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
        {"Space", [](QCheckBox* box) { QTest::keyClick(box, Qt::Key_Space); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // Reset on each pass, because the previous run left auto-save on.
        settings.autoSaveImage = false;
        // Each way saves to its own file, for example "toggle action" gives toggle-action.bmp.
        const QString saved = file(QString::fromLatin1(w.way).replace(' ', '-') + ".bmp");
        settings.imagePath = saved.toStdString();
        run([&](CXandrel* d) {
            auto* box = child<QCheckBox>(*d, ctl::kImagingAutoSave);
            w.tick(box);
            EXPECT_TRUE(box->isChecked());
            EXPECT_TRUE(settings.autoSaveImage);
            EXPECT_TRUE(child<QPushButton>(*d, ctl::kImagingPathButton)->isEnabled());
            capture(d);
        });
        // The auto-saved file is checked after the window has closed.
        EXPECT_EQ(grey(QImage(saved, "BMP")), picture);
    }
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ImagingWindow, EachFailureWithItsBox) {
    {
        SCOPED_TRACE("a baud code the SDK's record cannot take");
        // Baud code 8 is refused before anything reaches the port. exec returns Rejected and the
        // window never stays visible.
        serial.baudCode = 8;
        CXandrel dialog(settings, &serial, sdk, ui, nullptr, &log);
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, kConnectBox);
        EXPECT_TRUE(engine.commands().empty()) << "nothing sent";
        serial.baudCode = 13;
        ui.clear();
    }
    {
        SCOPED_TRACE("no engine on the port");
        ::setenv("FENNICK_PORTS", ("COM1=" + file("nothing").toStdString()).c_str(), 1);
        CXandrel dialog(settings, &serial, sdk, ui, nullptr, &log);
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, kConnectBox);
        // Besides the box, the failure is written to the log with its reason.
        EXPECT_TRUE(log.str().starts_with("Connect Failed: ")) << log.str();
        ::setenv("FENNICK_PORTS", ("COM1=" + runner->path()).c_str(), 1);
        ui.clear();
    }
    {
        SCOPED_TRACE("the engine takes no picture: the shown one stays");
        run([&](CXandrel* d) {
            capture(d);
            // An empty 0x0 picture makes the engine's capture fail.
            engine.setPicture(0, 0, "");
            capture(d);
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_TRUE(ui.messages()[0].text.starts_with("Capture Image Failed : "))
                << ui.messages()[0].text;
            // The failed capture leaves the previous picture on display.
            EXPECT_EQ(grey(d->shownImage()), picture);
        });
    }
}

// With the recording SDK: what the engine cannot be made to do on request.
TEST_F(ImagingWindow, UndecodablePictureAndCloseDuringACapture) {
    test::RecordingImagerSdk fake;
    // The fake stands in for the engine: its settings answer the format query, and its picture
    // bytes are not a decodable bitmap.
    fake.settings["imgfmt"] = "8";
    fake.picture = {"not a bitmap", 10, 10};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const int result = run(
        [&](CXandrel* d) {
            capture(d);
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text, "Load Image Failed");
            // The undecodable picture replaces nothing, so no image is shown.
            EXPECT_TRUE(d->shownImage().isNull());

            // The next acquire blocks until `release` is set. The shared_future is copied into the
            // handler, so it stays valid in whichever thread runs it.
            fake.onAcquire = [released] { released.wait(); };
            QSignalSpy ended(d, &CXandrel::captureEnded);
            child<QPushButton>(*d, ctl::kImagingCapture)->click();
            // Closing while a capture runs does not close at once, and the SDK is not yet
            // disconnected.
            d->reject();
            EXPECT_TRUE(d->isVisible()) << "the window waits for the capture";
            EXPECT_TRUE(fake.only("disconnect").empty());
            release.set_value();
            ASSERT_TRUE(waitFor([&] { return !ended.isEmpty(); }));
            // Once the capture ends, the pending close takes effect.
            EXPECT_FALSE(d->isVisible());
        },
        &fake);
    EXPECT_EQ(result, QDialog::Rejected);
    // Exactly one disconnect, made after the capture finished.
    EXPECT_EQ(fake.only("disconnect").size(), 1u);
}

// ---- the view's command ----

class ImagingCommand : public testing::ShellFixture {};

TEST_F(ImagingCommand, OpensTheWindowForTheImagerModelAndOkMarksTheDocument) {
    sim::EngineDevice engine;
    sim::PtyRunner runner(engine);
    ::setenv("FENNICK_PORTS", ("COM1=" + runner.path()).c_str(), 1);
    ASSERT_TRUE(start());
    // Sets the model before OnNewDocument, and the serial settings after it, so the document uses
    // this model and the baud code 13.
    doc().modelIndex = 10;
    doc().OnNewDocument();
    doc().serialPortSettings = {0, 13, 1, 0, 0, 0};
    // Clears the flag so that only the command's own effect is measured.
    doc().SetModifiedFlag(false);
    whenModal<CXandrel>([](CXandrel* d) { d->reject(); });
    run(res::cmd::kImagingDialog);
    // Cancel leaves the document unmarked, yet the application's image path has still been filled
    // in with the default.
    EXPECT_FALSE(doc().IsModified());
    EXPECT_EQ(QString::fromStdString(shell_->app().imageSettings.imagePath),
              QDir::homePath() + "/Pictures/Temp.bmp");
    whenModal<CXandrel>([](CXandrel* d) { d->accept(); });
    run(res::cmd::kImagingDialog);
    // OK marks the document modified.
    EXPECT_TRUE(doc().IsModified());
    EXPECT_TRUE(ui_.messages().empty());
    ::unsetenv("FENNICK_PORTS");
}

}  // namespace
}  // namespace brindle
