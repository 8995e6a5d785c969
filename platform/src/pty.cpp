/*
 * Opens a pseudo-terminal pair and makes the slave side a raw line with default serial settings.
 * Both descriptors stay open until the destructor, and the slave's settings can be read back
 * through the master.
 */
#include "platform/pty.h"

#include "termios_line.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>

namespace platform {

PtyPair::PtyPair() {
    const std::string what = "pseudo-terminal";
    detail::UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master)
        detail::fail(errno, "open", what);
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
        detail::fail(errno, "unlock", what);
    }
    char name[128];
    if (ptsname_r(master.get(), name, sizeof name) != 0)
        detail::fail(errno, "name", what);
    detail::UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave)
        detail::fail(errno, "open", name);

    // Settings ioctls on the master reach the slave's line: one raw setting
    // covers both directions.
    termios2 t = detail::getTermios(slave.get(), "open", name);
    detail::makeRaw(t);
    detail::encodeSettings(t, SerialSettings{});
    detail::setTermios(slave.get(), t, "open", name);

    // Until here both descriptors are held by UniqueFd, so a throw from any failed step closes
    // them. Only now, with every step done, do the raw members take them over for the destructor
    // to close.
    slavePath_ = name;
    master_ = master.release();
    slave_ = slave.release();
}

PtyPair::~PtyPair() {
    ::close(slave_);
    ::close(master_);
}

SerialSettings PtyPair::slaveSettings() const {
    return detail::decodeSettings(detail::getTermios(master_, "read settings of", slavePath_));
}

}  // namespace platform
