// Every form of the program, each with the hot keys of its controls told apart: no two controls
// of one form answer the same Alt key.
#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "everyform.h"

using namespace everyform;

namespace {

// The Alt keys a control answers, with what it is, for every control of the form that has one:
// the letter its caption marks (buttons, options, ticks, group titles, labels that lead to a
// control) and the key its caption names, as in "Módosítás (Alt+M)".
QList<std::pair<QKeySequence, QString>> hotKeys(QWidget* form) {
    static const QRegularExpression named(QStringLiteral("\\(Alt\\+(\\w)\\)"));
    QList<std::pair<QKeySequence, QString>> out;
    const auto add = [&](const QString& text, const char* what) {
        QList<QKeySequence> keys{QKeySequence::mnemonic(text)};
        for (const QRegularExpressionMatch& m : named.globalMatch(text))
            keys << QKeySequence(QStringLiteral("Alt+") + m.captured(1));
        keys.removeAll(QKeySequence());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const QKeySequence& k : keys)
            out.push_back({k, QStringLiteral("%1 \"%2\"").arg(QLatin1String(what), text)});
    };
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        add(b->text(), b->metaObject()->className());
    for (QLabel* l : form->findChildren<QLabel*>())
        if (l->buddy())
            add(l->text(), "label");
    for (QGroupBox* g : form->findChildren<QGroupBox*>())
        add(g->title(), "group");
    return out;
}

}  // namespace

class TestHotKeys : public QObject {
    Q_OBJECT
private slots:
    void distinctInEveryForm_data();
    void distinctInEveryForm();
};

void TestHotKeys::distinctInEveryForm_data() {
    addForms();
}

// Hidden controls count too: a part of the form shown later brings its keys along.
void TestHotKeys::distinctInEveryForm() {
    QFETCH(Make, make);
    Opened o(make);
    QVERIFY(o.form);
    QMap<QKeySequence, QString> seen;
    for (const auto& [key, what] : hotKeys(o.form.get())) {
        QVERIFY2(!seen.contains(key), qPrintable(key.toString() + ": " + seen.value(key) + " and " + what));
        seen.insert(key, what);
    }
}

QTEST_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"
