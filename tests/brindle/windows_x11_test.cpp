// Brindle's windows on a real X display: a 1280 x 720 screen with a 44-pixel
// panel along its bottom and openbox framing the windows, read back from the
// X window tree. A message box opens over the dialog whose road or worker
// raised it, transient for it, centred over it and within the work area,
// and the stacking stays main window < dialog < box, also for the first box
// of its kind and in loops; dialogs are transient for the main window. The
// sheets that are higher than such a screen and the New, firmware,
// Imaging and editor windows lie within the work area with their buttons,
// and Tab brings each control of a scrolled page into view.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "accessible_names.h"
#include "app/qt_interaction.h"
#include "desktop_session.h"
#include "export_test_support.h"
#include "firmware/download_dialog.h"
#include "fitted_windows.h"
#include "link/export_dialog.h"
#include "link/host_port_dialogs.h"
#include "pages/data_format_command_dialog.h"
#include "pages/data_format_editor.h"
#include "pages/prefix_suffix_editor.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "pages/supplementary_dialog.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/brindle_view.h"
#include "shell_test_support.h"
#include "test_artefacts.h"
#include "window_place.h"
#include "x_window_checks.h"
#include "x_windows.h"

namespace brindle {
namespace {

namespace cmd = res::cmd;
using fennick::test::kDesktopWaitMs;
using fennick::test::XRect;
using fennick::test::XWindows;

// The desktop's window tree while a test runs.
XWindows* x = nullptr;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr int kPanelHeight = 44;

::testing::AssertionResult framed(const QWidget& window) {
    return fennick::test::placedOnX(*x, window);
}

XRect frameRect(const QWidget& window) {
    return fennick::test::frameOnX(*x, window);
}

// Where `w` lies on the screen, read from its window's place on the root.
XRect onScreen(const QWidget& w) {
    const XRect client = x->rect(w.window()->winId());
    const QPoint at = w.mapTo(w.window(), QPoint(0, 0));
    return {client.x + at.x(), client.y + at.y(), w.width(), w.height()};
}

// What a message box showed and where, with the window it opened over.
struct BoxSeen {
    std::string text;
    std::string owner;  // the title of the window it is transient for
    bool transientForOwner = false;
    bool ownerTransientForMain = false;
    XRect box;
    XRect ownerFrame;
    int mainStack = -1;
    int ownerStack = -1;
    int boxStack = -1;
};

BoxSeen measure(QMessageBox& box, QWidget& main) {
    BoxSeen seen;
    seen.text = box.text().toStdString();
    QWidget* owner = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    EXPECT_TRUE(framed(box)) << seen.text;
    if (owner == nullptr) {
        ADD_FAILURE() << seen.text << ": a box without a window it opens over";
        return seen;
    }
    EXPECT_TRUE(framed(*owner)) << seen.text;
    seen.owner = owner->windowTitle().toStdString();
    seen.transientForOwner = x->transientFor(box.winId()) == owner->winId();
    seen.ownerTransientForMain = x->transientFor(owner->winId()) == main.winId();
    seen.box = frameRect(box);
    seen.ownerFrame = frameRect(*owner);
    seen.mainStack = x->stackingIndex(x->frameOf(main.winId()));
    seen.ownerStack = x->stackingIndex(x->frameOf(owner->winId()));
    seen.boxStack = x->stackingIndex(x->frameOf(box.winId()));
    return seen;
}

// Runs `launch`, which opens a dialog modally. Once a modal D is up and
// framed, `trigger` runs on it (once); each message box that opens
// meanwhile is measured, once framed, and answered with its default button.
// A window the window manager does not place within the desktop tests'
// limit is a failure, and is closed.
template <class D>
std::vector<BoxSeen> boxesWhile(QWidget& main, const std::function<void()>& launch,
                                const std::function<void(D*)>& trigger) {
    std::vector<BoxSeen> seen;
    bool triggered = false;
    QTimer poll;
    poll.setInterval(10);
    QPointer<QWidget> waitingFor;
    QDeadlineTimer limit;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && !fennick::test::isPlacedOnX(*x, *modal)) {
            if (modal != waitingFor) {
                waitingFor = modal;
                limit.setRemainingTime(kDesktopWaitMs);
            } else if (limit.hasExpired()) {
                ADD_FAILURE() << modal->windowTitle().toStdString() << " was never placed";
                modal->close();
            }
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            poll.stop();
            seen.push_back(measure(*box, main));
            if (QAbstractButton* answer = box->defaultButton())
                answer->click();
            else
                box->done(0);
            poll.start();
        } else if (auto* dialog = qobject_cast<D*>(modal); dialog && !triggered) {
            poll.stop();
            triggered = true;
            trigger(dialog);
            poll.start();
        }
    });
    poll.start();
    launch();
    return seen;
}

