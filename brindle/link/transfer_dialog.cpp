/*
 * Runs a transfer's work on a worker thread while the dialog stays usable. DialogInteraction
 * carries the road's calls from the worker to the dialog's thread: messages and questions block
 * until answered, while progress, status and cursor calls are queued. start() disables the buttons
 * and launches the worker, which queues finish() back onto the dialog's thread. finish() joins the
 * thread, re-enables the buttons, emits transferEnded, calls ended() and may give the focus back.
 */
#include "link/transfer_dialog.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <exception>
#include <type_traits>


namespace brindle {

namespace {

constexpr int kIdCancel = 2;

}  // namespace

bool DialogInteraction::onOwnerThread() const {
    return QThread::currentThread() == owner_->thread();
}

template <class F>
auto DialogInteraction::waitFor(F f) -> decltype(f()) {
    using Result = decltype(f());
    // On the owner's thread a blocking queued call would deadlock, so f runs directly.
    if (onOwnerThread())
        return f();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(owner_, f, Qt::BlockingQueuedConnection);
    } else {
        // Result must be default-constructible. The reference capture is valid because the
        // blocking call returns only after the lambda has run on the owner's thread.
        Result result{};
        QMetaObject::invokeMethod(
            owner_, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

void DialogInteraction::later(std::function<void()> f) {
    if (onOwnerThread()) {
        f();
    } else {
        // Queued, not blocking, so the worker goes on at once; calls queued from one thread run on
        // the owner's thread in the order they were sent.
        QMetaObject::invokeMethod(owner_, std::move(f), Qt::QueuedConnection);
    }
}

std::function<int()> DialogInteraction::onOwnerThread(std::function<int()> choose) {
    if (!choose)
        return {};
    // Each call of the returned function blocks its caller until `choose` has run on the owner's
    // thread.
    return [this, choose = std::move(choose)] { return waitFor([&] { return choose(); }); };
}

void DialogInteraction::message(const std::string& text, const std::string& caption,
                                MessageIcon icon) {
    waitFor([&] { target_.message(text, caption, icon); });
}

bool DialogInteraction::askYesNo(const std::string& text, const std::string& caption,
                                 MessageIcon icon) {
    return waitFor([&] { return target_.askYesNo(text, caption, icon); });
}

bool DialogInteraction::askOkCancel(const std::string& text, const std::string& caption,
                                    MessageIcon icon) {
    return waitFor([&] { return target_.askOkCancel(text, caption, icon); });
}

Answer DialogInteraction::askYesNoCancel(const std::string& text, const std::string& caption,
                                         MessageIcon icon) {
    return waitFor([&] { return target_.askYesNoCancel(text, caption, icon); });
}

void DialogInteraction::setStatusText(const std::string& text) {
    later([this, text] { target_.setStatusText(text); });
}

void DialogInteraction::setSelectedScanner(int model) {
    later([this, model] { target_.setSelectedScanner(model); });
}

void DialogInteraction::beginProgress(const std::string&, int maximum) {
    later([this, maximum] {
        if (bar_)
            bar_->setRange(0, maximum);
    });
}

void DialogInteraction::setProgress(int value) {
    later([this, value] {
        if (bar_)
            bar_->setValue(value);
    });
}

void DialogInteraction::endProgress() {}

void DialogInteraction::setWaitCursor(bool on) {
    later([this, on] { target_.setWaitCursor(on); });
}

TransferDialog::TransferDialog(Interaction& ui, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<DialogInteraction>(ui, this)) {}

TransferDialog::~TransferDialog() {
    // The widgets that go with the base dialog move the focus as they go:
    // this dialog's members are gone by then.
    disconnect(focusWatch_);
    // The worker captures `this`, so it must end before the dialog is destroyed.
    if (worker_.joinable())
        worker_.join();
}

void TransferDialog::setControls(QProgressBar* bar, QPushButton* start, QPushButton* cancel) {
    ui_->setBar(bar);
    start_ = start;
    cancel_ = cancel;
    connect(cancel_, &QPushButton::clicked, this, &TransferDialog::reject);
    // A control that is disabled while it has the focus pushes the focus on;
    // any other move is the user's.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        // Moves while idle are ignored; start() clears the flag.
        if (running_)
            focusPushed_ = old != nullptr && !old->isEnabled();
    });
}

void TransferDialog::start(std::function<int()> work, int failed, std::function<void()> cleanUp) {
    if (running_)
        return;
    // A worker whose queued finish() has not run yet is joined first, since assigning over a
    // joinable std::thread terminates the program.
    if (worker_.joinable())
        worker_.join();
    running_ = true;
    // This must be set before holdWhileRunning, which compares each control against it.
    focusBefore_ = focusWidget();
    focusPushed_ = false;
    holdWhileRunning(start_);
    holdWhileRunning(cancel_);
    worker_ = std::thread([this, work = std::move(work), failed, cleanUp = std::move(cleanUp)] {
        // If work throws, the result stays `failed`.
        int result = failed;
        try {
            result = work();
        } catch (const std::exception&) {
            // A road never throws on purpose; should one, the transfer has failed.
            cleanUp();
        }
        // finish is the worker's last step, so the join in finish waits only for the thread to
        // exit.
        QMetaObject::invokeMethod(
            this, [this, result] { finish(result); }, Qt::QueuedConnection);
    });
}

void TransferDialog::holdWhileRunning(QWidget* control) {
    // The focused control stays enabled only while running_ is set; otherwise every control is
    // disabled.
    if (!running_ || control != focusBefore_.data())
        control->setEnabled(false);
}

void TransferDialog::finish(int result) {
    if (worker_.joinable())
        worker_.join();
    // This is cleared before ended() runs, so reject() and the subclass's handlers no longer
    // refuse.
    running_ = false;
    start_->setEnabled(true);
    cancel_->setEnabled(true);
    emit transferEnded(result);
    ended(result);
    // Where the transfer moved the focus (a field it disabled), it comes
    // back; where the user moved it, it stays.
    QWidget* before = focusBefore_.data();
    focusBefore_ = nullptr;
    // QPointer gives null if the widget was deleted. The focus returns only when disabling moved
    // it and the widget can take it again.
    if (focusPushed_ && before != nullptr && before->isEnabled() && isVisible())
        before->setFocus(Qt::OtherFocusReason);
}

void TransferDialog::reject() {
    // No way out while the scanner is being written or read.
    if (running_)
        return;
    done(kIdCancel);
}

}  // namespace brindle
