/*
 * Checks the progress window as a worker would use it: shown without blocking, advanced in steps
 * and closed by `finish()`. Each test waits until the window is exposed before it looks at it, and
 * the hook set in `init` counts menu rebuilds, which must stay at zero.
 */
#include <QtTest>

#include "ui/globals.h"
#include "ui/progress.h"

class TestProgress : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ui::g().reset();
        rebuilds_ = 0;
        ui::setMenuRebuildHook([this] { ++rebuilds_; });
    }
    void cleanup() { ui::setMenuRebuildHook(nullptr); }
    void showsTitleWaitLineAndPercentage();
    void cannotBeClosedWhileWorking();
    void keepsItsSizeWhateverTheScale();

private:
    int rebuilds_ = 0;
};

void TestProgress::showsTitleWaitLineAndPercentage() {
    ui::Progress p(QStringLiteral("Á L L O M Á N Y O K   R E N D E Z É S E"));
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QCOMPARE(p.title(), QStringLiteral("Á L L O M Á N Y O K   R E N D E Z É S E"));
    QCOMPARE(p.waitText(), QStringLiteral("Kis türelmet kérek!"));
    p.setTitle(QStringLiteral("Állományok rendezése!"));
    QCOMPARE(p.title(), QStringLiteral("Állományok rendezése!"));
    QCOMPARE(p.percentText(), QStringLiteral("0%"));
    // Steps add up: 13 times 6 is 78. The further 40 would make 118, and the value stops at 100.
    for (int i = 0; i < 13; ++i)
        p.advance(6);
    QCOMPARE(p.percent(), 78);
    QCOMPARE(p.percentText(), QStringLiteral("78%"));
    p.advance(40);
    QCOMPARE(p.percent(), 100);
}

void TestProgress::cannotBeClosedWhileWorking() {
    ui::Progress p(QStringLiteral("Munka"));
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QVERIFY(!(p.windowFlags() & Qt::WindowCloseButtonHint));
    // Esc, `close()` and `reject()` are the usual ways out of a dialog, and none may hide this
    // one.
    QTest::keyClick(&p, Qt::Key_Escape);
    p.close();
    p.reject();
    QVERIFY(p.isVisible());
    p.finish();
    QVERIFY(!p.isVisible());
    // The worker closes in its own way: the menu bar is not rebuilt for it.
    QCOMPARE(rebuilds_, 0);
}

void TestProgress::keepsItsSizeWhateverTheScale() {
    ui::Progress plain;
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    // Set between the two windows, so only the second is built under the larger scale.
    ui::g().nagyitas = 1.5;
    ui::Progress scaled;
    scaled.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scaled));
    QCOMPARE(scaled.size(), plain.size());
    plain.finish();
    scaled.finish();
}

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