void clickWhenEnabled(QDialog* dialog, int id) {
    auto* button = dialog->findChild<QPushButton*>(res::idName(id));
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, kDesktopWaitMs)) << id;
    button->click();
}

class WindowsOnX : public testing::ShellFixture {
protected:
    void SetUp() override {
        x = fennick::test::desktopWindows();
        if (x == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        ShellFixture::SetUp();
        // No real port is touched: COM1 names none.
        ::setenv("FENNICK_PORTS", "COM1=/nonexistent/port", 1);
        realBoxes_ = true;
        // The main window as the user left it.
        setProfileValue("Settings/WindowWidth", 1000);
        setProfileValue("Settings/WindowHeight", 560);
        ASSERT_TRUE(start());
        ASSERT_TRUE(framed(frame()));
    }
    void TearDown() override {
        ShellFixture::TearDown();
        ::unsetenv("FENNICK_PORTS");
    }

    void useModel(int model) {
        doc().modelIndex = model;
        doc().OnNewDocument();
    }

    // Every box seen came with `text` over the window titled `owner`, which
    // is transient for the main window and stacked above it, the box above
    // both; the box is within the work area and centred over its window.
    void expectOver(const std::vector<BoxSeen>& seen, std::size_t count, const std::string& text,
                    const std::string& owner) {
        ASSERT_EQ(seen.size(), count) << text;
        const XRect area = x->workArea();
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const BoxSeen& s = seen[i];
            SCOPED_TRACE(text + " #" + std::to_string(i + 1) + " at " + toString(s.box) + " over " +
                         toString(s.ownerFrame));
            EXPECT_EQ(s.text, text);
            EXPECT_EQ(s.owner, owner);
            EXPECT_TRUE(s.transientForOwner);
            EXPECT_TRUE(s.ownerTransientForMain);
            EXPECT_TRUE(area.contains(s.box));
            EXPECT_LT(s.mainStack, s.ownerStack);
            EXPECT_LT(s.ownerStack, s.boxStack);
            EXPECT_TRUE(fennick::test::centredOver(s.box, s.ownerFrame));
        }
    }
};

TEST_F(WindowsOnX, TheDisplayIsA1280By720ScreenWithAPanelAlongItsBottom) {
    const XRect area = x->workArea();
    EXPECT_EQ(area.width, kScreenWidth);
    EXPECT_EQ(area.height, kScreenHeight - kPanelHeight);
    EXPECT_EQ(frame().screen()->availableGeometry(), QRect(0, 0, area.width, area.height));
}

// Change Firmware > Ask with the port gone, again and again: "Device not
// ready." from the dialog's worker, over the dialog, which stays above the
// main window.
TEST_F(WindowsOnX, AsksBoxOpensOverChangeFirmwareWhichStaysAboveTheMainWindow) {
    std::vector<BoxSeen> seen;
    for (int round = 0; round < 3; ++round) {
        const std::vector<BoxSeen> more = boxesWhile<CDownload>(
            frame(), [&] { run(cmd::kDownloadProgram); },
            [](CDownload* dialog) { clickWhenEnabled(dialog, 1175); });
        seen.insert(seen.end(), more.begin(), more.end());
    }
    expectOver(seen, 3, "Device not ready.", "Change Firmware");
}

// Change Firmware > Ask with the port gone: once "Device not ready." has
// ended the dialog, the main window has the keyboard again on its client
// area (the view), which a screen reader names, and not on the menu bar.
TEST_F(WindowsOnX, WhenAsksBoxEndsChangeFirmwareTheViewHasTheFocus) {
    // The user works in the main window.
    ASSERT_TRUE(fennick::test::activateOnDesktop(frame()));
    boxesWhile<CDownload>(
        frame(), [&] { run(cmd::kDownloadProgram); },
        [](CDownload* dialog) { clickWhenEnabled(dialog, 1175); });
    // The main window has the keyboard back: the window manager gives it
    // back, or (openbox now and then gives it to no window when a dialog and
    // its box close together) the user clicks the main window.
    ASSERT_TRUE(fennick::test::activateOnDesktop(frame()))
        << "the main window never had the keyboard back";
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, shell_->view());
    EXPECT_FALSE(focus->accessibleName().isEmpty());
}

