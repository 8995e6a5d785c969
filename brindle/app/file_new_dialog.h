#pragma once
// CFileNew, the New dialog (dialog 187 "NEW"): the user picks the scanner
// model among the enabled ones; the picture of the model's family is shown.

#include <QDialog>
#include <QPixmap>
#include <functional>
#include <map>

#include "app/model_catalogue.h"

class QComboBox;
class QLabel;

namespace brindle {

class CFileNew : public QDialog {
    Q_OBJECT

public:
    // Starts with the model that `modelIndex` points to; OK stores the chosen
    // model there and calls `onChosen` with it (the frame shows it in its
    // status pane).
    CFileNew(int* modelIndex, const ModelCatalogue& catalogue, std::function<void(int)> onChosen,
             QWidget* parent = nullptr);

    int chosenModel() const { return chosenModel_; }
    // The picture control of `model`, or 0 for the models without one.
    static int pictureControlFor(int model);
    // The picture of a model family by its bitmap number (a null pixmap
    // for a number that has none).
    static QPixmap familyPicture(int bitmap);
    // The control whose picture is shown now, or 0 when none is.
    int shownPictureControl() const;

    void OnSelChangeModel();
    void ShowModelFamilyGroup();

public slots:
    void accept() override;  // OnOK

private:
    void OnInitDialog();

    int* modelIndex_;
    const ModelCatalogue& catalogue_;
    std::function<void(int)> onChosen_;
    int chosenModel_;
    QComboBox* combo_ = nullptr;
    std::map<int, QLabel*> pictures_;  // by control id
};

}  // namespace brindle
