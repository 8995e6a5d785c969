/*
 * Builds the "Upgrade Firmware" dialog and the small upgrade-code window, and drives a
 * firmware::PackageUpgrade from the dialog's thread. The constructor rewraps the caller's services
 * so that the worker's message boxes, scanner choice and upgrade-code window come back to this
 * thread, then lists the worker's step rows. Set-up, Find and Download each go through run, which
 * starts the inherited worker only when none is running and records which step it is. ended
 * receives the worker's result, refreshes the buttons and decides whether to close. During
 * Download a timer copies the worker's percent and row texts into the bar and the list.
 */
#include "firmware/package_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "app/qt_interaction.h"
#include "firmware/download_dialog.h"
#include "firmware/step_list.h"
#include "res/id_name.h"
#include "res/strings.h"
#include "window_place.h"

namespace brindle {

namespace {

// Dialog and control ids of "Upgrade Firmware" and "Upgrade code".
constexpr int kDialogId = 397;
constexpr int kCloseId = 1;
constexpr int kProgressId = 1002;
constexpr int kDownloadId = 1004;
constexpr int kDownloadVersionId = 1172;
constexpr int kFindId = 1174;
constexpr int kFileNameId = 1176;
constexpr int kModelNameId = 1189;
constexpr int kStepListId = 1791;
constexpr int kUpgradeCodeId = 405;
constexpr int kUpgradeCodeWhereId = 407;  // where the barcode picture would stand

}  // namespace

// A modal notice with where the barcode is found, three numbered steps and an OK button that
// accepts.
CUpgradeCodeDlg::CUpgradeCodeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(res::idName(kUpgradeCodeId));
    setWindowTitle(QStringLiteral("Upgrade code"));
    // What the upgrade-mode barcode holds belongs to the scanner's firmware;
    // the program does not have it, so the window says where it is.
    auto* where = new QLabel(
        QStringLiteral("The barcode that puts the scanner into upgrade mode is printed in the "
                       "scanner's documentation."),
        this);
    where->setObjectName(res::idName(kUpgradeCodeWhereId));
    where->setWordWrap(true);
    auto* ok = namedButton(QStringLiteral("OK"), kCloseId, this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(where);
    layout->addSpacing(6);
    for (const char* line : {"1. Scan the upgrade-mode barcode in the scanner's documentation.",
                             "2. Make sure scanner enter upgrade mode.", "3. Close this window."})
        layout->addWidget(new QLabel(QString::fromLatin1(line), this));
    layout->addWidget(ok, 0, Qt::AlignRight);
}

CFWDownload::CFWDownload(firmware::PackageServices services, int model, SerialPortSettings* serial,
                         const std::string& modelName, QWidget* parent)
    : TransferDialog(services.ui, parent) {
    // The worker's boxes and questions, the scanner list and the
    // upgrade-code window reach the user through the dialog's thread.
    upgrade_.emplace(firmware::PackageServices{services.port, services.clock, interaction(),
                                               services.dfuBus, services.scanners,
                                               interaction().onOwnerThread(services.chooseScanner),
                                               [this] { showUpgradeCode(); }, services.texts,
                                               services.tempParent},
                     model, serial);
    setObjectName(res::idName(kDialogId));
    setWindowTitle(QStringLiteral("Upgrade Firmware"));

    auto* modelEdit = firmwareReadOnlyEdit(kModelNameId, this);
    modelEdit->setText(fromBytes(modelName));
    fileName_ = firmwareReadOnlyEdit(kFileNameId, this);
    downloadVersion_ = firmwareReadOnlyEdit(kDownloadVersionId, this);
    find_ = namedButton(QStringLiteral("Find"), kFindId, this);
    download_ = namedButton(QStringLiteral("&Download"), kDownloadId, this);
    // Download stays off until a finished run reports downloadEnabled, and only a successful Find
    // sets that.
    download_->setEnabled(false);
    close_ = namedButton(QStringLiteral("Close"), kCloseId, this);
    progress_ = firmwareProgressBar(kProgressId, this);
    steps_ = new StepList(kStepListId, res::loadString(res::str::kUpgradeStepsName),
                          QStringLiteral("Process"), this);
    steps_->setColumnWidth(0, 350);
    // The list gets one item per worker row, in the same order, because OnTimer later updates the
    // items by index.
    for (const auto& row : upgrade_->rows())
        steps_->addStep(fromBytes(row.text));

    auto* grid = new QGridLayout;
    addFirmwareRow(grid, 0, QStringLiteral("Model"), modelEdit);
    addFirmwareRow(grid, 1, QStringLiteral("File"), fileName_);
    grid->addWidget(find_, 1, 2);
    addFirmwareRow(grid, 2, QStringLiteral("Download version"), downloadVersion_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(download_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(firmwareBody(this, {}, grid, {steps_, progress_}));
    layout->addLayout(buttons);
    setMinimumWidth(420);

    setControls(progress_, download_, close_);
    setFirmwareTabOrder({modelEdit, fileName_, find_, downloadVersion_, steps_, download_, close_});
    find_->setFocus();  // choosing the package comes first
    connect(find_, &QPushButton::clicked, this, &CFWDownload::OnFindPackage);
    connect(download_, &QPushButton::clicked, this, &CFWDownload::OnDownload);
    // Close goes through reject, so a running worker is asked to stop before the dialog goes away.
    connect(close_, &QPushButton::clicked, this, &CFWDownload::reject);
    timer_.setInterval(300);
    connect(&timer_, &QTimer::timeout, this, &CFWDownload::OnTimer);
    // Set-up talks to the devices: it runs once the dialog is on the
    // screen, so that a box it raises opens over the dialog where it stands.
    fennick::onceOnScreen(*this, [this] {
        // Init's work always reports 1, and ended closes nothing after an Init step, so the dialog
        // stays open after set-up whatever it found.
        run(Step::Init, [this] {
            upgrade_->init();
            return true;
        });
    });
}

// Called from the worker thread through PackageServices; the blocking queued call makes the worker
// wait until the user closes the window. On the dialog's own thread it shows the window directly,
// since a blocking queued call to the current thread would deadlock.
void CFWDownload::showUpgradeCode() {
    const auto show = [this] {
        CUpgradeCodeDlg window(this);
        window.exec();
    };
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);
}

void CFWDownload::run(Step step, std::function<bool()> work) {
    // A second click while a worker runs is ignored, so at most one PackageUpgrade operation is in
    // flight.
    if (running())
        return;
    // Kept for ended, which closes the dialog only after a Download; the worker's bool becomes the
    // int result, with true as 1 and false as 0.
    step_ = step;
    // Started before Find is held, so that Find keeps the focus when the
    // user pressed it.
    start([work = std::move(work)] { return work() ? 1 : 0; }, 0, [] {});
    holdWhileRunning(find_);
    // Close stays: it stops the worker first.
    close_->setEnabled(true);
    // Only Download moves the bar, so only it needs polling; ended stops the timer.
    if (step == Step::Download)
        timer_.start();
}

void CFWDownload::OnFindPackage() {
    if (running())
        return;
    const QString path = QFileDialog::getOpenFileName(this, QString(), QStringLiteral("*.pkg"),
                                                      QStringLiteral("Firmware File (*.pkg)"));
    // An empty path means the file dialog was cancelled, and nothing changes.
    if (!path.isEmpty())
        findPackage(path);
}

void CFWDownload::findPackage(const QString& path) {
    // The name shows before the worker checks the file and stays even when the check fails; the
    // Download button's state tells the outcome.
    fileName_->setText(QFileInfo(path).fileName());
    const std::string file = path.toStdString();
    run(Step::Find, [this, file] { return upgrade_->findPackage(file); });
}

void CFWDownload::OnDownload() {
    if (running())
        return;
    // Cleared first so the last run's value does not show before the first tick.
    progress_->setValue(0);
    run(Step::Download, [this] { return upgrade_->download(); });
}

void CFWDownload::OnTimer() {
    progress_->setValue(upgrade_->progressPercent());
    const auto rows = upgrade_->rows();
    for (int i = 0; i < steps_->topLevelItemCount() && i < static_cast<int>(rows.size()); ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        steps_->showStep(i, fromBytes(row.text), row.checked);
    }
}

void CFWDownload::ended(int result) {
    timer_.stop();
    // One last poll after stopping, so rows the worker finished between ticks, such as "done", are
    // shown.
    OnTimer();
    downloadVersion_->setText(fromBytes(upgrade_->downloadVersion()));
    find_->setEnabled(true);
    download_->setEnabled(upgrade_->downloadEnabled());
    // Set by reject while a worker ran: now that it has stopped, the dialog closes as Rejected
    // whatever the step.
    if (closeAfterStop_) {
        done(QDialog::Rejected);
        return;
    }
    // Only a Download whose work reported true closes the dialog: at 100 percent it is Accepted,
    // and at 60 percent, for example, it is Rejected. A result of 0 keeps the dialog open for
    // another try.
    if (step_ == Step::Download && result != 0)
        done(upgrade_->progressPercent() == 100 ? QDialog::Accepted : QDialog::Rejected);
}

// While a worker runs, reject only asks it to stop and disables Close against repeated presses;
// ended finishes the close.
void CFWDownload::reject() {
    if (running()) {
        closeAfterStop_ = true;
        close_->setEnabled(false);
        upgrade_->requestStop();
        return;
    }
    TransferDialog::reject();
}

}  // namespace brindle