// Tool > Export Config with the port gone: the worker's box over Export.
TEST_F(WindowsOnX, ExportsBoxOpensOverTheExportDialog) {
    doc().indicationSettings.indicationGroupFlag = 1;
    const std::vector<BoxSeen> seen = boxesWhile<CExportDlg>(
        frame(), [&] { run(cmd::kExportConfig); },
        [](CExportDlg* dialog) { clickWhenEnabled(dialog, res::ctl::kExportButton); });
    expectOver(seen, 1, "Device not ready.", "Export to device");
}

// Exports that complete, one after the other, to a simulated scanner:
// "Data export complete!!!" from the worker, over Export each time.
TEST_F(WindowsOnX, DataExportCompleteOpensOverTheExportDialogEveryTime) {
    QtInteraction ui(&frame());
    std::vector<BoxSeen> seen;
    for (int round = 0; round < 3; ++round) {
        test::ExportBench bench;
        DocumentData document = test::modelDocument(4);
        document.serialPortSettings = {0, 7, 1, 0, 0, 0};
        document.indicationSettings.indicationGroupFlag = 1;
        BuildCommandLists(document, bench.lists);
        CExportDlg dialog({bench.ports.library, bench.clock, ui, bench.lists},
                          &document.serialPortSettings, 4, "Ulmasket", shell_->view());
        const std::vector<BoxSeen> more = boxesWhile<CExportDlg>(
            frame(), [&] { dialog.exec(); },
            [](CExportDlg* d) { clickWhenEnabled(d, res::ctl::kExportButton); });
        seen.insert(seen.end(), more.begin(), more.end());
    }
    expectOver(seen, 3, "Data export complete!!!", "Export to device");
}

// A box raised by a dialog's set-up the moment the dialog opens, before
// the window manager has placed it: over the dialog all the same.
TEST_F(WindowsOnX, ABoxRaisedAsItsDialogOpensOpensOverIt) {
    QtInteraction ui(&frame());
    test::FittedWindowBench bench;
    CDownload dialog(firmware::DownloadServices{bench.ports.library, bench.clock, ui, bench.dfu,
                                                bench.scanners, "/nonexistent", [] { return 0; }},
                     firmware::kKindDfu, 17, &bench.record, "Lumivo", shell_->view());
    const std::vector<BoxSeen> seen = boxesWhile<CDownload>(
        frame(), [&] { dialog.exec(); }, [](CDownload*) {});
    expectOver(seen, 1, "Cannot find upgrade device! Please try it again.", "Change Firmware");
}

