#include "models/imaging_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>
#include <iostream>

#include "app/qt_interaction.h"
#include "field_names.h"
#include "focus_news.h"
#include "models/imaging_layout.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "window_place.h"

namespace brindle {

namespace {

namespace ctl = res::ctl;

// Dialog units of the window's template in pixels (its 8-point font).
QRect dialogUnits(int x, int y, int width, int height) {
    const auto px = [](int units) { return units * 3 / 2; };
    const auto py = [](int units) { return units * 13 / 8; };
    return {px(x), py(y), px(width), py(height)};
}

constexpr int kVerticalPageStep = 10;
constexpr int kRowGap = 4;  // between the controls of a row
constexpr int kHorizontalPageStep = 30;

QString pathText(const std::string& path) {
    return QString::fromStdString(path);
}

}  // namespace

// ---- the picture control ---------------------------------------------------

ImagingPicture::ImagingPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(res::idName(ctl::kImagingPicture));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    fennick::nameField(this, res::loadString(res::str::kImagingPictureName));
}

void ImagingPicture::setScrollBars(QScrollBar* vertical, QScrollBar* horizontal) {
    vertical_ = vertical;
    horizontal_ = horizontal;
}

// QAbstractScrollArea::keyPressEvent moves a scroll area's bars by these
// same actions, but this control is not a scroll area and cannot take that
// handling over: its bars are the window's own controls, standing beside
// and below the fixed picture rectangle (layoutPicture), hidden along an
// axis on which the picture fits while the rectangle keeps its size. A
// scroll area lays its bars out inside its own rectangle, as thick as the
// style makes them, and gives a hidden bar's room to its viewport. Nor can
// the keys simply go on to a bar: a vertical QScrollBar takes Left and
// Right as its own steps too, so the keys are sorted between the two bars
// here.
void ImagingPicture::keyPressEvent(QKeyEvent* event) {
    // The bars' own steps: a pixel a line, a page of 10 down and 30 across.
    struct KeyStep {
        int key;
        bool vertical;
        QAbstractSlider::SliderAction action;
    };
    static constexpr KeyStep kSteps[] = {
        {Qt::Key_Up, true, QAbstractSlider::SliderSingleStepSub},
        {Qt::Key_Down, true, QAbstractSlider::SliderSingleStepAdd},
        {Qt::Key_Left, false, QAbstractSlider::SliderSingleStepSub},
        {Qt::Key_Right, false, QAbstractSlider::SliderSingleStepAdd},
        {Qt::Key_PageUp, true, QAbstractSlider::SliderPageStepSub},
        {Qt::Key_PageDown, true, QAbstractSlider::SliderPageStepAdd},
    };
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    for (const KeyStep& step : kSteps) {
        if (modifiers == Qt::NoModifier && event->key() == step.key) {
            if (QScrollBar* bar = step.vertical ? vertical_ : horizontal_)
                bar->triggerAction(step.action);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// The focus shows as a dotted frame inside the grey one.
void ImagingPicture::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ImagingPicture::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ImagingPicture::setPicture(const QPixmap& picture, QPoint draw) {
    picture_ = picture;
    draw_ = draw;
    update();
}

void ImagingPicture::setOffset(QPoint offset) {
    offset_ = offset;
    update();
}

void ImagingPicture::paintEvent(QPaintEvent*) {
    // Pixel for pixel: the part of the picture from the offset on, as much
    // as the control shows; a grey frame around it.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!picture_.isNull()) {
        const QRect source(offset_, rect().size() - QSize(draw_.x(), draw_.y()));
        painter.drawPixmap(draw_, picture_, source);
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        QStyleOptionFocusRect frame;
        frame.initFrom(this);
        frame.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
    }
}

// ---- the window --------------------------------------------------------------

CXandrel::CXandrel(ImageSettings& settings, const SerialPortSettings* serial, ImagerSdk& sdk,
                   Interaction& ui, QWidget* parent, std::ostream* log, SerialPortLibrary* hostPort)
    : QDialog(parent),
      settings_(settings),
      serial_(serial),
      ui_(ui),
      session_(sdk, ui, log ? *log : std::cout, hostPort) {
    if (settings_.imagePath.empty())
        settings_.imagePath = defaultImagePath().toStdString();
    buildWidgets();
}

CXandrel::~CXandrel() {
    if (worker_.joinable())
        worker_.join();
    session_.close();
}

void CXandrel::buildWidgets() {
    setObjectName(res::idName(res::dlg::kImaging));
    setWindowTitle(QStringLiteral("Imaging"));
    // The controls stand where the template puts them, on a surface that
    // scrolls when the screen is too small for the window.
    auto* scroller = new fennick::ScrollingBody(this);
    auto* surface = new QWidget(scroller);
    surface->setFixedSize(dialogUnits(0, 0, 463, 374).size());

    picture_ = new ImagingPicture(surface);
    picture_->setGeometry(dialogUnits(7, 7, 353, 301));
    vertical_ = new QScrollBar(Qt::Vertical, surface);
    vertical_->setObjectName(res::idName(ctl::kImagingVerticalBar));
    horizontal_ = new QScrollBar(Qt::Horizontal, surface);
    horizontal_->setObjectName(res::idName(ctl::kImagingHorizontalBar));
    for (QScrollBar* bar : {vertical_, horizontal_}) {
        bar->setRange(0, 0);
        bar->setSingleStep(1);
        bar->hide();
    }
    vertical_->setPageStep(kVerticalPageStep);
    horizontal_->setPageStep(kHorizontalPageStep);
    picture_->setScrollBars(vertical_, horizontal_);
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int y) {
        picture_->setOffset({picture_->offset().x(), y});
    });
    connect(horizontal_, &QScrollBar::valueChanged, this, [this](int x) {
        picture_->setOffset({x, picture_->offset().y()});
    });

    auto* options = new QGroupBox(QStringLiteral("Options"), surface);
    options->setGeometry(dialogUnits(378, 7, 78, 98));
    capture_ = new QPushButton(QStringLiteral("Capture\nImage"), surface);
    capture_->setObjectName(res::idName(ctl::kImagingCapture));
    capture_->setGeometry(dialogUnits(388, 24, 58, 30));
    save_ = new QPushButton(QStringLiteral("Save\nImage"), surface);
    save_->setObjectName(res::idName(ctl::kImagingSave));
    // The two-line captions are read in one line.
    for (QPushButton* button : {capture_, save_})
        fennick::nameField(button, button->text());
    save_->setGeometry(dialogUnits(388, 64, 58, 30));

    auto* autoOptions = new QGroupBox(QStringLiteral("Auto Save Options"), surface);
    autoOptions->setGeometry(dialogUnits(7, 324, 449, 44));
    autoSave_ = new QCheckBox(QStringLiteral("Auto Save Image"), surface);
    autoSave_->setObjectName(res::idName(ctl::kImagingAutoSave));
    autoSave_->setGeometry(dialogUnits(15, 341, 84, 12));
    path_ = new QLineEdit(surface);
    path_->setObjectName(res::idName(ctl::kImagingPath));
    fennick::nameField(path_, res::loadString(res::str::kImagePathName));
    path_->setReadOnly(true);
    path_->setGeometry(dialogUnits(102, 340, 278, 14));
    pathButton_ = new QPushButton(QStringLiteral("Image Path"), surface);
    pathButton_->setObjectName(res::idName(ctl::kImagingPathButton));
    pathButton_->setGeometry(dialogUnits(388, 339, 58, 16));

    fitToText(surface, options, autoOptions);
    scroller->setWidget(surface);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    fennick::fitOnScreen(*this, *scroller);

    // The window opens on Capture, the picture one Tab stop before it.
    capture_->setFocus();
    connect(capture_, &QPushButton::clicked, this, &CXandrel::OnCaptureImage);
    connect(save_, &QPushButton::clicked, this, &CXandrel::OnSaveImage);
    connect(pathButton_, &QPushButton::clicked, this, &CXandrel::OnImagePath);
    // However the box is ticked: a click, Space, or the toggle action of
    // assistive technology.
    connect(autoSave_, &QCheckBox::toggled, this, &CXandrel::OnAutoSaveImage);

    // The display rectangle: the picture control's client area in the
    // coordinates of the surface the controls stand on.
    display_ = picture_->geometry();
    draw_ = display_.topLeft();
    refreshControls();
}

