// Pelloran's profile: a FIFO or an oversized file where QSettings would read
// it gives an empty profile and the reason, and writing that profile touches
// no file at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "profile.h"

namespace {

bool isCharacterDevice(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

class PelloranProfile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(user_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user_.path());
        QDir().mkpath(user_.path() + "/OSTRAVEN SOFTWARE");
    }
    QString file() const { return user_.path() + "/OSTRAVEN SOFTWARE/pelloran.ini"; }

    QTemporaryDir user_;
};

TEST_F(PelloranProfile, ARegularFileIsReadAndWritten) {
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nPort=3\n");
    }
    std::optional<fennick::SettingsProblem> problem;
    auto settings = pelloran::openProfile(&problem);
    EXPECT_FALSE(problem);
    EXPECT_EQ(settings->value("Port").toInt(), 3);
    settings->setValue("Port", 4);
    settings.reset();
    EXPECT_EQ(QSettings(file(), QSettings::IniFormat).value("Port").toInt(), 4);
}

TEST_F(PelloranProfile, AFifoOrAHugeFileGivesAnEmptyProfileThatKeepsNothing) {
    for (const bool fifo : {true, false}) {
        QFile::remove(file());
        if (fifo) {
            ASSERT_EQ(mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
        } else {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(static_cast<qint64>(fennick::kMaxSettingsFileSize) + 1));
        }
        std::optional<fennick::SettingsProblem> problem;
        auto settings = pelloran::openProfile(&problem);
        ASSERT_TRUE(problem) << fifo;
        EXPECT_EQ(problem->file, QFile::encodeName(file()).toStdString());
        EXPECT_EQ(problem->text, std::string("The settings file \"%1\" cannot be read: ") +
                                     (fifo ? "Not a regular file" : "Larger than 1 MiB") +
                                     ". Settings are not kept until it is removed.");
        EXPECT_FALSE(settings->contains("Port"));
        settings->setValue("Port", 7);
        settings->sync();
        // A value still pending as the profile closes goes nowhere either:
        // its private folder is gone with it.
        settings->setValue("Baud rate", 9600);
        const QString folder = QFileInfo(settings->fileName()).absolutePath();
        settings.reset();
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
        // Nothing was written anywhere a later start would read, and no
        // device was replaced by a file.
        EXPECT_EQ(QFileInfo(file()).isFile(), !fifo);
        EXPECT_EQ(QFileInfo(file()).size(),
                  fifo ? 0 : static_cast<qint64>(fennick::kMaxSettingsFileSize) + 1);
        EXPECT_TRUE(isCharacterDevice("/dev/null"));
    }
}

}  // namespace