// The sheets higher than a 1280 x 720 screen: within the work area with
// OK and Cancel, transient for the main window; on the page that scrolls,
// Tab reaches every control and brings it into view, and Shift+Tab from OK
// comes back to the last one, in view.
TEST_F(WindowsOnX, HighSheetsFitTheWorkAreaAndTabBringsEachControlIntoView) {
    struct Case {
        int model;
        int command;
        const char* name;
        bool controlsBelowTheFirstView;  // else only text lies below it
    };
    const Case cases[] = {
        {10, cmd::kLinearBarcodesSetup, "model10-linear", false},
        {13, cmd::kScannerSetup, "model13-setup", true},
        {17, cmd::kScannerSetup, "model17-setup", true},
        {20, cmd::kScannerSetup, "model20-setup", true},
        {25, cmd::kScannerSetup, "model25-setup", true},
    };
    const XRect area = x->workArea();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useModel(c.model);
        int scrolledPages = 0;
        testing::whenModal<pages::SettingsSheet>([&](pages::SettingsSheet* sheet) {
            ASSERT_TRUE(framed(*sheet));
            EXPECT_TRUE(area.contains(frameRect(*sheet))) << toString(frameRect(*sheet));
            EXPECT_EQ(x->transientFor(sheet->winId()), frame().winId());
            for (const int id : {res::ctl::kOk, res::ctl::kCancel}) {
                auto* button = sheet->findChild<QPushButton*>(res::idName(id));
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(area.contains(onScreen(*button))) << id;
            }
            auto* ok = sheet->findChild<QPushButton*>(res::idName(res::ctl::kOk));
            for (int i = 0; i < sheet->pageCount(); ++i) {
                if (!sheet->book()->scrolls(i))
                    continue;
                ++scrolledPages;
                sheet->setActivePage(i);
                auto* scroller = qobject_cast<fennick::ScrollingBody*>(
                    sheet->page(i)->parentWidget()->parentWidget());
                ASSERT_NE(scroller, nullptr);
                ASSERT_TRUE(fennick::test::focusOnDesktop(*sheet->tabs()));
                const auto inView = [scroller](QWidget* w) {
                    const QRect r(w->mapTo(scroller->viewport(), QPoint(0, 0)), w->size());
                    return scroller->viewport()->rect().contains(r);
                };
                // Tab through the page, ticking each check box on the way
                // with Space, which enables the controls that depend on it.
                int reached = 0;
                QWidget* last = nullptr;
                for (int press = 0; press < 300 && QApplication::focusWidget() != ok; ++press) {
                    QWidget* before = QApplication::focusWidget();
                    if (auto* box = qobject_cast<QCheckBox*>(before);
                        box && !box->isChecked() && scroller->isAncestorOf(box)) {
                        fennick::test::pressOnDesktop(fennick::test::keys::kSpace, *sheet);
                        ASSERT_TRUE(box->isChecked()) << box->objectName().toStdString();
                    }
                    fennick::test::pressOnDesktop(fennick::test::keys::kTab, *sheet);
                    ASSERT_NE(QApplication::focusWidget(), before)
                        << "Tab moved nothing after " << reached << " controls";
                    QWidget* now = QApplication::focusWidget();
                    if (scroller->isAncestorOf(now)) {
                        ++reached;
                        last = now;
                        EXPECT_TRUE(inView(now)) << now->objectName().toStdString();
                    }
                }
                ASSERT_EQ(QApplication::focusWidget(), ok);
                ASSERT_NE(last, nullptr);
                const int lastBottom = last->mapTo(sheet->page(i), QPoint(0, last->height())).y();
                EXPECT_EQ(lastBottom > scroller->viewport()->height(), c.controlsBelowTheFirstView)
                    << "the last control reached ends at " << lastBottom;
                scroller->verticalScrollBar()->setValue(0);
                fennick::test::pressOnDesktop(fennick::test::keys::kShiftTab, *sheet);
                ASSERT_EQ(QApplication::focusWidget(), last);
                EXPECT_TRUE(inView(last)) << last->objectName().toStdString();
                EXPECT_EQ(scroller->verticalScrollBar()->value(),
                          scroller->verticalScrollBar()->maximum())
                    << "what follows the last control is in view too";
                // A picture of the screen to look at, drawn as it stands now.
                sheet->repaint();
                const QImage shot = sheet->screen()->grabWindow(0).toImage();
                EXPECT_TRUE(shot.save(test::artefactPath(
                    QStringLiteral("sheet-%1-1280x720.png").arg(QLatin1String(c.name)))));
            }
            sheet->reject();
        });
        run(c.command);
        EXPECT_GT(scrolledPages, 0) << "a sheet higher than the screen scrolls";
    }
}

// The New dialog, the firmware dialogs, the Imaging window and the
// data-format and prefix/suffix editors over the main window: within the
// work area with their buttons, transient for it.
TEST_F(WindowsOnX, TheNewFirmwareImagingAndEditorWindowsFitTheWorkArea) {
    const XRect area = x->workArea();
    for (const test::FittedWindow& kind : test::fittedWindows()) {
        SCOPED_TRACE(kind.name);
        test::FittedWindowBench bench;
        std::unique_ptr<QDialog> window = kind.make(bench, shell_->view());
        window->show();
        ASSERT_TRUE(framed(*window));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(area.contains(frameRect(*window))) << toString(frameRect(*window));
        EXPECT_EQ(x->transientFor(window->winId()), frame().winId());
        for (const int id : kind.buttons) {
            auto* button = window->findChild<QPushButton*>(res::idName(id));
            ASSERT_NE(button, nullptr) << id;
            EXPECT_TRUE(area.contains(onScreen(*button))) << id;
        }
        window->repaint();
        const QImage shot = window->screen()->grabWindow(0).toImage();
        EXPECT_TRUE(shot.save(test::artefactPath(
            QStringLiteral("%1-1280x720.png")
                .arg(QString::fromLatin1(kind.name).toLower().replace(' ', '-')))));
        test::closeFitted(*window);
        QApplication::processEvents();
    }
}

