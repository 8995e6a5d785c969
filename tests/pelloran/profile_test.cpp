// Pelloran's profile: a FIFO, an oversized file or a file with a streamed
// value where QSettings would read it gives an empty profile and the reason,
// and writing that profile touches no file at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file.h"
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

// A profile QSettings could not read safely: a FIFO would block it, a huge
// file fill memory, a streamed value run its binary reader over damaged data.
TEST_F(PelloranProfile, AProfileThatCannotBeReadSafelyGivesAnEmptyProfileThatKeepsNothing) {
    const QByteArray streamed =
        "[General]\nPort=3\nBaud rate=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x7)\n";
    const struct {
        const char* kind;
        const char* reason;
    } cases[] = {
        {"fifo", "Not a regular file"},
        {"huge", "Larger than 1 MiB"},
        {"streamed", "It holds a stored object, which these programs never save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string kind = c.kind;
        QFile::remove(file());
        if (kind == "fifo") {
            ASSERT_EQ(mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
        } else {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            if (kind == "huge")
                ASSERT_TRUE(f.resize(static_cast<qint64>(fennick::kMaxSettingsFileSize) + 1));
            else
                ASSERT_EQ(f.write(streamed), streamed.size());
        }
        const QFileInfo before(file());
        std::optional<fennick::SettingsProblem> problem;
        auto settings = pelloran::openProfile(&problem);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->file, QFile::encodeName(file()).toStdString());
        EXPECT_EQ(problem->text, std::string("The settings file \"%1\" cannot be read: ") +
                                     c.reason + ". Settings are not kept until it is removed.");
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
        EXPECT_EQ(QFileInfo(file()).isFile(), kind != "fifo");
        EXPECT_EQ(QFileInfo(file()).size(), before.size());
        if (kind == "streamed") {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), streamed);
        }
        EXPECT_TRUE(isCharacterDevice("/dev/null"));
    }
}

// A lock file that QSettings would take before it writes and that is not a
// small regular file (a FIFO, a link to an endless device) gives an empty
// profile and the reason too: QSettings would read it blocking, and the
// first write would never end.
TEST_F(PelloranProfile, ALockFileInTheWayGivesAnEmptyProfile) {
    const QByteArray lock = QFile::encodeName(file() + ".lock");
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a link to /dev/zero");
        QFile::remove(QFile::decodeName(lock));
        ASSERT_EQ(fifo ? mkfifo(lock.constData(), 0600) : symlink("/dev/zero", lock.constData()),
                  0);
        std::optional<fennick::SettingsProblem> problem;
        auto settings = pelloran::openProfile(&problem);
        // Without the refusal the write below would never end.
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->file, lock.toStdString());
        EXPECT_EQ(problem->text,
                  "The settings lock file \"%1\" cannot be used: Not a regular "
                  "file. Settings are not kept until it is removed.");
        settings->setValue("Port", 7);
        settings->sync();
        settings.reset();
        EXPECT_FALSE(QFileInfo::exists(file()));
    }
}

// The value QSettings streams, an int 5 in its binary form, spelt the ways
// its INI reader accepts: each is found, and QSettings itself reads an int
// from each, so the check sees what QSettings would stream. Texts QSettings
// writes itself, "@Variant(" among them, are not taken for one (but for a
// text that starts with a blank and then "@Variant(": QSettings quotes it,
// and the check does not follow quotes).
TEST(StreamedSettingsValue, IsFoundHoweverTheFileSpellsIt) {
    const char* const streamed[] = {
        "v=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
        "v = \t@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
        "v=\"@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\"",
        "v=\\x40Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
        "v=\\x10040Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
        "v=\\100Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
        "v=@Var\"\"iant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
        "v=\\q@Var\\iiant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
        "v=@Vari\\\nant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
        "k\\=x=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
        "v=1, @Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int n = 0;
    for (const char* text : streamed) {
        SCOPED_TRACE(text);
        const QByteArray bytes = QByteArray("[General]\n") + text + "\n";
        EXPECT_TRUE(fennick::holdsStreamedValue(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size())));
        const QString path = folder.filePath(QStringLiteral("%1.ini").arg(++n));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QSettings settings(path, QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        ASSERT_EQ(keys.size(), 1) << keys.join(',').toStdString();
        QVariant value = settings.value(keys.front());
        if (value.metaType().id() == QMetaType::QVariantList)
            value = value.toList().back();
        EXPECT_EQ(value.metaType().id(), QMetaType::Int) << value.metaType().name();
        EXPECT_EQ(value.toInt(), 5);
    }

    const QString written = folder.filePath(QStringLiteral("written.ini"));
    const QStringList texts = {
        QStringLiteral("@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)"),
        QStringLiteral("@DateTime("),
        QStringLiteral("/home/ann/@Variant(1).fnk"),
        QStringLiteral("\t@Variant("),
        QStringLiteral("\x01@Variant(\"=\""),
    };
    {
        QSettings settings(written, QSettings::IniFormat);
        for (int i = 0; i < texts.size(); ++i)
            settings.setValue(QStringLiteral("Recent File List/File%1").arg(i + 1), texts[i]);
    }
    const platform::FileContents contents =
        platform::readRegularFile(QFile::encodeName(written).toStdString(), 1 << 16);
    ASSERT_TRUE(contents.ok());
    EXPECT_FALSE(fennick::holdsStreamedValue(contents.bytes))
        << std::string(contents.bytes.begin(), contents.bytes.end());
    QSettings settings(written, QSettings::IniFormat);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(settings.value(QStringLiteral("Recent File List/File%1").arg(i + 1)), texts[i]);
}

}  // namespace
