#pragma once
// The Caps Lock, Num Lock and Scroll Lock indicators of the status bar.
// They show "CAP", "NUM" and "SCRL" while the lock is on; the states are
// read from the X server's keyboard indicators and stay blank where there
// is no X display (other platforms, tests).

#include <QObject>
#include <optional>

class QLabel;
class QStatusBar;
class QTimer;

namespace brindle {

struct LockKeyState {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

class LockKeyIndicators : public QObject {
    Q_OBJECT

public:
    // Adds the three panes (object names 59137, 59138, 59139) to `bar`.
    explicit LockKeyIndicators(QStatusBar* bar);
    ~LockKeyIndicators() override;

    void show(const LockKeyState& state);

private:
    std::optional<LockKeyState> read();

    QLabel* caps_;
    QLabel* num_;
    QLabel* scroll_;
    QTimer* timer_ = nullptr;
    void* display_ = nullptr;  // the application's X display, when there is one
};

}  // namespace brindle