// A language chosen from the menu by keys leaves the focus in the main
// window, on a control a screen reader names (the view, named after the
// document), not on the menu bar the new language replaced.
TEST_F(WindowsOnX, ALanguageChosenByKeysLeavesTheFocusInTheMainWindow) {
    // The interface language is the process's: the next test starts in English.
    struct English {
        ~English() { res::setInterfaceLanguage(res::Language::English); }
    } english;
    ASSERT_TRUE(fennick::test::activateOnDesktop(frame()));
    ASSERT_TRUE(fennick::test::desktopKeys()->press(XK_l, {XK_Alt_L}));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
        kDesktopWaitMs));
    ASSERT_EQ(QApplication::focusWidget(), frame().menuBar());
    QAction* german = frame().action(cmd::kLanguageGerman);
    for (int i = 0; i < 5 && menu->activeAction() != german; ++i) {
        QAction* before = menu->activeAction();
        ASSERT_TRUE(fennick::test::desktopKeys()->press(XK_Down));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return menu->activeAction() != before; }, kDesktopWaitMs));
    }
    ASSERT_EQ(menu->activeAction(), german);
    ASSERT_TRUE(fennick::test::desktopKeys()->press(XK_Return));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell_->app().languageCode == 3; }, kDesktopWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; },
                                kDesktopWaitMs));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->window(), &frame());
    EXPECT_FALSE(frame().menuBar()->isAncestorOf(focus));
    EXPECT_FALSE(fennick::test::heardName(focus).isEmpty());
}

// The status bar's CAP pane follows Caps Lock as the X server reports it,
// asked on the application's own connection.
TEST_F(WindowsOnX, TheCapsPaneFollowsCapsLock) {
    auto* caps = frame().findChild<QLabel*>(res::idName(res::kIndicatorCaps));
    ASSERT_NE(caps, nullptr);
    ASSERT_TRUE(fennick::test::activateOnDesktop(frame()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return caps->text().isEmpty(); }, 5000));
    ASSERT_TRUE(fennick::test::desktopKeys()->press(XK_Caps_Lock));
    EXPECT_TRUE(QTest::qWaitFor([&] { return caps->text() == "CAP"; }, 5000));
    ASSERT_TRUE(fennick::test::desktopKeys()->press(XK_Caps_Lock));
    EXPECT_TRUE(QTest::qWaitFor([&] { return caps->text().isEmpty(); }, 5000));
}

// Every kind of dialog the program opens over a window, shown over the main
// window: centred over it, frame over frame, within the work area and
// transient for it.
TEST_F(WindowsOnX, EveryKindOfDialogOpensCentredOverItsWindow) {
    SerialPortSettings serial{2, 7, 1, 0, 0, 0};
    std::string prefix;
    std::string suffix;
    std::string formats;
    RecordingInteraction ui;
    QWidget* main = &frame();
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    } kinds[] = {
        {"Host RS232 Setup",
         [&] { return std::make_unique<CRS232set>(15, &serial, HostPortSource(), main); }},
        {"Port Setting", [&] { return std::make_unique<CCOMportset>(15, &serial, main); }},
        {"Supplementary",
         [&] { return std::make_unique<pages::CSupplementary>(doc().records(), ui, main); }},
        {"Prefix/Suffix editor",
         [&] { return std::make_unique<xandrel::CPrefixSuffix>(prefix, suffix, main, &ui); }},
        {"Data Format editor",
         [&] { return std::make_unique<xandrel::CDATAFORMAT>(formats, main, &ui); }},
        {"Data Format command",
         [&] { return std::make_unique<xandrel::CXandrel_E9CMD>(0, main, &ui); }},
    };
    // The main window at the size the fixture gave it, there and on the X
    // server alike.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return frame().size() == QSize(1000, 560) && fennick::test::isPlacedOnX(*x, frame());
        },
        kDesktopWaitMs))
        << fennick::test::placementOnX(*x, frame());
    const XRect area = x->workArea();
    const XRect over = frameRect(frame());
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<QDialog> dialog = kind.make();
        dialog->show();
        // Framed, and at the size it was shown at on the X server too.
        const QSize size = dialog->size();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return fennick::test::isPlacedOnX(*x, *dialog) && dialog->size() == size; },
            kDesktopWaitMs))
            << "shown at " << size.width() << "x" << size.height() << "; "
            << fennick::test::placementOnX(*x, *dialog);
        const XRect placed = frameRect(*dialog);
        SCOPED_TRACE(toString(placed) + " over " + toString(over));
        EXPECT_TRUE(area.contains(placed));
        EXPECT_EQ(x->transientFor(dialog->winId()), frame().winId());
        EXPECT_TRUE(fennick::test::centredOver(placed, over));
        dialog->hide();
    }
}

