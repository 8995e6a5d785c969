#pragma once
// CXandrel, the "Imaging" window of the Xandrel imager (dialog 263): it
// connects to the engine when it opens, captures a picture on request (off
// the user-interface thread, the Capture button refusing meanwhile), shows
// each picture pixel for pixel in a scrollable picture area, shows the
// pictures the engine sends by itself, and saves the shown picture as BMP,
// JPEG or TIFF by hand or after every new picture. It has no OK or Cancel
// button: Enter on one of its buttons presses that button, Enter elsewhere
// ends it with OK, Esc and the close box with Cancel; closing restores the
// engine's image format and disconnects.

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <optional>
#include <ostream>
#include <thread>

#include "app/interaction.h"
#include "app/profile.h"
#include "app/settings_records.h"
#include "models/imaging_session.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace brindle {

// The picture control: paints the shown picture from its scroll offset. It
// is a Tab stop: the arrow keys move its scroll bars a step, PgUp and
// PgDown the vertical bar a page.
class ImagingPicture : public QWidget {
    Q_OBJECT

public:
    explicit ImagingPicture(QWidget* parent);
    // The picture, where its top-left corner goes (in this widget) and the
    // offset into it of the painted part.
    void setPicture(const QPixmap& picture, QPoint draw);
    void setOffset(QPoint offset);
    QPoint offset() const { return offset_; }
    // The bars that the keys move.
    void setScrollBars(QScrollBar* vertical, QScrollBar* horizontal);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPixmap picture_;
    QPoint draw_;
    QPoint offset_;
    QScrollBar* vertical_ = nullptr;
    QScrollBar* horizontal_ = nullptr;
};

class CXandrel : public QDialog {
    Q_OBJECT

public:
    // `settings` are the application's image path and auto-save flag,
    // changed in place; an empty path becomes defaultImagePath() at once.
    // `serial` is the document's serial record. `log` takes the lines the
    // window writes to standard output.
    CXandrel(ImageSettings& settings, const SerialPortSettings* serial, ImagerSdk& sdk,
             Interaction& ui, QWidget* parent = nullptr, std::ostream* log = nullptr,
             SerialPortLibrary* hostPort = nullptr);
    ~CXandrel() override;

    // Sets up (connects, switches the engine's image format) and runs the
    // window; Rejected without showing it when set-up fails.
    int exec() override;
    // Ends the window; while a capture runs, once it has ended.
    void done(int result) override;

    // Buttons.
    void OnCaptureImage();
    void OnSaveImage();
    void OnImagePath();
    void OnAutoSaveImage();

    // What the window shows and the state of its scroll bars.
    const QImage& shownImage() const { return image_; }
    QRect displayRect() const { return display_; }
    QPoint drawPosition() const { return draw_; }
    QPoint scrollOffset() const;
    bool capturing() const { return capturing_; }
    ImagingSession& session() { return session_; }

signals:
    // A new picture has been shown (after its auto-save).
    void imageShown();
    // A capture has ended, with or without a picture.
    void captureEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OnInitDialog();
    void buildWidgets();
    void fitToText(QWidget* surface, QWidget* options, QWidget* autoOptions);
    void showImage(const ReceivedImage& received);
    void captureFinished(ImagingSession::Capture result);
    // The file dialog of Save Image and Image Path: the chosen path with
    // the filter's extension added when it has none; nullopt on Cancel.
    // It asks whether to replace a file that is there only where the file
    // is written now (`forSaving`): choosing Image Path writes nothing.
    std::optional<QString> askImageFile(bool forSaving);
    void refreshControls();
    void warn(const std::string& text);
    // Saves the picture to `path`; a failure is told, naming the file.
    void saveTo(const QString& path);

    ImageSettings& settings_;
    const SerialPortSettings* serial_;
    Interaction& ui_;
    ImagingSession session_;
    QImage image_;
    QRect display_;
    QPoint draw_;
    bool capturing_ = false;
    std::optional<int> pendingClose_;
    std::thread worker_;

    ImagingPicture* picture_ = nullptr;
    QScrollBar* vertical_ = nullptr;
    QScrollBar* horizontal_ = nullptr;
    QPushButton* capture_ = nullptr;
    QPushButton* save_ = nullptr;
    QCheckBox* autoSave_ = nullptr;
    QLineEdit* path_ = nullptr;
    QPushButton* pathButton_ = nullptr;
};

}  // namespace brindle
