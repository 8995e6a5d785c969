#pragma once
// A wedge whose ports COM1, COM2, ... are a test's pseudo-terminals, opened
// on the test's clock.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pty.h"
#include "wedge.h"

namespace pelloran::test {

// `ports` and `clock` outlive the wedge.
inline std::unique_ptr<Wedge> wedgeOnPtys(platform::KeySink& keys, platform::Clock& clock,
                                          const std::vector<platform::PtyPair>& ports) {
    return std::make_unique<Wedge>(
        keys, clock,
        [&clock](const std::string& path, const std::optional<platform::SerialSettings>& s,
                 platform::SerialAccess access) {
            return platform::openSerialPort(path, s, access, clock);
        },
        [&ports](int n) -> std::optional<std::string> {
            if (n < 1 || n > static_cast<int>(ports.size()))
                return std::nullopt;
            return ports[static_cast<std::size_t>(n - 1)].slavePath();
        });
}

}  // namespace pelloran::test