// A main window last closed larger than the screen opens with its frame,
// status bar included, within the work area.
TEST_F(WindowsOnX, TheMainWindowStoredLargerThanTheScreenFitsTheWorkArea) {
    stop();
    setProfileValue("Settings/WindowWidth", 2000);
    setProfileValue("Settings/WindowHeight", 1500);
    ASSERT_TRUE(start());
    ASSERT_TRUE(framed(frame()));
    const XRect area = x->workArea();
    const XRect placed = frameRect(frame());
    EXPECT_LE(placed.width, area.width) << toString(placed);
    EXPECT_LE(placed.height, area.height) << toString(placed);
}

// On a first start the main window opens maximised: the window manager
// gives it the work area, frame included, and leaves the panel free.
// Closed so, it opens maximised again, and out of maximised it takes its
// first size; left at a size, it opens at that size.
TEST_F(WindowsOnX, TheMainWindowOpensMaximisedOnAFirstStartAndAsItWasLeft) {
    stop();
    for (const char* key :
         {"Settings/WindowWidth", "Settings/WindowHeight", "Settings/WindowMaximized"})
        removeProfileValue(key);
    const XRect area = x->workArea();
    const auto fillsTheWorkArea = [&] {
        const XRect placed = frameRect(frame());
        return fennick::test::isPlacedOnX(*x, frame()) && placed.x == area.x &&
               placed.y == area.y && placed.width == area.width && placed.height == area.height;
    };
    const auto atSize = [&](QSize size) {
        return fennick::test::isPlacedOnX(*x, frame()) && !frame().isMaximized() &&
               frame().size() == size;
    };
    ASSERT_TRUE(start());
    EXPECT_TRUE(QTest::qWaitFor(fillsTheWorkArea, kDesktopWaitMs))
        << "first start: " << toString(frameRect(frame())) << " in " << toString(area) << "; "
        << fennick::test::placementOnX(*x, frame());
    EXPECT_TRUE(frame().isMaximized());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    frame().repaint();
    EXPECT_TRUE(frame().screen()->grabWindow(0).save(
        test::artefactPath(QStringLiteral("main-window-maximised-1280x720.png"))));
    ASSERT_TRUE(frame().close());
    stop();

    ASSERT_TRUE(start());
    EXPECT_TRUE(QTest::qWaitFor(fillsTheWorkArea, kDesktopWaitMs))
        << "closed maximised: " << fennick::test::placementOnX(*x, frame());
    frame().showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return atSize(QSize(800, 600)); }, kDesktopWaitMs))
        << "out of maximised: " << fennick::test::placementOnX(*x, frame());
    frame().resize(900, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return atSize(QSize(900, 500)); }, kDesktopWaitMs))
        << fennick::test::placementOnX(*x, frame());
    ASSERT_TRUE(frame().close());
    stop();

    ASSERT_TRUE(start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return atSize(QSize(900, 500)); }, kDesktopWaitMs))
        << "left at 900 x 500: " << fennick::test::placementOnX(*x, frame());
    EXPECT_TRUE(area.contains(frameRect(frame())));
}

}  // namespace
}  // namespace brindle

// A 1280 x 720 screen with a panel along its bottom.
fennick::test::DesktopShape fennick::test::desktopShape() {
    return screenWithPanel(brindle::kScreenWidth, brindle::kScreenHeight, brindle::kPanelHeight);
}