void CXandrel::fitToText(QWidget* surface, QWidget* options, QWidget* autoOptions) {
    // The template was drawn for a smaller font than the desktop's. A
    // control whose text needs more room grows (about its middle, so its
    // row stays aligned); the path field gives way to the check box; a
    // wider button column widens its group boxes and the window.
    const auto grow = [](QWidget* w, int width) {
        const int height = std::max(w->height(), w->sizeHint().height());
        w->setGeometry(w->x(), w->y() - (height - w->height()) / 2, width, height);
    };
    grow(autoSave_, std::max(autoSave_->width(), autoSave_->sizeHint().width()));
    const int pathLeft = std::max(path_->x(), autoSave_->geometry().right() + 1 + kRowGap);
    path_->setGeometry(pathLeft, path_->y(), path_->geometry().right() + 1 - pathLeft,
                       path_->height());

    int column = capture_->width();
    for (QPushButton* button : {capture_, save_, pathButton_})
        column = std::max(column, button->sizeHint().width());
    const int wider = column - capture_->width();
    for (QPushButton* button : {capture_, save_, pathButton_})
        grow(button, column);
    for (QWidget* group : {options, autoOptions})
        group->resize(group->width() + wider, group->height());
    surface->setFixedSize(surface->width() + wider, surface->height());
}

int CXandrel::exec() {
    if (!OnInitDialog())
        return Rejected;
    return QDialog::exec();
}

