#pragma once
// A private configuration folder for a program under test, holding the user's
// port map; removed with the object.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fennick::test {

class UserConfig {
public:
    // A fresh folder whose port map holds `portMap`.
    explicit UserConfig(const std::string& portMap) {
        char tmpl[] = "/tmp/fennick-config-XXXXXX";
        if (mkdtemp(tmpl))
            dir_ = tmpl;
        std::filesystem::create_directories(dir_ / "config/OSTRAVEN SOFTWARE");
        std::ofstream(portMap_()) << portMap;
    }
    ~UserConfig() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    UserConfig(const UserConfig&) = delete;
    UserConfig& operator=(const UserConfig&) = delete;

    std::string portMap() const { return portMap_().string(); }
    // A file for the program's standard error.
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    // The environment that makes a program read this folder (and no
    // FENNICK_PORTS override).
    std::vector<std::string> environment() const {
        return {"FENNICK_PORTS=", "XDG_CONFIG_HOME=" + (dir_ / "config").string()};
    }

private:
    std::filesystem::path portMap_() const { return dir_ / "config/OSTRAVEN SOFTWARE/ports.conf"; }
    std::filesystem::path dir_;
};

}  // namespace fennick::test
