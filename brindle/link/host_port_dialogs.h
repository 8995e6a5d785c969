#pragma once
// The host serial-port dialogs: CRS232set ("Host RS232 Setup", dialog 177)
// picks the PC's port, its button "Port Setting" opens CCOMportset ("Port
// Setting", dialog 178) for speed, data bits, parity, stop bits and flow
// control. Both change the serial record in place and never touch the
// scanner.
//
// The record changes at three moments: the port when "Port Setting" is
// pressed (even if both dialogs are then cancelled), the line settings when
// "Port Setting" ends with OK, and the port again when "Host RS232 Setup"
// ends with OK.
//
// The port list shows each port's name with its device path, and the user may
// type a port name or a device path into it; a new path becomes a port of its
// own (platform::PortResolver::addPath). Text that names no port leaves the
// port as it was and says so under the list, where the problems of the user's
// port map are shown too (the dialog grows to show the lines whole), and to a
// screen reader at the control that has the focus.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_records.h"
#include "link/host_port_setup.h"

class QComboBox;
class QLabel;

namespace brindle {

class CCOMportset : public QDialog {
    Q_OBJECT

public:
    // Copies the record; the dialog never writes it. The port's device path,
    // when known, is shown beside its name.
    CCOMportset(int model, const SerialPortSettings* record, QWidget* parent = nullptr,
                const std::string& portPath = {});

    // The values as the dialog holds them (after OK: as the user left them).
    const PortSettingValues& values() const { return values_; }

    void OnDefault();

public slots:
    void accept() override;  // OnOK

private:
    void showValues();

    int model_;
    PortSettingValues values_;
    std::string portPath_;
    QLabel* port_ = nullptr;
    QComboBox* baud_ = nullptr;
    QComboBox* dataBits_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QComboBox* flow_ = nullptr;
};

class CRS232set : public QDialog {
    Q_OBJECT

public:
    // Runs the "Port Setting" dialog and returns its result; by default modally.
    using PortSettingRunner = std::function<int(CCOMportset&)>;

    // The record must outlive the dialog.
    CRS232set(int model, SerialPortSettings* record, HostPortSource ports,
              QWidget* parent = nullptr);

    void setPortSettingRunner(PortSettingRunner runner) { runPortSetting_ = std::move(runner); }

    void OnPortSetting();

public slots:
    void accept() override;  // OnOK

private:
    // Takes the port the text of the list chooses (empty text keeps the
    // record's): none (the reason shown) when the text names no port, or a
    // port with a note the user has to see (kept for this session only).
    enum class Taken { None, Port, PortWithNote };
    Taken takeChosenPort();
    void showMessages(const std::string& extra);
    std::string pathOf(int portIndex) const;

    int m_model;
    SerialPortSettings* m_pSettings;
    QComboBox* m_portCombo = nullptr;
    QLabel* message_ = nullptr;
    HostPortSource ports_;
    std::vector<std::string> problems_;
    PortSettingRunner runPortSetting_;
};

}  // namespace brindle
