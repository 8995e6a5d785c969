#pragma once
// CSupplementary, "EAN/UPC Supplementary": the seven supplement flags of
// the wand settings. OK writes them into the document at once, so they stay
// even when the symbology sheet that opened the dialog is cancelled.

#include <QDialog>

#include "app/settings_records.h"

namespace brindle {
class Interaction;
}

namespace brindle::pages {

class SettingsPage;

class CSupplementary : public QDialog {
    Q_OBJECT

public:
    CSupplementary(SettingsRecords& records, Interaction& ui, QWidget* parent = nullptr);

    SettingsPage& page() { return *page_; }

public slots:
    void accept() override;

private:
    SettingsPage* page_ = nullptr;
};

}  // namespace brindle::pages
