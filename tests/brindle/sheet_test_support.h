#pragma once
// What the settings-sheet tests share: a new document of a model with or
// without its symbologies selected, the sheets of the Setup menu, a sheet
// under test with the page of a dialog made active, a combo's items, a
// field left by the keyboard, and the masks OK sets on the imager pages.

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QStringList>
#include <QTabWidget>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/document.h"
#include "app/interaction.h"
#include "app/settings_fields.h"
#include "models/model_sheets.h"
#include "pages/page_table.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"

namespace brindle::testing {

inline std::unique_ptr<CBrindleDoc> newDocument(int model) {
    auto doc = std::make_unique<CBrindleDoc>();
    doc->modelIndex = model;
    doc->OnNewDocument();
    return doc;
}

// Sets the `selected` flag of every symbology record.
inline void selectAll(DocumentData& doc, int value = 1) {
    for (const RecordInfo& rec : settingsRecords()) {
        if (rec.isSymbology())
            wordAt(doc.records(), pages::field(rec.id, "selected")) = value;
    }
}

// What OK on a shown imager page writes beside its controls: each mask word
// all ones when its enable flag is 1, else 0.
inline void applyMasks(DocumentData& doc, const pages::PageSpec& pageTable) {
    for (const auto& [mask, flag] : pageTable.masksOnOk) {
        doc.imagerRegion.allItems[static_cast<std::size_t>(mask)] =
            doc.imagerOptions[static_cast<std::size_t>(flag)] == 1 ? -1 : 0;
    }
}

// The sheets of the Setup menu.
enum class SheetKind { Linear, TwoD, Setup };
inline constexpr SheetKind kSheetKinds[] = {SheetKind::Linear, SheetKind::TwoD, SheetKind::Setup};

// The sheet of `kind` for the document's model; null where the model has none.
inline std::unique_ptr<pages::SettingsSheet> buildSheet(SheetKind kind, DocumentData& doc,
                                                        Interaction& ui) {
    switch (kind) {
        case SheetKind::Linear:
            return models::buildSymbologySheet(pages::SymbologySheet::Linear, doc, ui);
        case SheetKind::TwoD:
            return models::buildSymbologySheet(pages::SymbologySheet::TwoD, doc, ui);
        case SheetKind::Setup:
            return models::buildScannerSetupSheet(doc, ui);
    }
    return nullptr;
}

inline std::string sheetName(int model, SheetKind kind) {
    const char* const names[] = {"linear", "2D", "setup"};
    return "model " + std::to_string(model) + " " + names[static_cast<int>(kind)] + " sheet";
}

inline QStringList items(QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

inline void leave(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

// A sheet with its recorded messages; the test builds `sheet` with `ui`.
struct SheetDriver {
    pages::SettingsPage& open(int dialogId) {
        for (int i = 0; i < sheet->pageCount(); ++i) {
            if (sheet->page(i)->table().dialogId == dialogId) {
                sheet->setActivePage(i);
                return *sheet->page(i);
            }
        }
        throw std::logic_error("no page " + std::to_string(dialogId));
    }
    // Control `controlId` of the page of `dialogId`, made active.
    template <class W>
    W* get(int dialogId, int controlId) {
        auto* w = qobject_cast<W*>(open(dialogId).control(controlId));
        if (w == nullptr)
            throw std::logic_error("no control " + std::to_string(controlId));
        return w;
    }
    void openAll() {
        for (int i = 0; i < sheet->pageCount(); ++i)
            sheet->setActivePage(i);
    }
    QStringList tabs() const {
        QStringList list;
        for (int i = 0; i < sheet->tabs()->count(); ++i)
            list << sheet->tabs()->tabText(i);
        return list;
    }

    RecordingInteraction ui;
    std::unique_ptr<pages::SettingsSheet> sheet;
};

}  // namespace brindle::testing
