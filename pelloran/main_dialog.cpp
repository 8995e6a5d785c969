#include "main_dialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <cctype>
#include <cstdio>

#include "about_dialog.h"
#include "drawn_icon.h"
#include "field_names.h"
#include "focus_news.h"
#include "options_dialog.h"
#include "pictures.h"
#include "profile.h"
#include "window_place.h"

namespace pelloran {

namespace {

constexpr int kTimerPeriodMs = 1000;
constexpr int kBlinkMs = 500;

// The three tray icons: idle, blink (data flowing) and paused. Drawn in a
// 32-unit box, for the size and device pixel ratio they are shown at.
QIcon makeIcon(const QColor& colour) {
    constexpr int kBox = 32;
    return fennick::drawnIcon(
        [colour](int pixels) {
            return fennick::drawInBox(kBox, pixels, [&colour](QPainter& painter) {
                painter.setBrush(colour);
                painter.setPen(QPen(Qt::black, 2));
                painter.drawRoundedRect(3, 7, 26, 18, 4, 4);
                for (int x = 9; x <= 23; x += 4)
                    painter.drawLine(x, 11, x, 21);
            });
        },
        {QSize(kBox, kBox)});
}

// A button of the dialog for a command of the tray menu: it shows the
// item's text and state whenever they change, and pressing it runs the
// command. Enter typed into the dialog (by a scanner, say) presses nothing.
QPushButton* commandButton(QAction* command, const char* name, QWidget* parent) {
    auto* button = new QPushButton(command->text(), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setDefault(false);
    const auto follow = [button, command] {
        button->setText(command->text());
        button->setEnabled(command->isEnabled());
    };
    follow();
    QObject::connect(command, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, command, &QAction::trigger);
    return button;
}

template <typename Table>
void fill(QComboBox* combo, const Table& table) {
    for (const auto& item : table) {
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(item)>>) {
            combo->addItem(QString::number(item));
        } else {
            combo->addItem(QString::fromLatin1(item.data(), qsizetype(item.size())));
        }
    }
}

// A note of the window that wraps at the width the window's controls give
// it, however long it is: it asks for no more width than its widest word
// (a path is one), and is as high as its text needs at the width it gets.
//
// Tab reaches it, so that it comes into view where the window's body
// scrolls; there, the arrow keys, Page Up and Page Down scroll the body, so
// that a note taller or wider than the view is read whole by keys too. Its
// text is selected by the mouse, or by Shift and the arrow keys.
class NoteLabel final : public QLabel {
    Q_OBJECT

public:
    explicit NoteLabel(QWidget* parent) : QLabel(parent) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override {
        return {QLabel::minimumSizeHint().width(), QLabel::sizeHint().height()};
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->modifiers() == Qt::NoModifier) {
            const auto scroll = [](QScrollBar* bar, QAbstractSlider::SliderAction action) {
                if (bar == nullptr || !bar->isVisible())
                    return false;
                bar->triggerAction(action);
                return true;
            };
            QAbstractScrollArea* area = scrollingBody();
            QScrollBar* down = area != nullptr ? area->verticalScrollBar() : nullptr;
            QScrollBar* across = area != nullptr ? area->horizontalScrollBar() : nullptr;
            bool scrolled = false;
            switch (event->key()) {
                case Qt::Key_Up:
                    scrolled = scroll(down, QAbstractSlider::SliderSingleStepSub);
                    break;
                case Qt::Key_Down:
                    scrolled = scroll(down, QAbstractSlider::SliderSingleStepAdd);
                    break;
                case Qt::Key_PageUp:
                    scrolled = scroll(down, QAbstractSlider::SliderPageStepSub);
                    break;
                case Qt::Key_PageDown:
                    scrolled = scroll(down, QAbstractSlider::SliderPageStepAdd);
                    break;
                case Qt::Key_Left:
                    scrolled = scroll(across, QAbstractSlider::SliderSingleStepSub);
                    break;
                case Qt::Key_Right:
                    scrolled = scroll(across, QAbstractSlider::SliderSingleStepAdd);
                    break;
                default:
                    break;
            }
            if (scrolled)
                return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    // The body it lies in, which scrolls where the screen has no room.
    QAbstractScrollArea* scrollingBody() const {
        for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
                return area;
        }
        return nullptr;
    }
};

}  // namespace

QIcon programIcon() {
    return makeIcon(QColor(0x90, 0x90, 0x90));
}

QString keepingPathsWhole(const QString& text) {
    // A line may break after a slash; a word joiner after each one in a
    // word that holds a path keeps the path on one line.
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (word.contains(QLatin1Char('/')) && !word.startsWith(QLatin1Char('"')))
            word.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
    }
    return words.join(QLatin1Char(' '));
}

