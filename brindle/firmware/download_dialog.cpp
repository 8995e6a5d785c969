#include "firmware/download_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "app/dialog_buttons.h"
#include "app/qt_interaction.h"
#include "field_names.h"
#include "focus_news.h"
#include "pictures.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "window_place.h"

namespace brindle {

namespace {

// Dialog and control ids of "Change Firmware".
constexpr int kDialogId = 229;
constexpr int kProgressId = 1002;
constexpr int kDownloadId = 1004;
constexpr int kDownloadVersionId = 1172;
constexpr int kCurrentVersionId = 1173;
constexpr int kFindId = 1174;
constexpr int kAskId = 1175;
constexpr int kFileNameId = 1176;
constexpr int kModelNameId = 1189;
constexpr int kHandheldPictureId = 1200;
constexpr int kCradlePictureId = 1201;

// The labels of the two version fields, which also say what Ask and Find
// found.
constexpr QLatin1String kDownloadVersionLabel("Download version");
constexpr QLatin1String kCurrentVersionLabel("Current version");

}  // namespace

QLineEdit* firmwareReadOnlyEdit(int id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(res::idName(id));
    // A Tab stop as every read-only field is: what it shows (a version the
    // device gave, a file's version) is read and copied from there.
    edit->setReadOnly(true);
    return edit;
}

QProgressBar* firmwareProgressBar(int id, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(res::idName(id));
    bar->setRange(0, 100);
    bar->setValue(0);
    fennick::nameField(bar, res::loadString(res::str::kDownloadProgressName));
    return bar;
}

void addFirmwareRow(QGridLayout* grid, int row, const QString& label, QWidget* field) {
    auto* text = new QLabel(label, field->parentWidget());
    fennick::labelField(text, field);
    grid->addWidget(text, row, 0);
    grid->addWidget(field, row, 1);
}

void setFirmwareTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* w : controls) {
        if (previous != nullptr)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

fennick::ScrollingBody* firmwareBody(QDialog* dialog, const QList<QWidget*>& above, QLayout* fields,
                                     const QList<QWidget*>& below) {
    auto* layout = new QVBoxLayout;
    for (QWidget* w : above)
        layout->addWidget(w);
    layout->addLayout(fields);
    for (QWidget* w : below)
        layout->addWidget(w);
    return fennick::makeScrollingBody(*dialog, layout);
}

CDownload::CDownload(firmware::DownloadServices services, int kind, int model,
                     SerialPortSettings* serial, const std::string& modelName, QWidget* parent)
    : TransferDialog(services.ui, parent),
      installFolder_(QString::fromStdString(services.installFolder.string())) {
    // The session's boxes and questions, and the scanner list, reach the
    // user from the worker through the dialog's thread.
    session_.emplace(
        firmware::DownloadServices{services.port, services.clock, interaction(), services.dfuBus,
                                   services.scanners, services.installFolder,
                                   interaction().onOwnerThread(services.chooseScanner),
                                   services.texts, services.sdk, services.log},
        kind, model, serial);
    setObjectName(res::idName(kDialogId));
    setWindowTitle(QStringLiteral("Change Firmware"));

    auto* modelEdit = firmwareReadOnlyEdit(kModelNameId, this);
    modelEdit->setText(fromBytes(modelName));
    fileName_ = firmwareReadOnlyEdit(kFileNameId, this);
    downloadVersion_ = firmwareReadOnlyEdit(kDownloadVersionId, this);
    currentVersion_ = firmwareReadOnlyEdit(kCurrentVersionId, this);
    find_ = namedButton(QStringLiteral("Find"), kFindId, this);
    ask_ = namedButton(QStringLiteral("Ask"), kAskId, this);
    download_ = namedButton(QStringLiteral("&Download"), kDownloadId, this);
    download_->setEnabled(false);
    cancel_ = namedButton(QStringLiteral("Cancel"), res::ctl::kCancel, this);
    progress_ = firmwareProgressBar(kProgressId, this);
    // The link pictures: the computer with the scanner alone or in its cradle.
    auto linkPicture = [this](int id, const QString& picture, const QString& what) {
        auto* label = new QLabel(this);
        label->setObjectName(res::idName(id));
        label->setPixmap(fennick::picture(picture));
        label->setAccessibleName(what);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    handheld_ = linkPicture(kHandheldPictureId, QStringLiteral("pc-scanner.png"),
                            QStringLiteral("PC - scanner"));
    cradle_ = linkPicture(kCradlePictureId, QStringLiteral("pc-cradle.png"),
                          QStringLiteral("PC - cradle - scanner"));
    const bool cradle = session_->cradlePicture();
    handheld_->setVisible(!cradle);
    cradle_->setVisible(cradle);

    auto* grid = new QGridLayout;
    addFirmwareRow(grid, 0, QStringLiteral("Model"), modelEdit);
    addFirmwareRow(grid, 1, QStringLiteral("File"), fileName_);
    grid->addWidget(find_, 1, 2);
    addFirmwareRow(grid, 2, kDownloadVersionLabel, downloadVersion_);
    addFirmwareRow(grid, 3, kCurrentVersionLabel, currentVersion_);
    grid->addWidget(ask_, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(download_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(firmwareBody(this, {handheld_, cradle_}, grid, {progress_}));
    layout->addLayout(buttons);
    setMinimumWidth(420);

    setControls(progress_, download_, cancel_);
    setFirmwareTabOrder({modelEdit, fileName_, find_, downloadVersion_, currentVersion_, ask_,
                         download_, cancel_});
    // Find is where the user starts: Find asks the device itself when the
    // file check needs its answer.
    find_->setFocus();
    connect(find_, &QPushButton::clicked, this, &CDownload::OnFindFile);
    connect(ask_, &QPushButton::clicked, this, &CDownload::OnAskVersion);
    connect(download_, &QPushButton::clicked, this, &CDownload::OnDownload);
    timer_.setInterval(300);
    connect(&timer_, &QTimer::timeout, this, &CDownload::OnTimer);
    // Set-up talks to the device: it runs once the dialog is on the screen,
    // so that a box it raises opens over the dialog where it stands.
    fennick::onceOnScreen(*this, [this] { run(Step::Init, [this] { return session_->init(); }); });
}

void CDownload::run(Step step, std::function<bool()> work) {
    if (running())
        return;
    step_ = step;
    // Started before Find and Ask are held, so that the one the user
    // pressed keeps the focus.
    start([work = std::move(work)] { return work() ? 1 : 0; }, 0, [] {});
    holdWhileRunning(find_);
    holdWhileRunning(ask_);
    // Cancel stays: it stops the worker first.
    cancel_->setEnabled(true);
    if (step == Step::Download)
        timer_.start();
}

void CDownload::OnAskVersion() {
    run(Step::Ask, [this] { return session_->askVersion(); });
}

void CDownload::OnFindFile() {
    if (running())
        return;
    const QString pattern = QString::fromStdString(session_->filePattern());
    // The pattern names the file in the installation folder, where the
    // dialog opens.
    const QString start =
        installFolder_.isEmpty() ? pattern : QDir(installFolder_).filePath(pattern);
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), start, QStringLiteral("Firmware File (*.bin *.BIN)"));
    if (path.isEmpty())
        return;
    fileName_->setText(QFileInfo(path).fileName());
    const std::string file = path.toStdString();
    run(Step::Find, [this, file] { return session_->findFile(file); });
}

void CDownload::OnDownload() {
    if (running())
        return;
    progress_->setValue(0);
    run(Step::Download, [this] { return session_->download(); });
}

void CDownload::OnTimer() {
    progress_->setValue(session_->progressPercent());
}

void CDownload::refresh() {
    currentVersion_->setText(fromBytes(session_->currentVersion()));
    downloadVersion_->setText(fromBytes(session_->downloadVersion()));
    find_->setEnabled(true);
    ask_->setEnabled(true);
    download_->setEnabled(session_->downloadEnabled());
}

void CDownload::ended(int result) {
    timer_.stop();
    refresh();
    if (cancelAfterStop_) {
        session_->cancel();
        done(QDialog::Rejected);
        return;
    }
    switch (step_) {
        case Step::Init:
            if (result == 0)
                done(QDialog::Rejected);
            break;
        case Step::Ask:
        case Step::Find:
            if (result == 0) {
                done(QDialog::Rejected);
                break;
            }
            // What was found shows in a field the focus is not on: it is
            // told where the focus is (on the button pressed).
            tellFound(step_ == Step::Ask ? kCurrentVersionLabel : kDownloadVersionLabel,
                      step_ == Step::Ask ? currentVersion_ : downloadVersion_);
            break;
        case Step::Download:
            progress_->setValue(session_->progressPercent());
            if (result != 0)
                done(QDialog::Accepted);
            break;
    }
}

void CDownload::tellFound(const QString& label, const QLineEdit* field) {
    fennick::tellAtFocus(*this, label + QStringLiteral(": ") + field->text());
}

void CDownload::reject() {
    if (running()) {
        cancelAfterStop_ = true;
        cancel_->setEnabled(false);
        session_->requestStop();
        return;
    }
    session_->cancel();
    TransferDialog::reject();
}

}  // namespace brindle
