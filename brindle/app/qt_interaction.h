#pragma once
// The Interaction seam shown with Qt widgets. A box opens over the window
// the user is working in: the modal dialog on top (the dialog whose road or
// worker reports, a sheet, an editor), else the window the seam was made
// for; over nothing, centred on the screen, while that window is hidden.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/interaction.h"

class QProgressDialog;
class QStatusBar;

namespace brindle {

class QtInteraction final : public Interaction {
public:
    // statusBar may be null: status texts are then dropped. selectedScanner
    // shows a model in the main window's scanner pane; unset, it is dropped.
    explicit QtInteraction(QWidget* parent, QStatusBar* statusBar = nullptr,
                           std::function<void(int model)> selectedScanner = {});
    ~QtInteraction() override;

    void message(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void fileMessage(const std::string& text, const std::string& fileName,
                     const std::string& caption, MessageIcon icon) override;
    bool askYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override;
    bool askOkCancel(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    Answer askYesNoCancel(const std::string& text, const std::string& caption,
                          MessageIcon icon) override;
    void setStatusText(const std::string& text) override;
    void setSelectedScanner(int model) override;
    void beginProgress(const std::string& caption, int maximum) override;
    void setProgress(int value) override;
    void endProgress() override;
    void setWaitCursor(bool on) override;

private:
    // The window that boxes and the progress window open over.
    QWidget* owner() const;

    QPointer<QWidget> parent_;
    QPointer<QStatusBar> statusBar_;
    std::function<void(int model)> selectedScanner_;
    std::unique_ptr<QProgressDialog> progress_;
    int waitDepth_ = 0;
};

// Byte strings of the system (Windows-1252) to and from QString.
QString fromBytes(const std::string& bytes);
std::string toBytes(const QString& text);
// A Windows-1252 text with its first "%1" replaced by a file name given as
// the system's bytes (decoded as the system names files).
QString fromBytesWithFileName(const std::string& text, const std::string& fileName);

}  // namespace brindle
