#pragma once
// The wedge's main dialog: port list, serial settings, Connect/Disconnect,
// Pause/Resume, Options, About and Exit, the tray icon and its menu, the
// profile, and the once-a-second timer that blinks the icon and reconnects
// lost ports. The commands of the tray menu are buttons of the dialog too,
// so that they are reached by keys with or without a notification area;
// each button shows its menu item's name and state.

#include <QDialog>
#include <QIcon>
#include <QSettings>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keyboard.h"
#include "platform/ports.h"
#include "wedge.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

namespace pelloran {

inline constexpr const char* kOpenFailText = "Port open fail!!\r\nPlease check the status!!";

// News items the window shows at most, the latest of each topic: older ones
// stay on standard error.
inline constexpr std::size_t kShownNews = 4;

// Shows a failure to the user: text, and the reason behind it (may be empty).
using ErrorReporter =
    std::function<void(QWidget* parent, const QString& text, const QString& reason)>;
// Shows a tray message (the text of one or more news items, one a line).
using TrayMessenger = std::function<void(const QString& text)>;

// The box that reports a failure (ErrorReporter's default): a path in the
// reason never breaks across lines.
std::unique_ptr<QMessageBox> errorBox(QWidget* parent, const QString& text, const QString& reason);

// The program's icon: the idle tray icon, as the desktop entry shows it.
QIcon programIcon();

// The text with no place to break a line inside a path ("/dev/uinput").
QString keepingPathsWhole(const QString& text);

// The box that says the program has no way to type keys, and why.
void showNoKeyRoad(const QString& why);

class MainDialog : public QDialog {
    Q_OBJECT

public:
    // `ports` fills the port list (COM1 and COM2 when it is empty);
    // `settings` is the profile.
    MainDialog(Wedge& wedge, QSettings& settings, const std::vector<platform::PortEntry>& ports,
               QWidget* parent = nullptr);
    ~MainDialog() override;

    void setErrorReporter(ErrorReporter reporter) { reportError_ = std::move(reporter); }
    // Where tray messages go; by default the tray icon's, where the desktop
    // has a tray.
    void setTrayMessenger(TrayMessenger messenger) { showTrayMessage_ = std::move(messenger); }

    // How a device path typed into the port list becomes a port (as
    // platform::PortResolver::addPath); without one, paths are refused.
    void setPortAdder(platform::PortPathAdder adder) { addPort_ = std::move(adder); }
    // Problems of the user's port map, shown under the port list.
    void setPortProblems(std::vector<std::string> problems);

    // Where the keys go: `notice` (may be empty) says for as long as the
    // program runs which windows the keys cannot reach; each scan whose keys
    // reached no window is told once, in the window, in the tray and on
    // standard error, as is the wedge's news (characters not typed, a port
    // lost and back, bytes dropped), at the next tick. Where the keys' road
    // is lost (the X display they are typed on went away) that is told once,
    // and so is its return, with the scans it cost.
    void watchTyping(const platform::KeySink& keys, const QString& notice);

    // The port that buttons and menus act on (n of COMn; 0 before a choice).
    int currentPort() const { return currentPort_; }
    LineSettings lineSettings() const;

    // The tray menu, with its items up to date for the current port.
    QMenu* trayMenu();

    // Handlers, public so that the tray, the timer and tests reach them.
    void choosePort(int comboIndex);
    void connectOrDisconnect();
    void togglePause();
    void showOptions();
    void showAbout();
    void onTimer();
    // Tray menu "Exit": ends without saving the settings.
    void exitWithoutSaving();
    // Title-bar close: saves the settings, closes every port, ends.
    void saveSettings();
    void loadSettings();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fillPorts(const std::vector<platform::PortEntry>& ports);
    // The port the text of the list names (an entry, a name or a typed
    // device path) becomes the current port; false, with the reason shown,
    // when it names none.
    bool takePortText();
    void showPortMessage(const std::string& extra);
    void selectPortText(const QString& text);
    // Names and states of the commands, and the line settings, for the
    // current port: an open port's settings are shown as it runs with them,
    // and cannot be changed until it is closed.
    void updateCommands();
    void setTrayIcon(const QIcon& icon);
    void finish();
    // Tells the scans that reached no window since the last look, and the
    // wedge's news.
    void tellLostScans();
    void tellRoad();
    void tellNews();
    // Drops the notes that hold only while the port stays paused.
    void dropPausedNotes(int portNumber);
    // Tells items in the window (the latest of each topic), as one tray
    // message and on standard error, each with the time it is told.
    void tell(const std::vector<NewsItem>& items);
    void showTypingMessage();
    // Fits the window to its notes as they are now.
    void fitNotes();

    Wedge& wedge_;
    QSettings& settings_;
    ErrorReporter reportError_;
    int currentPort_ = 0;
    QString portText_;

    platform::PortPathAdder addPort_;
    std::vector<std::string> portProblems_;
    QComboBox* port_ = nullptr;
    QLabel* portMessage_ = nullptr;
    QLabel* typingMessage_ = nullptr;
    const platform::KeySink* keys_ = nullptr;
    QString typingNotice_;
    // The latest news of each topic, the newest last (at most kShownNews).
    struct NewsLine {
        std::string topic;
        QString text;
        bool whilePaused = false;
    };
    std::vector<NewsLine> newsLines_;
    std::uint64_t lostScansTold_ = 0;
    platform::RoadState roadTold_;  // the road's state as last told
    TrayMessenger showTrayMessage_;
    QComboBox* baud_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* dataBits_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QTimer* timer_ = nullptr;

    QIcon idleIcon_;
    QIcon blinkIcon_;
    QIcon pausedIcon_;
    QSystemTrayIcon* tray_ = nullptr;  // null when the desktop has no tray
    QMenu* trayMenu_ = nullptr;
    QAction* connectAction_ = nullptr;
    QAction* pauseAction_ = nullptr;
    bool finished_ = false;
};

}  // namespace pelloran