std::unique_ptr<QMessageBox> errorBox(QWidget* parent, const QString& text, const QString& reason) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Pelloran"), text,
                                             QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(keepingPathsWhole(reason));
    return box;
}

void showNoKeyRoad(const QString& why) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pelloran"), keepingPathsWhole(why),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

MainDialog::MainDialog(Wedge& wedge, QSettings& settings,
                       const std::vector<platform::PortEntry>& ports, QWidget* parent)
    : QDialog(parent), wedge_(wedge), settings_(settings) {
    setWindowTitle(QStringLiteral("Pelloran"));
    reportError_ = [](QWidget* w, const QString& text, const QString& reason) {
        errorBox(w, text, reason)->exec();
    };
    showTrayMessage_ = [this](const QString& text) {
        if (tray_)
            tray_->showMessage(QStringLiteral("Pelloran"), text, QSystemTrayIcon::Warning);
    };

    auto* grid = new QGridLayout;
    const auto addCombo = [&](int row, const char* label, const char* name, bool editable) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setEditable(editable);
        auto* text = new QLabel(QString::fromLatin1(label), this);
        // The label names the list for assistive technology.
        fennick::labelField(text, combo);
        grid->addWidget(text, row, 0);
        grid->addWidget(combo, row, 1);
        return combo;
    };
    // A port name or a device path may be typed into the list.
    port_ = addCombo(0, "Port:", "port", true);
    port_->setInsertPolicy(QComboBox::NoInsert);
    port_->setMinimumContentsLength(20);
    baud_ = addCombo(1, "Baud rate:", "baudRate", false);
    parity_ = addCombo(2, "Parity:", "parity", false);
    dataBits_ = addCombo(3, "Data bit:", "dataBit", false);
    stopBits_ = addCombo(4, "Stop Bit:", "stopBit", false);
    fill(baud_, kBaudRates);
    fill(parity_, kParityNames);
    fill(dataBits_, kDataBits);
    fill(stopBits_, kStopBitNames);

    // The tray menu's commands; the dialog's buttons show the same ones.
    trayMenu_ = new QMenu(QStringLiteral("Status"), this);
    connectAction_ =
        trayMenu_->addAction(QStringLiteral("Connect"), this, &MainDialog::connectOrDisconnect);
    pauseAction_ = trayMenu_->addAction(QStringLiteral("Pause"), this, &MainDialog::togglePause);
    QAction* aboutAction =
        trayMenu_->addAction(QStringLiteral("About"), this, &MainDialog::showAbout);
    trayMenu_->addSeparator();
    QAction* exitAction =
        trayMenu_->addAction(QStringLiteral("Exit"), this, &MainDialog::exitWithoutSaving);
    QObject::connect(trayMenu_, &QMenu::aboutToShow, this, &MainDialog::updateCommands);

    // In reading order, which Tab follows.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(commandButton(connectAction_, "connect", this));
    buttons->addWidget(commandButton(pauseAction_, "pause", this));
    auto* options = new QPushButton(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("options"));
    options->setAutoDefault(false);
    buttons->addWidget(options);
    buttons->addWidget(commandButton(aboutAction, "about", this));
    buttons->addWidget(commandButton(exitAction, "exit", this));
    portMessage_ = new NoteLabel(this);
    portMessage_->setObjectName(QStringLiteral("portMessage"));
    portMessage_->hide();
    // Which windows the keys cannot reach, and the news: scans that reached
    // none, characters not typed, ports lost and back.
    typingMessage_ = new NoteLabel(this);
    typingMessage_->setObjectName(QStringLiteral("typingMessage"));
    typingMessage_->hide();

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(fennick::picture(QStringLiteral("pelloran-logo.png")));
    logo->setAccessibleName(QStringLiteral("Pelloran"));

    // What may grow (the notes under the port list) lies in a body that
    // scrolls where the screen has no room for all of it; the buttons stay
    // in view below. The window is as large as what it shows asks, and
    // grows with it.
    auto* contents = new QVBoxLayout;
    contents->addWidget(logo);
    contents->addLayout(grid);
    contents->addWidget(portMessage_);
    contents->addWidget(typingMessage_);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(fennick::makeScrollingBody(*this, contents));
    layout->addLayout(buttons);

    QObject::connect(port_, &QComboBox::activated, this, &MainDialog::choosePort);
    QObject::connect(options, &QPushButton::clicked, this, &MainDialog::showOptions);

    idleIcon_ = programIcon();
    blinkIcon_ = makeIcon(QColor(0x30, 0xC0, 0x40));
    pausedIcon_ = makeIcon(QColor(0xF0, 0xB0, 0x20));

    loadSettings();
    fillPorts(ports);
    selectPortText(portText_);
    updateCommands();

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(idleIcon_, this);
        tray_->setToolTip(QStringLiteral("Pelloran"));
        tray_->setContextMenu(trayMenu_);
        QObject::connect(tray_, &QSystemTrayIcon::activated, this,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger) {
                                 showNormal();
                                 raise();
                                 activateWindow();
                             }
                         });
        tray_->show();
    }

    timer_ = new QTimer(this);
    QObject::connect(timer_, &QTimer::timeout, this, &MainDialog::onTimer);
    timer_->start(kTimerPeriodMs);
}

