#include "link/export_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <exception>
#include <type_traits>

#include "app/qt_interaction.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

namespace {

constexpr res::Text kCaption{"Export to device", "Datenexport", "Esporta al Device",
                             "Enviar a dispositivo"};
constexpr int kIdCancel = 2;

}  // namespace

// The road's interaction, called from the export's thread: messages and
// questions wait for the user on the dialog's thread, progress and the wait
// cursor follow in order without waiting.
class CExportDlg::MarshalledInteraction final : public Interaction {
public:
    MarshalledInteraction(Interaction& target, QObject* owner) : target_(target), owner_(owner) {}

    void setBar(QProgressBar* bar) { bar_ = bar; }

    void message(const std::string& text, const std::string& caption, MessageIcon icon) override {
        waitFor([&] { target_.message(text, caption, icon); });
    }
    bool askYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override {
        return waitFor([&] { return target_.askYesNo(text, caption, icon); });
    }
    bool askOkCancel(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        return waitFor([&] { return target_.askOkCancel(text, caption, icon); });
    }
    Answer askYesNoCancel(const std::string& text, const std::string& caption,
                          MessageIcon icon) override {
        return waitFor([&] { return target_.askYesNoCancel(text, caption, icon); });
    }
    void setStatusText(const std::string& text) override {
        later([this, text] { target_.setStatusText(text); });
    }
    void beginProgress(const std::string& caption, int maximum) override {
        later([this, caption, maximum] { target_.beginProgress(caption, maximum); });
    }
    void setProgress(int value) override {
        later([this, value] {
            if (bar_)
                bar_->setValue(value);
        });
    }
    void endProgress() override {
        later([this] { target_.endProgress(); });
    }
    void setWaitCursor(bool on) override {
        later([this, on] { target_.setWaitCursor(on); });
    }

private:
    bool onOwnerThread() const { return QThread::currentThread() == owner_->thread(); }

    template <class F>
    auto waitFor(F f) -> decltype(f()) {
        using Result = decltype(f());
        if (onOwnerThread())
            return f();
        if constexpr (std::is_void_v<Result>) {
            QMetaObject::invokeMethod(owner_, f, Qt::BlockingQueuedConnection);
        } else {
            Result result{};
            QMetaObject::invokeMethod(
                owner_, [&] { result = f(); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }

    template <class F>
    void later(F f) {
        if (onOwnerThread()) {
            f();
        } else {
            QMetaObject::invokeMethod(owner_, std::move(f), Qt::QueuedConnection);
        }
    }

    Interaction& target_;
    QObject* owner_;
    QProgressBar* bar_ = nullptr;
};

CExportDlg::CExportDlg(Services services, SerialPortSettings* serialSettings, int model,
                       const std::string& deviceName, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<MarshalledInteraction>(services.ui, this)) {
    session_.emplace(ExportSession::Environment{services.port, services.clock, *ui_, services.lists,
                                                exportTexts(), services.hid},
                     serialSettings, model, deviceName);
    buildWidgets(deviceName);
}

CExportDlg::CExportDlg(Services services, DocumentData* document, const std::string& deviceName,
                       int model, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<MarshalledInteraction>(services.ui, this)) {
    session_.emplace(ExportSession::Environment{services.port, services.clock, *ui_, services.lists,
                                                exportTexts(), services.hid},
                     document, deviceName, model);
    buildWidgets(deviceName);
}

CExportDlg::~CExportDlg() {
    if (worker_.joinable())
        worker_.join();
}

void CExportDlg::buildWidgets(const std::string& deviceName) {
    setObjectName(res::idName(res::dlg::kExport));
    const std::string_view caption = kCaption.in(res::interfaceLanguage());
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));

    auto* name = new QLabel(fromBytes(deviceName), this);
    name->setObjectName(res::idName(res::ctl::kExportDeviceName));
    auto* group = new QGroupBox(this);
    auto* groupRow = new QHBoxLayout(group);
    groupRow->addWidget(new QLabel(QStringLiteral("Device"), group));
    groupRow->addWidget(name, 1);

    auto* host = new QLabel(QStringLiteral("Host"), this);
    host->setObjectName(res::idName(res::ctl::kExportHostLabel));
    auto* scanner = new QLabel(QStringLiteral("Scanner"), this);
    scanner->setObjectName(res::idName(res::ctl::kExportScannerLabel));
    auto* ends = new QHBoxLayout;
    ends->addWidget(host);
    ends->addStretch(1);
    ends->addWidget(scanner);

    // OnInitDialog: range 0-100, position 0.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(res::idName(res::ctl::kExportProgress));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    ui_->setBar(m_progress);

    exportButton_ = new QPushButton(QStringLiteral("&Export"), this);
    exportButton_->setObjectName(res::idName(res::ctl::kExportButton));
    exportButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton_->setObjectName(res::idName(res::ctl::kCancel));
    connect(exportButton_, &QPushButton::clicked, this, &CExportDlg::OnExport);
    connect(cancelButton_, &QPushButton::clicked, this, &CExportDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(exportButton_);
    buttons->addWidget(cancelButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(ends);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

void CExportDlg::OnExport() {
    if (running_)
        return;
    if (worker_.joinable())
        worker_.join();
    running_ = true;
    exportButton_->setEnabled(false);
    cancelButton_->setEnabled(false);
    worker_ = std::thread([this] {
        ExportOutcome outcome = ExportOutcome::Failed;
        try {
            outcome = session_->OnExport();
        } catch (const std::exception&) {
            // A road never throws on purpose; should one, the export has failed.
            session_->link().port().PortClose_Entry();
        }
        QMetaObject::invokeMethod(
            this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
    });
}

void CExportDlg::finish(ExportOutcome outcome) {
    if (worker_.joinable())
        worker_.join();
    running_ = false;
    exportButton_->setEnabled(true);
    cancelButton_->setEnabled(true);
    emit exportEnded(static_cast<int>(outcome));
    if (outcome != ExportOutcome::StayOpen)
        done(dialogResult(outcome));
}

void CExportDlg::reject() {
    // No way out while the scanner is being written.
    if (running_)
        return;
    done(kIdCancel);
}

}  // namespace brindle
