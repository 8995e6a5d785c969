// The checks of a sheet's number fields by keyboard, with real key presses on
// a private desktop (Xvfb with openbox): leaving a field checks that field
// alone, a value the program put there is never refused, a refusal leaves
// the focus (and the last focus event) in the refused field, an
// access key is refused as a click is, a greyed field never blocks OK, and
// a value whose range a check box narrowed under it is refused at OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/imager_options.h"
#include "app/interaction.h"
#include "desktop_session.h"
#include "pages/settings_sheet.h"
#include "pages/symbology_sheets.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"

namespace brindle {
namespace {

using fennick::test::desktopKeys;
using fennick::test::kDesktopWaitMs;
using fennick::test::pressOnDesktop;
using namespace fennick::test::keys;

// Types `digits` over the whole text of `field`, which has the focus.
void typeInto(QLineEdit* field, const std::string& digits) {
    field->selectAll();
    fennick::test::typeOnDesktop(digits, *field->window());
    ASSERT_EQ(field->text().toStdString(), digits);
}

// The focus events of the program's widgets, in order: what a screen
// reader follows. Each widget that loses the focus is the one that last
// gained it, and the last to gain it is the one that has it.
class FocusEvents : public QObject {
    Q_OBJECT

public:
    FocusEvents() { qApp->installEventFilter(this); }
    QObject* last() const { return lastIn_; }
    // The widgets that lost a focus they had never been given.
    const std::vector<std::string>& strays() const { return strays_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType())
            return false;
        if (event->type() == QEvent::FocusIn) {
            lastIn_ = watched;
        } else if (event->type() == QEvent::FocusOut && lastIn_ != nullptr && lastIn_ != watched) {
            strays_.push_back(watched->objectName().toStdString());
        }
        return false;
    }

private:
    QPointer<QObject> lastIn_;
    std::vector<std::string> strays_;
};

// Page 273 of a new model 10 document's linear sheet, Telepen and GS1
// DataBar ticked on the first page as the user ticks them.
constexpr int kOtherCodesPage = 273;
constexpr int kTelepenMin = 1100;
constexpr int kTelepenMax = 1101;
constexpr int kGs1Min = 1104;

// Model 0's Indication page: its group box and Beep loudness (0~7).
constexpr int kIndicationPage = 107;
constexpr int kBeepLoudness = 1100;

struct Sheet : testing::SheetDriver {
    std::unique_ptr<CBrindleDoc> doc;
    Sheet(int model, testing::SheetKind kind) : doc(testing::newDocument(model)) {
        sheet = testing::buildSheet(kind, *doc, ui);
    }
    QLineEdit* field(int page, int id) { return get<QLineEdit>(page, id); }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& m : ui.messages())
            texts.push_back(m.text);
        return texts;
    }
};

std::unique_ptr<Sheet> telepenAndDataBar() {
    auto s = std::make_unique<Sheet>(10, testing::SheetKind::Linear);
    for (const int flag : {1510, 1517}) {
        auto* box = s->sheet->page(0)->findChild<QCheckBox*>(res::idName(flag));
        if (box == nullptr)
            throw std::logic_error("no Telepen or GS1 DataBar box");
        box->click();
    }
    return s;
}

std::unique_ptr<Sheet> indication() {
    auto s = std::make_unique<Sheet>(0, testing::SheetKind::Setup);
    s->open(kIndicationPage);
    return s;
}

QCheckBox* indicationBox(Sheet& s) {
    for (auto* box : s.open(kIndicationPage).findChildren<QCheckBox*>()) {
        if (box->text() == "&Indication Setting")
            return box;
    }
    return nullptr;
}

// Runs the sheet modally, as the program does; `act` runs inside once the
// sheet has the keyboard focus; the sheet is cancelled when `act` leaves
// it open.
int runSheet(Sheet& s, const std::function<void()>& act) {
    QTimer::singleShot(0, s.sheet.get(), [&] {
        if (fennick::test::activateOnDesktop(*s.sheet))
            act();
        else
            ADD_FAILURE() << "the sheet never had the keyboard focus";
        if (s.sheet->isVisible())
            s.sheet->reject();
    });
    return s.sheet->exec();
}

