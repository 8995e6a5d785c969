#pragma once
// Ends the program in order on SIGTERM and SIGINT (a session logout, kill,
// Ctrl+C): the signal only wakes the event loop, which then runs `quit` on
// the UI thread, so the program closes as it does from its own Exit, and
// every destructor runs (the keyboard gives its borrowed keycodes back).

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace pelloran {

class QuitOnSignals : public QObject {
    Q_OBJECT

public:
    // One at a time per process. `quit` may run more than once when signals
    // come in a row.
    explicit QuitOnSignals(std::function<void()> quit, QObject* parent = nullptr);
    // Puts the signals' previous handling back.
    ~QuitOnSignals() override;
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // False when the handlers could not be installed.
    bool installed() const { return notifier_ != nullptr; }

private:
    void drain();

    std::function<void()> quit_;
    int readFd_ = -1;
    int writeFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace pelloran
