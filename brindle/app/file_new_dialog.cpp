/*
 * Builds the New dialog, in which the user picks a scanner model from a sorted list of the
 * catalogue's enabled models while the picture of the model's family is shown below it. The
 * constructor lays out the combo box and a stack of hidden picture labels, fills the list, and
 * only then connects the combo box. After that, each change of selection maps the shown name back
 * to a model index in chosenModel_, and ShowModelFamilyGroup shows that model's picture. OK writes
 * chosenModel_ through the caller's pointer and then calls the optional callback.
 */
#include "app/file_new_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt_interaction.h"
#include "pictures.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "window_place.h"

namespace brindle {
namespace {

struct Picture {
    int control;
    int bitmap;
};

// Room of the picture area: the size of the family pictures.
constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 150;

// The picture control and bitmap of each model; models 4 and 26 have none.
constexpr Picture kNone{0, 0};
// Indexed by model number, so it needs exactly kModelCount entries in catalogue order. Several
// models share one control; an entry of {0, 0} means the model shows no picture.
constexpr Picture kPictures[kModelCount] = {
    {1156, 206}, {1151, 202}, {1155, 207}, {1157, 208}, kNone,       {1177, 237}, {1190, 245},
    {1198, 248}, {1199, 258}, {1191, 260}, {1206, 262}, {1662, 313}, {1664, 316}, {1151, 202},
    {1688, 328}, {1736, 365}, {1151, 202}, {1738, 362}, {1736, 365}, {1736, 365}, {1740, 362},
    {1159, 367}, {1159, 367}, {1780, 386}, {1793, 401}, {1159, 367}, kNone,
};

}  // namespace

CFileNew::CFileNew(int* modelIndex, const ModelCatalogue& catalogue,
                   std::function<void(int)> onChosen, QWidget* parent)
    : QDialog(parent),
      modelIndex_(modelIndex),
      catalogue_(catalogue),
      onChosen_(std::move(onChosen)),
      chosenModel_(*modelIndex) {
    setObjectName(res::idName(res::dlg::kFileNew));
    setWindowTitle(QStringLiteral("NEW"));

    // Everything but the buttons scrolls on a screen too small for it.
    auto* scroller = new fennick::ScrollingBody(this);
    auto* body = new QWidget(scroller);
    auto* label = new QLabel(QStringLiteral("Select Model:"), body);
    label->setObjectName(res::idName(res::ctl::kNewModelLabel));
    combo_ = new QComboBox(body);
    combo_->setObjectName(res::idName(res::ctl::kNewModelCombo));
    combo_->setMinimumContentsLength(20);
    label->setBuddy(combo_);

    // The picture controls lie on top of each other; one at most is shown.
    // The area keeps the room of the largest whichever is shown, or none,
    // so that nothing moves while the user goes through the list.
    auto* area = new QWidget(body);
    auto* pictureArea = new QGridLayout(area);
    pictureArea->setContentsMargins(0, 0, 0, 0);
    QSize room(kPictureWidth, kPictureHeight);
    // A control listed for several models gets one label, built from its first entry in the table;
    // later duplicates are skipped. Every label counts toward `room`, which starts at 240 by 150
    // and grows to the largest size hint.
    auto addPicture = [&](int control, int bitmap) {
        if (pictures_.count(control))
            return;
        auto* picture = new QLabel(area);
        picture->setObjectName(res::idName(control));
        picture->setProperty("bitmap", bitmap);
        picture->setPixmap(familyPicture(bitmap));
        picture->setAlignment(Qt::AlignCenter);
        picture->setMinimumSize(kPictureWidth, kPictureHeight);
        room = room.expandedTo(picture->sizeHint());
        picture->hide();
        pictureArea->addWidget(picture, 0, 0);
        pictures_[control] = picture;
    };
    for (const Picture& p : kPictures)
        if (p.control)
            addPicture(p.control, p.bitmap);
    // This label is added after the table's pictures, so its size also counts toward the area's
    // fixed room.
    addPicture(res::ctl::kNewHiddenPicture, res::kHiddenPictureBitmap);
    area->setMinimumSize(room);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(res::idName(res::ctl::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(res::idName(res::ctl::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &CFileNew::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFileNew::reject);

    auto* fields = new QVBoxLayout(body);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(label);
    fields->addWidget(combo_);
    fields->addWidget(area);
    scroller->setWidget(body);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroller);
    layout->addWidget(buttons);
    // With SetFixedSize the dialog keeps the size its contents ask for and cannot be resized by
    // the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    fennick::fitOnScreen(*this, *scroller);

    OnInitDialog();
    // The signal is connected only after OnInitDialog. Otherwise addItems would select row 0 and
    // fire OnSelChangeModel, replacing the starting model with the first name in sorted order.
    connect(combo_, &QComboBox::currentIndexChanged, this, &CFileNew::OnSelChangeModel);
}

QPixmap CFileNew::familyPicture(int bitmap) {
    return fennick::picture(QStringLiteral("bitmap-%1.png").arg(bitmap));
}

// The result is 0 for models 4 and 26 and for any index outside 0..kModelCount-1. Controls of 0
// are never added from the table, so no table picture is shown for them.
int CFileNew::pictureControlFor(int model) {
    return model >= 0 && model < kModelCount ? kPictures[model].control : 0;
}

int CFileNew::shownPictureControl() const {
    // The map iterates in ascending control id. Since ShowModelFamilyGroup leaves at most one
    // label visible, the first visible one found is the shown one.
    for (const auto& [control, picture] : pictures_)
        if (!picture->isHidden())
            return control;
    return 0;
}

void CFileNew::OnInitDialog() {
    // A sorted drop-down list of the enabled models' names.
    QStringList names;
    for (int m = 0; m < kModelCount; ++m)
        if (catalogue_.isEnabled(m))
            names.append(fromBytes(catalogue_.ModelNameTable[m]));
    // The sort ignores case, and being stable it keeps catalogue order for names that compare
    // equal. For example, "abc" and "ABC" stay in model order.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    combo_->addItems(names);
    // If the starting model is disabled, or its name is not in the list, lastIndexOf gives -1 and
    // the combo box starts with no selection. chosenModel_ still keeps the starting model.
    combo_->setCurrentIndex(
        static_cast<int>(names.lastIndexOf(fromBytes(catalogue_.displayName(chosenModel_)))));
    ShowModelFamilyGroup();
}

void CFileNew::OnSelChangeModel() {
    const std::string text = toBytes(combo_->currentText());
    // The name is mapped back by searching the whole table, disabled models included, so the first
    // model in catalogue order with an equal name wins. If no name matches, chosenModel_ stays as
    // it was.
    for (int m = 0; m < kModelCount; ++m)
        if (catalogue_.ModelNameTable[m] == text) {
            chosenModel_ = m;
            break;
        }
    ShowModelFamilyGroup();
}

void CFileNew::ShowModelFamilyGroup() {
    const int shown = pictureControlFor(chosenModel_);
    for (const auto& [control, picture] : pictures_)
        picture->setVisible(control == shown);
}

void CFileNew::accept() {
    // Cancel never reaches here, so *modelIndex_ keeps its old value when the dialog is cancelled.
    // On OK the value is written after the dialog closes and before the callback runs, so the
    // callback sees the stored model.
    QDialog::accept();
    *modelIndex_ = chosenModel_;
    if (onChosen_)
        onChosen_(chosenModel_);
}

}  // namespace brindle
