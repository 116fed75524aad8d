// What a window manager is told about the frame of the three-choice dialog and of the message
// dialogs: a title bar and no close, minimise or maximise button. Read from a real X server.
#include <QProcess>
#include <QtTest>

#include <array>

#include "platform/windowhints.h"
#include "register/uzen33h.h"
#include "ui/messages.h"

namespace {

constexpr uint32_t kFunctionsHint = 1u << 0, kDecorationsHint = 1u << 1;
constexpr uint32_t kFuncAll = 1u << 0, kFuncMinimize = 1u << 3, kFuncMaximize = 1u << 4, kFuncClose = 1u << 5;
constexpr uint32_t kDecorAll = 1u << 0, kDecorTitle = 1u << 3, kDecorMenu = 1u << 4, kDecorMinimize = 1u << 5,
                   kDecorMaximize = 1u << 6;

// An X server of the test's own, on a display number it picks itself.
class Xserver {
public:
    Xserver() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        server_.setProgram(xvfb);
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x1024x24")});
        server_.start();
        if (!server_.waitForStarted(5000))
            return;
        QByteArray out;
        while (!out.contains('\n') && server_.waitForReadyRead(10000))
            out += server_.readAllStandardOutput();
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (ok)
            display_ = QStringLiteral(":%1").arg(n);
    }
    ~Xserver() {
        server_.terminate();
        if (!server_.waitForFinished(3000))
            server_.kill();
    }
    QString display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

}  // namespace

class TestUzen33h : public QObject {
    Q_OBJECT
private slots:
    void frameHintsShowNoWindowButtons_data();
    void frameHintsShowNoWindowButtons();
    void probe_data() { frameHintsShowNoWindowButtons_data(); }
    void probe();
};

void TestUzen33h::frameHintsShowNoWindowButtons_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("uzen33h") << QStringLiteral("uzen33h");
    QTest::newRow("uzen1") << QStringLiteral("uzen1");
}

// Runs this program again on the X server, as the probe of the dialog, and checks what it read.
void TestUzen33h::frameHintsShowNoWindowButtons() {
    QFETCH(QString, dialog);
    Xserver x;
    if (x.display().isEmpty())
        QSKIP("no X server (Xvfb) to show the dialog on");
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DORVAN_HINT_PROBE"), QStringLiteral("1"));
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probe:") + dialog});
    QVERIFY(probe.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("hints:"));
    QVERIFY2(at >= 0, qPrintable(out + QString::fromLocal8Bit(probe.readAllStandardError())));
    const QStringList n = out.mid(at + 6).section(u'\n', 0, 0).split(u' ', Qt::SkipEmptyParts);
    QCOMPARE(n.size(), 3);
    const uint32_t flags = n[0].toUInt(), functions = n[1].toUInt(), decorations = n[2].toUInt();
    // Both parts are in force: the buttons a manager draws from either are absent.
    QCOMPARE(flags & (kFunctionsHint | kDecorationsHint), kFunctionsHint | kDecorationsHint);
    QCOMPARE(functions & (kFuncAll | kFuncMinimize | kFuncMaximize | kFuncClose), 0u);
    QCOMPARE(decorations & (kDecorAll | kDecorMenu | kDecorMinimize | kDecorMaximize), 0u);
    QVERIFY(decorations & kDecorTitle);
}

// The probe: shows the dialog and prints its frame hints. Only when run as the probe.
void TestUzen33h::probe() {
    QFETCH(QString, dialog);
    if (!qEnvironmentVariableIsSet("DORVAN_HINT_PROBE"))
        QSKIP("run by frameHintsShowNoWindowButtons");
    std::unique_ptr<QDialog> d;
    if (dialog == QLatin1String("uzen33h"))
        d = std::make_unique<reg::Uzen33h>();
    else
        d = std::make_unique<ui::Uzen>(ui::MessageKind::uzen1, QStringList{QStringLiteral("Próba")});
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    const auto hints = platform::motifHints(d.get());
    QVERIFY(hints.has_value());
    printf("hints: %u %u %u\n", (*hints)[0], (*hints)[1], (*hints)[2]);
    fflush(stdout);
}

QTEST_MAIN(TestUzen33h)
#include "tst_uzen33h.moc"
