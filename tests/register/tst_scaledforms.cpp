// The register's large forms at the larger window scales on the offices' 1280 x 1024 screen:
// each stays inside the screen, takes the largest scale that fits, and every button is in reach.
#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QtTest>

#include <functional>
#include <memory>

#include "office.h"
#include "register/gybforg.h"
#include "register/lbforg.h"
#include "register/tkbforg.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace {

struct Opened {
    std::unique_ptr<ui::FormBase> form;
    QStringList buttons;   // the captions that must be in reach
};

Opened browse() {
    return {std::make_unique<reg::Gybforg>(false),
            {"Kilépés", "Nyom.kép", "Nyomtatás", "Módosítás (Alt+M)", "Uj bevallás (Alt+U)", "Törlés (Alt+T)",
             "Leválogatás", "Mind látszik", "Rendezés"}};
}

Opened lists() {
    return {std::unique_ptr<ui::FormBase>(reg::Lbforg::open(nullptr)), {"Nyom.kép", "Nyomtatás"}};
}

Opened record() {
    return {std::make_unique<reg::Tkbforg>(reg::Nyitas{.uj = true}), {"Mentés", "Kilép"}};
}

QString caption(const QAbstractButton* b) {
    return QString(b->text()).remove(QLatin1Char('&'));
}

}  // namespace

using Opener = std::function<Opened()>;
Q_DECLARE_METATYPE(Opener)

class TestScaledForms : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ui::g().nagyitas = 1; }
    void staysOnTheScreen_data();
    void staysOnTheScreen();
};

void TestScaledForms::staysOnTheScreen_data() {
    QTest::addColumn<Opener>("open");
    QTest::addColumn<double>("f");
    QTest::addColumn<QString>("name");
    for (double f : {1.5, 2.0}) {
        QTest::addRow("register browse at %.1f", f) << Opener(browse) << f << QStringLiteral("gybforg");
        QTest::addRow("lists at %.1f", f) << Opener(lists) << f << QStringLiteral("lbforg");
        QTest::addRow("record form at %.1f", f) << Opener(record) << f << QStringLiteral("tkbforg");
    }
}

void TestScaledForms::staysOnTheScreen() {
    QFETCH(Opener, open);
    QFETCH(double, f);
    QFETCH(QString, name);
    regtest::Office o;
    ui::g().pev = 2019;
    ui::ScriptedMessages m;
    QSize plain;
    {
        Opened at1 = open();
        at1.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(at1.form.get()));
        plain = at1.form->size();
        at1.form->hide();
    }
    ui::g().nagyitas = f;
    Opened o2 = open();
    ui::FormBase* form = o2.form.get();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS"))
        form->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + QStringLiteral("/%1_%2.png").arg(name).arg(f));
    const QRect screen = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    const QString what = QStringLiteral("%1 x %2 at %3, %4 x %5 at 1")
                             .arg(frame.width()).arg(frame.height()).arg(f).arg(plain.width()).arg(plain.height());
    QVERIFY2(screen.contains(frame), qPrintable(what));
    // Nothing in it is squeezed over its neighbours: the form holds what its layout needs.
    const QSize need = form->layout()->totalMinimumSize();
    QVERIFY2(form->width() >= need.width() && form->height() >= need.height(), qPrintable(what));
    // Larger than at scale 1, and as large as the screen lets it be in one direction.
    QVERIFY2(form->width() > plain.width() && form->height() > plain.height(), qPrintable(what));
    QVERIFY2(frame.width() >= screen.width() * 0.92 || frame.height() >= screen.height() * 0.92 ||
                 (form->width() >= plain.width() * f - 4 && form->height() >= plain.height() * f - 4),
             qPrintable(what));
    // Every button of the form is whole on the screen.
    const QList<QAbstractButton*> all = form->findChildren<QAbstractButton*>();
    for (const QString& c : o2.buttons) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const QAbstractButton* b) { return caption(b) == c; });
        QVERIFY2(it != all.end(), qPrintable(c));
        const QRect r((*it)->mapToGlobal(QPoint(0, 0)), (*it)->size());
        QVERIFY2((*it)->isVisible() && screen.contains(r) && form->geometry().contains(r), qPrintable(c));
    }
    // The marks of its check and radio boxes grew with it.
    for (QAbstractButton* b : all) {
        if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b))
            continue;
        const auto metric = qobject_cast<QCheckBox*>(b) ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth;
        QVERIFY2(b->style()->pixelMetric(metric, nullptr, b) > QApplication::style()->pixelMetric(metric, nullptr, nullptr),
                 qPrintable(caption(b)));
    }
}

QTEST_MAIN(TestScaledForms)
#include "tst_scaledforms.moc"
