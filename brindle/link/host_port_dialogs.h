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
// ends with OK. A port entry that names no port leaves the port as it was.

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
    // Copies the record; the dialog never writes it.
    CCOMportset(int model, const SerialPortSettings* record, QWidget* parent = nullptr);

    // The values as the dialog holds them (after OK: as the user left them).
    const PortSettingValues& values() const { return values_; }

    void OnDefault();

public slots:
    void accept() override;  // OnOK

private:
    void showValues();

    int model_;
    PortSettingValues values_;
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
    // The PC's port names ("COM1", "COM3", ...); nullopt when they cannot
    // be listed.
    using PortLister = std::function<std::optional<std::vector<std::string>>()>;
    // Runs the "Port Setting" dialog and returns its result; by default modally.
    using PortSettingRunner = std::function<int(CCOMportset&)>;

    // The record must outlive the dialog.
    CRS232set(int model, SerialPortSettings* record, PortLister lister, QWidget* parent = nullptr);

    void setPortSettingRunner(PortSettingRunner runner) { runPortSetting_ = std::move(runner); }

    void OnPortSetting();

public slots:
    void accept() override;  // OnOK

private:
    // The port index the selected entry names, if it names one.
    std::optional<int> selectedPort() const;

    int m_model;
    SerialPortSettings* m_pSettings;
    QComboBox* m_portCombo = nullptr;
    PortSettingRunner runPortSetting_;
};

}  // namespace brindle
