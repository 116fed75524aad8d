// The selection form opened on a program folder of its own, as the start-up opens it.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "company/cegvalt.h"
#include "formtest.h"
#include "store/progtables.h"
#include "ui/globals.h"

struct Selection {
    formtest::ProgramFolder prog;
    db::Session tables;   // the program's shared set
    QWidget mainWindow;
    std::unique_ptr<company::Cegvalt> form;

    // Companies 001 (last year entered 2019) and 002 (none yet) beside the sample company.
    Selection() {
        store::createbe(prog.path(), "128", ui::g().pev);
        formtest::addCompany(prog.path(), "001", "Első Kft.", 2019);
        formtest::addCompany(prog.path(), "002", "Második Bt.", 0);
        mainWindow.setWindowTitle(QStringLiteral("Dorvan ") + ui::g().pverzio);
        mainWindow.show();
    }

    bool open(const QString& pvkod = QString()) {
        ui::g().pvkod = pvkod;
        form = std::make_unique<company::Cegvalt>(tables, &mainWindow);
        if (!form->openForm())
            return false;
        QApplication::setActiveWindow(form.get());
        return QTest::qWaitForWindowActive(form.get());
    }

    QLineEdit* code() const { return form->codeField(); }
    QLineEdit* year() const { return form->yearField(); }
    // The widget that has the focus in the form, or gets it when the form is active again.
    QWidget* focus() const { return form->focusWidget(); }
    std::string folder(const std::string& ckod, int year) const { return prog.dataFolder(ckod, year); }

    // Types the code and accepts it with Enter, sets the year, then "Belép".
    void enter(const QString& ckod, int ev) {
        code()->setFocus();
        code()->clear();
        QTest::keyClicks(code(), ckod);
        if (code()->hasFocus())
            QTest::keyClick(code(), Qt::Key_Return);
        year()->setText(QString::number(ev));
        form->belepButton()->click();
    }
};