MainDialog::~MainDialog() {
    wedge_.closeAll();
}

void MainDialog::fillPorts(const std::vector<platform::PortEntry>& ports) {
    if (ports.empty()) {
        port_->addItem(QStringLiteral("COM1"));
        port_->addItem(QStringLiteral("COM2"));
        return;
    }
    for (const auto& entry : ports)
        port_->addItem(QString::fromStdString(platform::portLabel(entry)));
}

void MainDialog::setPortProblems(std::vector<std::string> problems) {
    portProblems_ = std::move(problems);
    showPortMessage({});
}

void MainDialog::watchTyping(const platform::KeySink& keys, const QString& notice) {
    keys_ = &keys;
    lostScansTold_ = keys.scansToNoWindow();
    roadTold_ = keys.roadState();
    typingNotice_ = notice;
    showTypingMessage();
}

void MainDialog::showTypingMessage() {
    QStringList lines;
    if (!typingNotice_.isEmpty())
        lines << typingNotice_;
    for (const NewsLine& line : newsLines_)
        lines << line.text;
    const QString plain = lines.join(QLatin1Char('\n'));
    typingMessage_->setText(keepingPathsWhole(plain));
    // Without the word joiners, for assistive technology.
    typingMessage_->setAccessibleName(plain);
    typingMessage_->setVisible(!lines.isEmpty());
    fitNotes();
}

void MainDialog::fitNotes() {
    // The window grows with its notes, and where it then would not fit the
    // screen, its body scrolls.
    if (isVisible())
        fennick::fitAgain(*this);
}

void MainDialog::tell(const std::vector<NewsItem>& items) {
    if (items.empty())
        return;
    const QString at = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    QStringList texts;
    for (const NewsItem& item : items) {
        const QString text = QStringLiteral("%1 (at %2): %3")
                                 .arg(QString::fromStdString(item.headline), at,
                                      QString::fromStdString(item.detail));
        std::fprintf(stderr, "pelloran: %s\n", text.toLocal8Bit().constData());
        texts << text;
        std::erase_if(newsLines_, [&](const NewsLine& line) { return line.topic == item.topic; });
        newsLines_.push_back({item.topic, text, item.whilePaused});
    }
    if (newsLines_.size() > kShownNews)
        newsLines_.erase(newsLines_.begin(),
                         newsLines_.begin() + static_cast<long>(newsLines_.size() - kShownNews));
    showTypingMessage();
    // One tray message for what came since the last tick.
    if (showTrayMessage_)
        showTrayMessage_(texts.join(QLatin1Char('\n')));
    // Heard where the focus is when this window has it.
    if (isActiveWindow())
        fennick::tellAtFocus(*this, texts.join(QLatin1Char('\n')));
}

void MainDialog::tellLostScans() {
    if (!keys_)
        return;
    const std::uint64_t lost = keys_->scansToNoWindow();
    if (lost == lostScansTold_)
        return;
    const std::uint64_t count = lost - lostScansTold_;
    lostScansTold_ = lost;
    NewsItem item;
    item.topic = "no window";
    item.headline = count == 1 ? std::string("A scan reached no window")
                               : std::to_string(count) + " scans reached no window";
    item.detail = "no window had the keyboard focus.";
    if (!typingNotice_.isEmpty())
        item.detail += " Native Wayland windows get no keys from Pelloran here.";
    tell({item});
}

