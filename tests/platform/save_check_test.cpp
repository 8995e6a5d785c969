// The check before a save (checkSaveTarget): for each path it finds what
// the save itself then finds, and it creates, writes, removes and renames
// nothing on the way, not even a folder's time changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "planted_link.h"
#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

// Every name under `root` with what it is: a file's contents, a link's
// target, a FIFO, a folder's change time (which a file made and removed there
// changes too).
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).string();
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        if (S_ISLNK(info.st_mode)) {
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            tree[name] = "folder changed " + std::to_string(info.st_mtim.tv_sec) + "." +
                         std::to_string(info.st_mtim.tv_nsec);
        } else if (S_ISFIFO(info.st_mode)) {
            tree[name] = "a FIFO";  // opening it would wait for a writer
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[name] = "=" + std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

struct Case {
    const char* name;
    // Makes the scene in `root` ("home" is there, holding "mine.pdf"); a
    // reason when it cannot (another user's link without root).
    std::function<std::string(const fs::path& root)> make;
    const char* saved;    // the path saved to, under root
    int error;            // 0, or the error both find
    bool exists;          // when 0: whether a file is there
    const char* refused;  // the link a refusal names, under root
};

std::string nothing(const fs::path&) {
    return {};
}

std::string link(const fs::path& at, const fs::path& target) {
    return fennick::test::plantLink(at, target, ::geteuid());
}

std::string fifo(const fs::path& at) {
    return ::mkfifo(at.c_str(), 0600) == 0 ? "" : std::string("mkfifo: ") + std::strerror(errno);
}

constexpr uid_t kOther = fennick::test::kOtherUser;

const Case kCases[] = {
    {"NewFile", nothing, "home/new.pdf", 0, false, nullptr},
    {"FileThere", nothing, "home/mine.pdf", 0, true, nullptr},
    {"OwnLinkToAMissingFile",
     [](const fs::path& root) { return link(root / "home/own.pdf", "later.pdf"); }, "home/own.pdf",
     0, false, nullptr},
    {"OwnLinkToAFileThere",
     [](const fs::path& root) { return link(root / "home/own.pdf", "mine.pdf"); }, "home/own.pdf",
     0, true, nullptr},
    {"OwnFolderLink", [](const fs::path& root) { return link(root / "up", "home"); }, "up/new.pdf",
     0, false, nullptr},
    {"MissingFolder", nothing, "home/none/new.pdf", ENOENT, false, nullptr},
    {"AFolder", nothing, "home", EISDIR, false, nullptr},
    {"AFileInTheWay", nothing, "home/mine.pdf/new.pdf", ENOTDIR, false, nullptr},
    {"LinkLoop", [](const fs::path& root) { return link(root / "home/loop.pdf", "loop.pdf"); },
     "home/loop.pdf", ELOOP, false, nullptr},
    {"AnotherUsersLinkToAMissingFile",
     [](const fs::path& root) {
         fennick::test::PlantedLinks links;
         return fennick::test::plantLinks(root / "shared", root / "home/planted.pdf", ".pdf",
                                          links);
     },
     "shared/others.pdf", EACCES, false, "shared/others.pdf"},
    {"AFifo", [](const fs::path& root) { return fifo(root / "home/fifo.pdf"); }, "home/fifo.pdf",
     EINVAL, false, nullptr},
    {"OwnLinkToAFifo",
     [](const fs::path& root) {
         const std::string why = fifo(root / "home/fifo.pdf");
         return why.empty() ? link(root / "home/own.pdf", "fifo.pdf") : why;
     },
     "home/own.pdf", EINVAL, false, nullptr},
    {"AnotherUsersLinkInAFolderAllMayWriteWithoutTheStickyBit",
     [](const fs::path& root) {
         fs::create_directory(root / "open");
         const std::string why =
             fennick::test::plantLink(root / "open/l.pdf", root / "home/mine.pdf", kOther);
         ::chmod((root / "open").c_str(), 0777);
         return why;
     },
     "open/l.pdf", EACCES, false, "open/l.pdf"},
    {"AnotherUsersFolderLink",
     [](const fs::path& root) {
         fs::path planted;
         return fennick::test::plantFolderLink(root / "shared", root / "home", planted);
     },
     "shared/proj/new.pdf", EACCES, false, "shared/proj"},
};

class SaveCheck : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fennick-save-check-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        // What was given to other users comes back, so that it can go.
        EXPECT_EQ(fennick::test::reclaim(root_), "");
        fs::remove_all(root_);
    }

    fs::path root_;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace

TEST_P(SaveCheck, FindsWhatTheSaveFindsAndTouchesNothing) {
    const Case& c = GetParam();
    fs::create_directory(root_ / "home");
    std::ofstream(root_ / "home/mine.pdf", std::ios::binary) << "mine";
    if (const std::string why = c.make(root_); !why.empty())
        GTEST_SKIP() << why;
    const auto before = treeOf(root_);

    bool exists = !c.exists;
    const platform::FileWriteResult checked = platform::checkSaveTarget(root_ / c.saved, exists);
    EXPECT_EQ(checked.systemError, c.error) << std::strerror(checked.systemError);
    if (c.error == 0) {
        EXPECT_EQ(exists, c.exists);
    }
    EXPECT_EQ(checked.refusedLink, c.refused ? root_ / c.refused : fs::path());
    EXPECT_EQ(checked.refusedType, c.error == EINVAL ? static_cast<unsigned>(S_IFIFO) : 0u);
    EXPECT_EQ(treeOf(root_), before) << "the check changed the folders";

    // The save then finds the same.
    const std::uint8_t bytes[] = {'n', 'e', 'w'};
    const platform::FileWriteResult saved = platform::replaceFile(root_ / c.saved, bytes);
    EXPECT_EQ(saved.systemError, checked.systemError);
    EXPECT_EQ(saved.refusedType, checked.refusedType);
    EXPECT_EQ(saved.refusedLink, checked.refusedLink);
    EXPECT_EQ(saved.linkTarget, checked.linkTarget);
}

INSTANTIATE_TEST_SUITE_P(Paths, SaveCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });
