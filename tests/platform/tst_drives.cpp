/*
 * Checks how drive letters lead to folders through symbolic links in .wine/dosdevices under HOME,
 * and how a folder leads back to its letter. HOME points at a temporary directory for the whole
 * run, so the links made here are the ones looked up. The test makes its links first and then asks
 * in both directions.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/drives.h"

// Every case runs in a home of its own, with the drive links the case makes.
class TstDrives : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QByteArray oldHome_;

    QString makeDrive(const QString& letter, const QString& folder) {
        QDir().mkpath(folder);
        QDir().mkpath(home_.path() + "/.wine/dosdevices");
        QFile::link(folder, home_.path() + "/.wine/dosdevices/" + letter + ":");
        // The canonical path has no links left in it, even when the temporary directory itself is
        // reached through one. It is empty for a missing folder, so mkpath has to come first.
        return QFileInfo(folder).canonicalFilePath() + "/";
    }

private slots:
    void initTestCase() {
        oldHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
    }
    // The variable belongs to the whole process, so the value saved in initTestCase is put back.
    void cleanupTestCase() { qputenv("HOME", oldHome_); }

    void pathsAndDrives() {
        const QString c = makeDrive("c", home_.path() + "/drive_c");
        const QString a = makeDrive("a", home_.path() + "/floppy");
        QFile::link(home_.path() + "/nowhere", home_.path() + "/.wine/dosdevices/d:");

        QCOMPARE(platform::driveFolder('A'), std::optional<QString>(a));
        QCOMPARE(platform::driveFolder('c'), std::optional<QString>(c));
        QVERIFY(!platform::driveExists('B'));   // no link
        QVERIFY(!platform::driveExists('D'));   // a link to nothing
        QVERIFY(!platform::driveExists('1'));

        // A trailing backslash comes back as a trailing slash, and a path without one stays
        // without; the letter's case makes no difference.
        QCOMPARE(platform::localPath("C:\\WSelvano\\"), std::optional<QString>(c + "WSelvano/"));
        QCOMPARE(platform::localPath("c:\\WSelvano"), std::optional<QString>(c + "WSelvano"));
        QCOMPARE(platform::localPath("A:"), std::optional<QString>(a));
        QCOMPARE(platform::localPath("a:\\ment\\2026"), std::optional<QString>(a + "ment/2026"));
        QCOMPARE(platform::localPath("B:\\"), std::nullopt);
        QCOMPARE(platform::localPath("/home/x/Selvano"), std::optional<QString>("/home/x/Selvano"));

        QDir().mkpath(c + "Dorvan/101");
        QCOMPARE(platform::driveOf(c + "Dorvan/101"), QChar('C'));
        QCOMPARE(platform::driveOf(a), QChar('A'));
        // A drive inside another drive's folder wins for the folders it holds.
        const QString e = makeDrive("e", c + "deeper");
        QCOMPARE(platform::driveOf(e + "x"), QChar('C'));   // does not exist: canonical path empty
        QDir().mkpath(e + "x");
        QCOMPARE(platform::driveOf(e + "x"), QChar('E'));
        QCOMPARE(platform::driveOf(home_.path()), QChar('C'));   // on no drive: C
    }
};

QTEST_GUILESS_MAIN(TstDrives)
#include "tst_drives.moc"