void MainDialog::tellRoad() {
    if (!keys_)
        return;
    const platform::RoadState road = keys_->roadState();
    // "The X display :1": its name as a headline begins.
    std::string name = road.road;
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    std::vector<NewsItem> items;
    // Each loss once, however many keys and scans it refuses.
    if (road.losses > roadTold_.losses) {
        items.push_back({"keys road", name + " was lost",
                         road.lost +
                             ". No scan is typed until it answers again; Pelloran then opens "
                             "it again by itself, at the next scan, and types again."});
        roadTold_.losses = road.losses;
    }
    // Its return once it is back, with the scans refused since the last
    // return told (a return lost again before a tick is told with the next).
    if (road.returns > roadTold_.returns && !road.lostNow()) {
        const std::uint64_t scans = road.scansLost - roadTold_.scansLost;
        std::string detail;
        if (scans == 1)
            detail = "a scan that came while it was lost was not typed, whole or in part. ";
        else if (scans > 1)
            detail = std::to_string(scans) +
                     " scans that came while it was lost were not typed, whole or in part. ";
        items.push_back({"keys road", name + " answers again", detail + "Scans are typed again."});
        roadTold_.returns = road.returns;
        roadTold_.scansLost = road.scansLost;
    }
    tell(items);
}

void MainDialog::tellNews() {
    tell(wedge_.news().take());
}

void MainDialog::dropPausedNotes(int portNumber) {
    const std::string port = "COM" + std::to_string(portNumber) + " ";
    const auto before = newsLines_.size();
    std::erase_if(newsLines_, [&](const NewsLine& line) {
        return line.whilePaused && line.topic.starts_with(port);
    });
    if (newsLines_.size() != before)
        showTypingMessage();
}

void MainDialog::showPortMessage(const std::string& extra) {
    QStringList lines;
    if (!extra.empty())
        lines << QString::fromStdString(extra);
    for (const std::string& problem : portProblems_)
        lines << QString::fromStdString(problem);
    const QString plain = lines.join(QLatin1Char('\n'));
    portMessage_->setText(keepingPathsWhole(plain));
    // Without the word joiners, for assistive technology.
    portMessage_->setAccessibleName(plain);
    portMessage_->setVisible(!lines.isEmpty());
    fitNotes();
}

bool MainDialog::takePortText() {
    const platform::PortChoice choice = platform::choosePortText(
        port_->currentText().toStdString(), addPort_, platform::portIndexOfLabel);
    if (choice.added) {
        // A typed path now has a port of its own: list it under its name.
        const QString label = QString::fromStdString(platform::portLabel(*choice.added));
        if (port_->findText(label) < 0)
            port_->addItem(label);
        port_->setCurrentIndex(port_->findText(label));
    }
    const std::string said =
        choice.index || !choice.message.empty()
            ? choice.message
            : std::string("Choose a port from the list or type a device path.");
    showPortMessage(said);
    // It shows under the list, away from the button that was pressed: it is
    // told there too.
    if (!said.empty())
        fennick::tellAtFocus(*this, QString::fromStdString(said));
    if (!choice.index)
        return false;
    currentPort_ = *choice.index + 1;
    portText_ = QString::fromStdString(platform::portName(*choice.index));
    return true;
}

void MainDialog::selectPortText(const QString& text) {
    const auto wanted = platform::portIndexOfLabel(text.toStdString());
    for (int i = 0; i < port_->count(); ++i) {
        const auto index = platform::portIndexOfLabel(port_->itemText(i).toStdString());
        if (wanted && index == wanted) {
            port_->setCurrentIndex(i);
            return;
        }
    }
}

LineSettings MainDialog::lineSettings() const {
    return {baud_->currentIndex(), parity_->currentIndex(), dataBits_->currentIndex(),
            stopBits_->currentIndex()};
}

void MainDialog::updateCommands() {
    const bool connected = wedge_.connected(currentPort_);
    connectAction_->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    // Only an open port can be paused, or one that was lost and is opened
    // again (it stays paused through that): the button keeps its state, and
    // the focus, while the port is away.
    const bool pausable = wedge_.pausable(currentPort_);
    pauseAction_->setText(pausable && wedge_.paused(currentPort_) ? QStringLiteral("Resume")
                                                                  : QStringLiteral("Pause"));
    pauseAction_->setEnabled(pausable);
    const std::optional<LineSettings> inForce = wedge_.lineSettings(currentPort_);
    if (inForce) {
        baud_->setCurrentIndex(inForce->baud);
        parity_->setCurrentIndex(inForce->parity);
        dataBits_->setCurrentIndex(inForce->dataBits);
        stopBits_->setCurrentIndex(inForce->stopBits);
    }
    // The port list stays free: another port can be chosen and connected.
    for (QComboBox* combo : {baud_, parity_, dataBits_, stopBits_})
        combo->setEnabled(!inForce);
}

