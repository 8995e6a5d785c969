#pragma once
// What the Export and Import dialogs share: the road runs off the
// user-interface thread while the dialog's buttons are disabled and it
// cannot be closed; the road's messages and questions wait for the user on
// the dialog's thread; its progress drives the dialog's bar.

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/interaction.h"

class QProgressBar;
class QPushButton;

namespace brindle {

// The road's interaction, called from the transfer's thread: messages and
// questions wait for the user on the owner's thread; progress (its range
// included), status text and the wait cursor follow in order without
// waiting. Progress goes to the bar, the rest (the scanner pane included)
// to `target`.
class DialogInteraction final : public Interaction {
public:
    DialogInteraction(Interaction& target, QObject* owner) : target_(target), owner_(owner) {}

    void setBar(QProgressBar* bar) { bar_ = bar; }

    // `choose` (a window that asks the user to choose, giving the index
    // chosen) made callable from the transfer's thread: it runs on the
    // owner's thread, over the owner, while the caller waits.
    std::function<int()> onOwnerThread(std::function<int()> choose);

    void message(const std::string& text, const std::string& caption, MessageIcon icon) override;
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
    bool onOwnerThread() const;
    template <class F>
    auto waitFor(F f) -> decltype(f());
    void later(std::function<void()> f);

    Interaction& target_;
    QObject* owner_;
    QProgressBar* bar_ = nullptr;
};

class TransferDialog : public QDialog {
    Q_OBJECT

public:
    ~TransferDialog() override;

    bool running() const { return running_; }

public slots:
    // Refused while the transfer runs.
    void reject() override;

signals:
    // The transfer that start() began has ended with this result.
    void transferEnded(int result);

protected:
    TransferDialog(Interaction& ui, QWidget* parent);

    DialogInteraction& interaction() { return *ui_; }
    // The bar and the two buttons the transfer disables.
    void setControls(QProgressBar* bar, QPushButton* start, QPushButton* cancel);

    // Runs `work` on a worker thread; when it returns (or throws, which
    // gives `failed` after `cleanUp`), ended() runs on the dialog's thread.
    // The control that has the focus when it starts keeps it throughout,
    // unless the user moves it: where the user took it, it stays.
    void start(std::function<int()> work, int failed, std::function<void()> cleanUp);
    // Makes `control` take no part while the transfer runs: it is disabled,
    // except the control that has the focus (the one the user started from),
    // which stays as it is so that the focus stays on it: a screen reader
    // hears no move, and a box of the transfer gives the focus back to it.
    // Its handler must refuse to act while running().
    void holdWhileRunning(QWidget* control);
    virtual void ended(int result) = 0;

private:
    void finish(int result);

    std::unique_ptr<DialogInteraction> ui_;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::thread worker_;
    std::atomic<bool> running_{false};
    QPointer<QWidget> focusBefore_;
    // Whether the focus last moved, while the transfer ran, because the
    // control that had it was disabled (not by the user).
    bool focusPushed_ = false;
    QMetaObject::Connection focusWatch_;
};

}  // namespace brindle