bool CXandrel::OnInitDialog() {
    // Pictures the engine sends by itself arrive on the SDK's thread and
    // are shown on this one; a window already gone takes none.
    session_.setImageSink([this](ReceivedImage image) {
        QMetaObject::invokeMethod(
            this, [this, image = std::move(image)] { showImage(image); }, Qt::QueuedConnection);
    });
    if (!session_.setUp(*serial_))
        return false;
    refreshControls();
    return true;
}

void CXandrel::refreshControls() {
    {
        // What the window shows is not the user's change.
        const QSignalBlocker quiet(autoSave_);
        autoSave_->setChecked(settings_.autoSaveImage);
    }
    path_->setText(pathText(settings_.imagePath));
    pathButton_->setEnabled(settings_.autoSaveImage);
    path_->setEnabled(settings_.autoSaveImage);
}

void CXandrel::warn(const std::string& text) {
    ui_.message(text, res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
}

QPoint CXandrel::scrollOffset() const {
    return picture_->offset();
}

void CXandrel::OnCaptureImage() {
    if (capturing_ || !session_.connected())
        return;
    capturing_ = true;
    // Capture takes no part while the engine works. Where it has the focus
    // it stays enabled and refuses (above), since a disabled button hands
    // the focus on: the focus stays put for the keys and a screen reader.
    if (focusWidget() != capture_)
        capture_->setEnabled(false);
    if (worker_.joinable())
        worker_.join();
    worker_ = std::thread([this] {
        ImagingSession::Capture result = session_.capture();
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result)]() mutable { captureFinished(std::move(result)); },
            Qt::QueuedConnection);
    });
}

void CXandrel::captureFinished(ImagingSession::Capture result) {
    if (worker_.joinable())
        worker_.join();
    capturing_ = false;
    capture_->setEnabled(true);
    if (result.image)
        showImage(*result.image);
    else
        warn("Capture Image Failed : " + result.error);
    emit captureEnded();
    if (pendingClose_)
        done(*std::exchange(pendingClose_, std::nullopt));
}

void CXandrel::showImage(const ReceivedImage& received) {
    QImage decoded = decodeImage(received);
    if (decoded.isNull()) {
        // The picture shown before stays, and it stays the one that is saved.
        warn(kLoadImageFailedText);
        return;
    }
    image_ = std::move(decoded);
    const PictureLayout layout = layoutPicture(image_.size(), display_);
    draw_ = layout.draw;
    vertical_->setGeometry(layout.verticalBar);
    horizontal_->setGeometry(layout.horizontalBar);
    vertical_->setVisible(layout.verticalShown);
    horizontal_->setVisible(layout.horizontalShown);
    // A new picture is shown from its top-left corner.
    horizontal_->setRange(0, std::max(0, layout.horizontalMaximum));
    vertical_->setRange(0, std::max(0, layout.verticalMaximum));
    horizontal_->setValue(0);
    vertical_->setValue(0);
    picture_->setOffset({0, 0});
    picture_->setPicture(QPixmap::fromImage(image_), layout.draw - display_.topLeft());

    if (settings_.autoSaveImage)
        saveTo(pathText(settings_.imagePath));
    // The picture shows away from the focus: a screen reader hears of it
    // where the focus is.
    fennick::tellAtFocus(
        *this,
        QStringLiteral("New image: %1 x %2 pixels").arg(image_.width()).arg(image_.height()));
    emit imageShown();
}

std::optional<QString> CXandrel::askImageFile(bool forSaving) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !forSaving);
    // It opens where the current image file is.
    dialog.setDirectory(QFileInfo(pathText(settings_.imagePath)).absolutePath());
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const ImageFileFilter& filter : kImageFileFilters)
        filters << QLatin1String(filter.text);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return withFilterExtension(dialog.selectedFiles().constFirst(),
                               static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
}

void CXandrel::OnSaveImage() {
    if (image_.isNull()) {
        warn(kImageNotExistText);
        return;
    }
    if (const std::optional<QString> path = askImageFile(true))
        saveTo(*path);
}

void CXandrel::saveTo(const QString& path) {
    if (std::optional<std::string> error = saveImageFile(image_, path)) {
        ui_.fileMessage(*error, QFile::encodeName(path).toStdString(),
                        res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
    }
}

void CXandrel::OnImagePath() {
    const std::optional<QString> path = askImageFile(false);
    if (!path)
        return;
    if (isImagePathExtension(*path))
        settings_.imagePath = path->toStdString();
    else
        warn(kImageTypeNotMatchText);
    refreshControls();
}

void CXandrel::OnAutoSaveImage() {
    settings_.autoSaveImage = autoSave_->isChecked();
    refreshControls();
}

void CXandrel::done(int result) {
    if (capturing_) {
        pendingClose_ = result;
        return;
    }
    session_.close();
    QDialog::done(result);
}

void CXandrel::keyPressEvent(QKeyEvent* event) {
    // Enter that no button took (a focused button presses itself) ends the
    // window with OK, as its template's missing OK button would.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace brindle