void MainDialog::setTrayIcon(const QIcon& icon) {
    if (tray_)
        tray_->setIcon(icon);
}

void MainDialog::choosePort(int comboIndex) {
    const auto index = platform::portIndexOfLabel(port_->itemText(comboIndex).toStdString());
    if (index)
        portText_ = QString::fromStdString(platform::portName(*index));
    currentPort_ = index ? *index + 1 : 0;
    showPortMessage({});
    updateCommands();
}

void MainDialog::connectOrDisconnect() {
    // Not connected: the port the list shows now, chosen or typed.
    if (!wedge_.connected(currentPort_) && !takePortText())
        return;
    if (wedge_.connected(currentPort_)) {
        wedge_.close(currentPort_);
        dropPausedNotes(currentPort_);
        updateCommands();
        setTrayIcon(idleIcon_);
        return;
    }
    const bool opened = wedge_.open(currentPort_, lineSettings());
    updateCommands();
    if (!opened && wedge_.status(currentPort_) != -1) {
        reportError_(fennick::ownerWindow(this),
                     fennick::shownText(QString::fromLatin1(kOpenFailText)),
                     QString::fromStdString(wedge_.lastError()));
    }
}

void MainDialog::togglePause() {
    if (wedge_.pausable(currentPort_)) {
        wedge_.setPaused(currentPort_, !wedge_.paused(currentPort_));
        if (!wedge_.paused(currentPort_))
            dropPausedNotes(currentPort_);
    }
    updateCommands();
    setTrayIcon(wedge_.paused(currentPort_) ? pausedIcon_ : idleIcon_);
}

QMenu* MainDialog::trayMenu() {
    updateCommands();
    return trayMenu_;
}

// Options, About and the error box open over this dialog, centred, or by
// themselves in the middle of the screen while it is hidden in the tray.
void MainDialog::showOptions() {
    OptionsDialog dialog(wedge_.options(), wedge_.openCount() == 0, fennick::ownerWindow(this));
    dialog.exec();
}

void MainDialog::showAbout() {
    AboutDialog dialog(idleIcon_, fennick::ownerWindow(this));
    dialog.exec();
}

void MainDialog::onTimer() {
    if (wedge_.paused(currentPort_)) {
        setTrayIcon(pausedIcon_);
    } else if (wedge_.connected(currentPort_)) {
        setTrayIcon(blinkIcon_);
        QTimer::singleShot(kBlinkMs, this, [this] { setTrayIcon(idleIcon_); });
    }
    // Lost ports are reconnected without changing the port the user chose.
    wedge_.tick();
    updateCommands();
    tellLostScans();
    tellRoad();
    tellNews();
}

void MainDialog::saveSettings() {
    // The port's name: its path may differ the next time.
    if (const auto index = platform::portIndexOfLabel(port_->currentText().toStdString()))
        portText_ = QString::fromStdString(platform::portName(*index));
    writeProfileLine(settings_, {portText_,
                                 {baud_->currentIndex(), parity_->currentIndex(),
                                  dataBits_->currentIndex(), stopBits_->currentIndex()}});
}

void MainDialog::loadSettings() {
    const ProfileLine values = readProfileLine(settings_);
    portText_ = values.port;
    baud_->setCurrentIndex(values.line.baud);
    parity_->setCurrentIndex(values.line.parity);
    dataBits_->setCurrentIndex(values.line.dataBits);
    stopBits_->setCurrentIndex(values.line.stopBits);
}

void MainDialog::finish() {
    if (finished_)
        return;
    finished_ = true;
    timer_->stop();
    wedge_.closeAll();
    if (tray_)
        tray_->hide();
}

void MainDialog::exitWithoutSaving() {
    finish();
    done(QDialog::Accepted);
}

void MainDialog::closeEvent(QCloseEvent* event) {
    if (!finished_) {
        // The typing stops first: the profile's write may take long.
        finish();
        saveSettings();
    }
    QDialog::closeEvent(event);
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc (which a scanner may type into this very dialog) never
    // end the program; Exit and the title bar do.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void MainDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Minimising hides the window to the tray; without a tray it minimises.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_) {
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

}  // namespace pelloran

#include "main_dialog.moc"