class FieldChecks : public ::testing::Test {
protected:
    void SetUp() override {
        if (desktopKeys() == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
    }
};

// Leaving a field by Tab: where the focus ends and what is said.
struct LeaveCase {
    const char* name;
    int field;
    const char* typed;  // nothing: the value the document gave it
    int focusAfter;     // the field that has the focus, and gained it last
    std::vector<std::string> messages;
};

TEST_F(FieldChecks, LeavingAFieldChecksThatFieldAlone) {
    const LeaveCase cases[] = {
        // The new document's 0 in GS1 DataBar's Minimum Length (4 to 74)
        // is the program's: it blocks nothing.
        {"Telepen Minimum Length as given", kTelepenMin, nullptr, kTelepenMax, {}},
        {"Telepen Minimum Length typed valid", kTelepenMin, "5", kTelepenMax, {}},
        {"Telepen Minimum Length typed too long",
         kTelepenMin,
         "61",
         kTelepenMin,
         {"Please enter an integer between 1 and 60."}},
        {"GS1 DataBar Minimum Length as given", kGs1Min, nullptr, kGs1Min + 1, {}},
        {"GS1 DataBar Minimum Length typed too short",
         kGs1Min,
         "3",
         kGs1Min,
         {"Please enter an integer between 4 and 74."}},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = telepenAndDataBar();
        QLineEdit* field = s->field(kOtherCodesPage, c.field);
        QWidget* after = s->sheet->page(s->sheet->tabs()->currentIndex())->control(c.focusAfter);
        ASSERT_NE(after, nullptr);
        FocusEvents trail;
        runSheet(*s, [&] {
            field->setFocus(Qt::TabFocusReason);
            if (c.typed != nullptr)
                typeInto(field, c.typed);
            pressOnDesktop(kTab, *s->sheet);
            // Twice: a refusal must not come back at every Tab.
            if (c.focusAfter == c.field) {
                ASSERT_EQ(QApplication::focusWidget(), field) << "Tab left the field";
                typeInto(field, c.field == kGs1Min ? "7" : "6");
                pressOnDesktop(kTab, *s->sheet);
                after = s->sheet->page(s->sheet->tabs()->currentIndex())->control(c.field + 1);
            }
            EXPECT_TRUE(QApplication::focusWidget() == after && trail.last() == after)
                << "the focus is on "
                << (QApplication::focusWidget()
                        ? QApplication::focusWidget()->objectName().toStdString()
                        : "nothing");
            EXPECT_EQ(s->messages(), c.messages);
            EXPECT_EQ(trail.strays(), std::vector<std::string>{});
        });
    }
}

// The Indication page's number fields of the block models (Lumivo 17,
// Zentro 19, Moltena 25), whose values the model block keeps, by keys as on
// every other page: a value out of the field's range is refused as Tab leaves the
// field and again at OK, the focus back in the field each time, and
// nothing is saved; a value in range is saved in its byte; a stored byte
// out of range opens as it is and OK keeps it.
struct BlockCase {
    const char* name;
    int model;
    int field;            // of the Indication page
    int storedByte;       // -1: the new document's
    const char* typed;    // nothing: left as it opened
    const char* refusal;  // nothing: taken
    int offset;           // the byte of the model block
    int saved;            // its value in the saved file
};

TEST_F(FieldChecks, TheBlockModelsNumbersAreCheckedAndSavedWhole) {
    constexpr int kBeepFrequency = 1101;
    const BlockCase cases[] = {
        {"Lumivo loudness 9", 17, kBeepLoudness, -1, "9",
         "Please enter an integer between 0 and 7.", 14, 0},
        {"Lumivo loudness 300", 17, kBeepLoudness, -1, "300",
         "Please enter an integer between 0 and 7.", 14, 0},
        {"Lumivo loudness 3", 17, kBeepLoudness, -1, "3", nullptr, 14, 3},
        {"Lumivo loudness stored as 44", 17, kBeepLoudness, 44, nullptr, nullptr, 14, 44},
        {"Zentro loudness 8", 19, kBeepLoudness, -1, "8",
         "Please enter an integer between 0 and 7.", 6, 0},
        {"Zentro frequency 100", 19, kBeepFrequency, -1, "100",
         "Please enter an integer between 0 and 99.", 7, 0},
        {"Zentro frequency 42", 19, kBeepFrequency, -1, "42", nullptr, 7, 0x42},
        {"Moltena loudness 9", 25, kBeepLoudness, -1, "9",
         "Please enter an integer between 0 and 7.", 6, 0},
        {"Moltena loudness 0", 25, kBeepLoudness, -1, "0", nullptr, 6, 0},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s(c.model, testing::SheetKind::Setup);
        const auto at = static_cast<std::size_t>(c.offset);
        if (c.storedByte >= 0) {
            pages::modelBlock(*s.doc)[at] = static_cast<std::uint8_t>(c.storedByte);
            s.sheet = testing::buildSheet(testing::SheetKind::Setup, *s.doc, s.ui);
        }
        // The file OK should save: the document as it opened, with the byte
        // of a value taken.
        auto expected = testing::newDocument(c.model);
        if (c.storedByte >= 0)
            pages::modelBlock(*expected)[at] = static_cast<std::uint8_t>(c.storedByte);
        const std::vector<std::uint8_t> opened = expected->saveToBytes();
        if (c.refusal == nullptr)
            pages::modelBlock(*expected)[at] = static_cast<std::uint8_t>(c.saved);
        if (c.refusal == nullptr && c.typed != nullptr) {
            ASSERT_NE(expected->saveToBytes(), opened) << "the value typed is the stored one";
        }
        QLineEdit* field = s.field(kIndicationPage, c.field);
        ASSERT_TRUE(field->isEnabled());
        if (c.storedByte >= 0) {
            EXPECT_EQ(field->text(), QString::number(c.storedByte));
        }
        FocusEvents trail;
        const auto inField = [&] {
            return QApplication::focusWidget() == field && trail.last() == field;
        };
        const int result = runSheet(s, [&] {
            field->setFocus(Qt::TabFocusReason);
            if (c.typed != nullptr)
                typeInto(field, c.typed);
            pressOnDesktop(kTab, *s.sheet);
            if (c.refusal != nullptr) {
                EXPECT_TRUE(inField()) << "Tab left the field";
                pressOnDesktop(fennick::test::keys::kReturn, *s.sheet);
                EXPECT_TRUE(s.messages().size() == 2 && inField())
                    << "OK did not refuse the value in its field";
                EXPECT_TRUE(s.sheet->isVisible());
            } else {
                ASSERT_NE(QApplication::focusWidget(), field) << "Tab did not leave the field";
                pressOnDesktop(fennick::test::keys::kReturn, *s.sheet);
            }
        });
        const std::vector<std::string> refusals =
            c.refusal == nullptr ? std::vector<std::string>{}
                                 : std::vector<std::string>{c.refusal, c.refusal};
        EXPECT_EQ(s.messages(), refusals);
        EXPECT_EQ(result, c.refusal == nullptr ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(trail.strays(), std::vector<std::string>{});
        EXPECT_EQ(pages::modelBlock(*s.doc)[at], pages::modelBlock(*expected)[at]);
        EXPECT_TRUE(s.doc->saveToBytes() ==
                    (c.refusal == nullptr ? expected->saveToBytes() : opened))
            << "the saved file differs from the one expected";
    }
}

// A refusal as the focus leaves a field: the last focus event names the
// refused field, which has the focus, and not the field Tab went to; no
// widget loses a focus it was never given.
TEST_F(FieldChecks, ARefusalIsHeardLastInTheRefusedField) {
    auto s = telepenAndDataBar();
    QLineEdit* field = s->field(kOtherCodesPage, kGs1Min);
    FocusEvents trail;
    runSheet(*s, [&] {
        field->setFocus(Qt::TabFocusReason);
        typeInto(field, "3");
        pressOnDesktop(kTab, *s->sheet);
        // Nothing moves it on afterwards.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(trail.last(), field);
        EXPECT_EQ(trail.strays(), std::vector<std::string>{}) << "focus ping-pong";
        EXPECT_EQ(field->selectedText(), "3") << "the refused value is selected for retyping";
    });
}

// OK writes what the user changed and keeps what the program put there.
TEST_F(FieldChecks, OkKeepsTheProgramsValues) {
    auto s = telepenAndDataBar();
    QLineEdit* telepen = s->field(kOtherCodesPage, kTelepenMin);
    const int result = runSheet(*s, [&] {
        telepen->setFocus(Qt::TabFocusReason);
        typeInto(telepen, "5");
        pressOnDesktop(fennick::test::keys::kReturn, *s->sheet);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(s->messages().empty());
    EXPECT_EQ(s->field(kOtherCodesPage, kTelepenMin)->text(), "5");
    EXPECT_EQ(s->field(kOtherCodesPage, kGs1Min)->text(), "0") << "the program's value changed";
}

// Model 0's Indication: 9 typed into Beep loudness (0~7), then the group's
// access key: refused as a click on the box is; the box stays ticked and
// the focus in the field.
TEST_F(FieldChecks, AnAccessKeyIsRefusedAsAClickIs) {
    auto s = indication();
    QCheckBox* box = indicationBox(*s);
    ASSERT_NE(box, nullptr);
    box->click();
    ASSERT_TRUE(box->isChecked());
    QLineEdit* loudness = s->field(kIndicationPage, kBeepLoudness);
    ASSERT_TRUE(loudness->isEnabled());
    FocusEvents trail;
    runSheet(*s, [&] {
        loudness->setFocus(Qt::TabFocusReason);
        typeInto(loudness, "9");
        pressOnDesktop(alt('i'), *s->sheet);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s->messages().empty(); }, kDesktopWaitMs));
        // A pressed access key holds its button down a moment, then clicks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box->isDown(); }, kDesktopWaitMs));
        EXPECT_TRUE(box->isChecked()) << "the access key unticked the box";
        EXPECT_EQ(QApplication::focusWidget(), loudness);
        EXPECT_EQ(trail.last(), loudness);
        EXPECT_TRUE(loudness->isEnabled());
        EXPECT_EQ(s->messages(),
                  std::vector<std::string>{"Please enter an integer between 0 and 7."});
    });
}

// A field greyed while it held a value it refuses never blocks OK, and the
// stored value stays.
TEST_F(FieldChecks, AGreyedFieldNeverBlocksOk) {
    auto s = indication();
    QCheckBox* box = indicationBox(*s);
    ASSERT_NE(box, nullptr);
    box->click();
    QLineEdit* loudness = s->field(kIndicationPage, kBeepLoudness);
    const QString stored = loudness->text();
    loudness->setText("9");
    box->click();  // as a click that does not take the focus would
    ASSERT_FALSE(loudness->isEnabled());
    const int result = runSheet(*s, [&] {
        s->sheet->findChild<QPushButton*>(res::idName(res::ctl::kOk))->setFocus();
        pressOnDesktop(fennick::test::keys::kReturn, *s->sheet);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(s->messages().empty());
    // Opened again, the page shows what the document holds.
    s->sheet = testing::buildSheet(testing::SheetKind::Setup, *s->doc, s->ui);
    EXPECT_EQ(s->field(kIndicationPage, kBeepLoudness)->text(), stored);
}

// Model 10's Image Transfer Options with the document's right crop edge of
// 751: Space ticks "Force VGA Resolution" (0-639 from then on) and Return
// presses OK, which refuses the edge by its name; the focus, and the last
// focus event, are in the edge's field. 639 typed there goes through.
TEST_F(FieldChecks, OkRefusesAValueWhoseRangeNarrowedUnderIt) {
    constexpr int kImageTransfer = 281;
    constexpr int kForceVga = 1433;
    constexpr int kRightEdge = 1104;
    Sheet s(10, testing::SheetKind::Setup);
    auto& options = s.doc->imagerOptions;
    options[imager_option::kImageTransferGroupFlag] = 1;
    options[imager_option::kMenuIMGVGA] = 0;
    options[imager_option::kMenuIMGVGA + 7] = 751;
    s.sheet = testing::buildSheet(testing::SheetKind::Setup, *s.doc, s.ui);
    auto* vga = s.get<QCheckBox>(kImageTransfer, kForceVga);
    QLineEdit* edge = s.field(kImageTransfer, kRightEdge);
    FocusEvents trail;
    const int result = runSheet(s, [&] {
        vga->setFocus(Qt::TabFocusReason);
        pressOnDesktop(fennick::test::keys::kSpace, *s.sheet);
        ASSERT_TRUE(vga->isChecked()) << "Space did not tick Force VGA Resolution";
        pressOnDesktop(fennick::test::keys::kReturn, *s.sheet);
        EXPECT_EQ(QApplication::focusWidget(), edge);
        EXPECT_EQ(trail.last(), edge);
        EXPECT_EQ(s.messages(), std::vector<std::string>{"Image Cropping Right Edge: Please enter "
                                                         "an integer between 0 and 639."});
        EXPECT_EQ(trail.strays(), std::vector<std::string>{});
        ASSERT_TRUE(s.sheet->isVisible());
        typeInto(edge, "639");
        pressOnDesktop(fennick::test::keys::kReturn, *s.sheet);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(options[imager_option::kMenuIMGVGA], 1);
    EXPECT_EQ(options[imager_option::kMenuIMGVGA + 7], 639);
}

}  // namespace
}  // namespace brindle

#include "field_checks_x11_test.moc"
