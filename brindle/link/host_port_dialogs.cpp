/*
 * Builds the two host-port dialogs. CRS232set fills an editable list from its HostPortSource,
 * turns the typed or chosen text into a port with choosePortText, and writes that port into the
 * caller's record straight away. Its "Port Setting" button opens a CCOMportset for the record's
 * port, with the device path found in the list. CCOMportset works on its own PortSettingValues
 * copy: it shows the copy in its combos and reads the combos back only on OK. CRS232set stores the
 * values into the record with storePortSettingValues, and only when that dialog ends Accepted.
 */
#include "link/host_port_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/qt_interaction.h"
#include "field_names.h"
#include "focus_news.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

namespace {

// Texts of the two dialog resources in the four interface languages.
constexpr res::Text kHostCaption{"Host RS232 Setup", "Host RS-232 einstellen", "Setup Host RS232",
                                 "Configuración host RS232"};
constexpr res::Text kPortCaption{"Port Setting", "Port Einrichtung", "Port Setting",
                                 "Configurar puerto"};
constexpr res::Text kParity[] = {
    {"None", "keine", "Nesuna", "Ninguna"},
    {"Even", "gerade", "Pari", "Par"},
    {"Odd", "ungerade", "Dispari", "Impar"},
};
constexpr res::Text kFlow[] = {
    {"None", "keine", "Nessuno", "Ninguno"},
    {"RTS/CTS"},
    {"Xon/Xoff"},
};

// Picks the text for the current interface language and converts it from UTF-8; the size is passed
// because a string_view need not end in a null.
QString text(const res::Text& t) {
    const std::string_view s = t.in(res::interfaceLanguage());
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The object name comes from the control's resource id, so each control can be found by its id
// name.
QComboBox* addCombo(QWidget* parent, int id, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(res::idName(id));
    combo->addItems(items);
    return combo;
}

// The button texts get "&" mnemonics and the resource ids of OK and Cancel. Both buttons connect
// to QDialog::accept and reject through member pointers, which dispatch virtually, so the accept()
// overrides of both dialogs run on OK.
QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(res::idName(res::ctl::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(res::idName(res::ctl::kCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// ---- Port Setting ---------------------------------------------------------

CCOMportset::CCOMportset(int model, const SerialPortSettings* record, QWidget* parent,
                         const std::string& portPath)
    : QDialog(parent), model_(model), values_(portSettingValues(*record, model)) {
    // values_ was already filled from *record in the initializer list, so `record` must not be
    // null; the dialog never reads the record again.
    setObjectName(res::idName(res::dlg::kPortSetting));
    setWindowTitle(text(kPortCaption));

    // These are the record's baud entries: when the record's code opens the port at a rate the
    // model's rows lack, the rate is one extra last row, and portSettingValues points baudIndex at
    // it.
    QStringList speeds;
    for (const std::string& speed : baudEntries(model_, record->baudCode))
        speeds << QString::fromStdString(speed);
    QStringList parity;
    for (const res::Text& t : kParity)
        parity << text(t);
    QStringList flow;
    for (const res::Text& t : kFlow)
        flow << text(t);

    port_ = new QLabel(this);
    port_->setObjectName(res::idName(res::ctl::kPortName));
    // The tooltip shows only the path; the label text gets the name and the path in showValues.
    if (!portPath.empty())
        port_->setToolTip(QString::fromStdString(portPath));
    portPath_ = portPath;
    baud_ = addCombo(this, res::ctl::kBaudCombo, speeds);
    // Two data-bits entries; the dialog handles only the chosen index, which
    // storePortSettingValues copies into the record unchanged.
    dataBits_ = addCombo(
        this, res::ctl::kDataBitsCombo,
        {QString::fromLatin1(kDataBitsEntries[0]), QString::fromLatin1(kDataBitsEntries[1])});
    parity_ = addCombo(this, res::ctl::kParityCombo, parity);
    stopBits_ =
        addCombo(this, res::ctl::kStopBitsCombo, {QStringLiteral("1"), QStringLiteral("2")});
    flow_ = addCombo(this, res::ctl::kFlowCombo, flow);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Port :"), port_);
    form->addRow(QStringLiteral("&Baud rate :"), baud_);
    form->addRow(QStringLiteral("&Data bits :"), dataBits_);
    form->addRow(QStringLiteral("&Parity :"), parity_);
    form->addRow(QStringLiteral("&Stop bits:"), stopBits_);
    form->addRow(QStringLiteral("&Flow control :"), flow_);

    // "&Data bits :" has D; a push button's key must be its own.
    auto* defaults = new QPushButton(QStringLiteral("D&efault"), this);
    defaults->setObjectName(res::idName(res::ctl::kPortSettingButton));
    connect(defaults, &QPushButton::clicked, this, &CCOMportset::OnDefault);

    auto* buttons = okCancel(this);
    buttons->addButton(defaults, QDialogButtonBox::ResetRole);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Runs only after every combo exists, because showValues writes to all of them.
    showValues();
}

void CCOMportset::showValues() {
    // The label shows the port name, then a space and the path when one was passed.
    port_->setText(QString::fromStdString(portPath_.empty() ? values_.portText
                                                            : values_.portText + " " + portPath_));
    baud_->setCurrentIndex(values_.baudIndex);
    dataBits_->setCurrentIndex(values_.dataBitsIndex);
    parity_->setCurrentIndex(values_.parityIndex);
    stopBits_->setCurrentIndex(values_.stopBitsIndex);
    flow_->setCurrentIndex(values_.flowIndex);
}

// Keeps the shown port name and resets only the line settings; portPath_ stays, so the label still
// shows the path.
void CCOMportset::OnDefault() {
    values_ = defaultPortSettingValues(model_, values_.portText);
    showValues();
}

// The combos are read into values_ only here. After Cancel, values() still holds what the dialog
// opened or was reset with.
void CCOMportset::accept() {
    values_.baudIndex = baud_->currentIndex();
    values_.dataBitsIndex = dataBits_->currentIndex();
    values_.parityIndex = parity_->currentIndex();
    values_.stopBitsIndex = stopBits_->currentIndex();
    values_.flowIndex = flow_->currentIndex();
    QDialog::accept();
}

// ---- Host RS232 Setup -------------------------------------------------------

CRS232set::CRS232set(int model, SerialPortSettings* record, HostPortSource ports, QWidget* parent)
    : QDialog(parent),
      m_model(model),
      m_pSettings(record),
      ports_(std::move(ports)),
      runPortSetting_([](CCOMportset& dialog) { return dialog.exec(); }) {
    setObjectName(res::idName(res::dlg::kHostRs232Setup));
    setWindowTitle(text(kHostCaption));

    // Editable: a port name or a device path may be typed.
    m_portCombo = new QComboBox(this);
    m_portCombo->setObjectName(res::idName(res::ctl::kHostPortCombo));
    // With NoInsert, Qt never adds typed text to the list; takeChosenPort adds the new port's own
    // entry when a typed path creates one.
    m_portCombo->setEditable(true);
    m_portCombo->setInsertPolicy(QComboBox::NoInsert);
    // Keeps room for about 24 characters, so that an entry that holds a name and a path stays
    // readable.
    m_portCombo->setMinimumContentsLength(24);
    auto* portLabel = new QLabel(res::loadString(res::str::kHostPortName), this);
    portLabel->setObjectName(QStringLiteral("portLabel"));
    fennick::labelField(portLabel, m_portCombo);
    auto* portSetting = new QPushButton(QStringLiteral("&Port Setting"), this);
    portSetting->setObjectName(res::idName(res::ctl::kPortSettingButton));
    connect(portSetting, &QPushButton::clicked, this, &CRS232set::OnPortSetting);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("portMessage"));
    message_->setWordWrap(true);
    // Plain text, so port names, paths and problem texts are never read as markup.
    message_->setTextFormat(Qt::PlainText);

    auto* group = new QGroupBox(QStringLiteral("RS232 Setting"), this);
    auto* groupLayout = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    row->addWidget(portLabel);
    row->addWidget(m_portCombo, 1);
    row->addWidget(portSetting);
    groupLayout->addLayout(row);
    groupLayout->addWidget(message_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(okCancel(this));

    // OnInitDialog: the PC's ports, sorted, and the record's port selected.
    const auto entries = hostPortEntries(ports_.list ? ports_.list() : std::nullopt);
    for (const std::string& entry : entries)
        m_portCombo->addItem(fromBytes(entry));
    // The record's port is selected by its "COMn " prefix. If no entry has it, the list shows no
    // selection and empty edit text, and takeChosenPort then keeps the record's port.
    const auto selected = hostPortEntryOf(entries, m_pSettings->portIndex);
    m_portCombo->setCurrentIndex(selected ? static_cast<int>(*selected) : -1);
    if (!selected)
        m_portCombo->setEditText(QString());
    // The problems of the port map are fetched once, here, and repeated under every later message.
    if (ports_.problems)
        problems_ = ports_.problems();
    showMessages({});
}

// Each call replaces the whole message: `extra` first, then the stored problems. The label is
// hidden when there is no line, so an empty `extra` clears an earlier reason.
void CRS232set::showMessages(const std::string& extra) {
    QStringList lines;
    if (!extra.empty())
        lines << fromBytes(extra);
    for (const std::string& problem : problems_)
        lines << QString::fromStdString(problem);
    message_->setText(lines.join(QLatin1Char('\n')));
    message_->setVisible(!lines.isEmpty());
    // The dialog takes the height its lines need at its width: a message
    // that wraps is shown whole, and the room goes again with it.
    if (QLayout* all = layout(); all != nullptr && isVisible()) {
        all->activate();
        if (all->hasHeightForWidth())
            resize(width(), std::max(all->totalHeightForWidth(width()), minimumHeight()));
    }
}

// Finds the list entry that holds a '/' and whose name part is this port, and returns the entry
// from the slash to its end. For example, "COM4 /dev/x" with portIndex 3 gives "/dev/x". Entries
// without a slash give an empty path.
std::string CRS232set::pathOf(int portIndex) const {
    for (int i = 0; i < m_portCombo->count(); ++i) {
        const std::string entry = toBytes(m_portCombo->itemText(i));
        const auto slash = entry.find('/');
        if (slash != std::string::npos && portIndexOfEntry(entry) == portIndex)
            return entry.substr(slash);
    }
    return {};
}

CRS232set::Taken CRS232set::takeChosenPort() {
    const platform::PortChoice choice =
        choosePortText(toBytes(m_portCombo->currentText()), ports_.add);
    // Runs on every take, so a take without a message also clears the reason a failed one left.
    showMessages(choice.message);
    // The user is in the list or on the button that took the text: a reason
    // or a note is heard there, not only shown under the list.
    if (!choice.message.empty())
        fennick::tellAtFocus(*this, fromBytes(choice.message));
    // No index and no message counts as Port: the record keeps its port, and OK may close the
    // dialog. A message without an index is a refusal.
    if (!choice.index)
        return choice.message.empty() ? Taken::Port : Taken::None;
    // Written before any OK, which is why pressing "Port Setting" changes the record's port even
    // if both dialogs are cancelled.
    m_pSettings->portIndex = *choice.index;
    // A typed path now has a port of its own: list it under its name.
    const auto entries = hostPortEntries(ports_.list ? ports_.list() : std::nullopt);
    if (const auto at = hostPortEntryOf(entries, *choice.index);
        at && m_portCombo->findText(fromBytes(entries[*at])) < 0) {
        m_portCombo->addItem(fromBytes(entries[*at]));
        m_portCombo->setCurrentIndex(m_portCombo->count() - 1);
    }
    return choice.message.empty() ? Taken::Port : Taken::PortWithNote;
}

void CRS232set::OnPortSetting() {
    // A refused text opens no "Port Setting" dialog; the reason is already shown and spoken.
    if (takeChosenPort() == Taken::None)
        return;
    CCOMportset dialog(m_model, m_pSettings, this, pathOf(m_pSettings->portIndex));
    // The runner can be replaced (setPortSettingRunner); the record's line settings change only on
    // Accepted.
    if (runPortSetting_(dialog) == QDialog::Accepted) {
        storePortSettingValues(dialog.values(), m_model, *m_pSettings);
    }
}

void CRS232set::accept() {
    // Text that names no port keeps the dialog open with the reason shown;
    // a port taken with a note keeps it open once, so that the note is seen
    // and heard before OK closes the dialog (the port is then listed, and
    // taking it again gives no note).
    if (takeChosenPort() != Taken::Port)
        return;
    QDialog::accept();
}

}  // namespace brindle
