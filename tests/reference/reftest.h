// What the reference form tests share: an open company-year with a few rows of reference data,
// and reading back what the tables hold.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "formtest.h"
#include "ui/globals.h"

namespace reftest {

using Row = std::vector<std::pair<std::string, db::Value>>;

inline db::Date D(const char* s) {
    return *db::Date::parse(s);
}

// Whether a grid column is wide enough for the text, bold or not, without cutting it.
inline bool fitsColumn(const QTableView* g, int column, const QString& text, bool bold = false) {
    QFont f = g->font();
    f.setBold(bold);
    const int margin = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
    return QFontMetrics(f).horizontalAdvance(text) + margin <= g->columnWidth(column);
}

// Whether every row of a grid can be brought into view by its vertical scroll bar.
inline bool everyRowReachable(QTableView* g) {
    const int rows = g->model()->rowCount();
    if (rows == 0)
        return true;
    g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
    const QRect last = g->visualRect(g->model()->index(rows - 1, 0));
    const bool ok = g->viewport()->rect().contains(last);
    g->verticalScrollBar()->setValue(0);
    return ok;
}

// Company 001, tax year 2019, entered: its data folder is current.
struct Office {
    formtest::ProgramFolder prog;
    std::string data;
    Office() : data(prog.dataFolder("001", 2019)) {
        formtest::makeDataSet(data);
        ui::g().pev = 2019;
        ui::g().pvkod = QStringLiteral("001");
        ui::g().pkonyv = QString::fromStdString(data);
        QDir::setCurrent(QString::fromStdString(data));
    }
    void add(const std::string& table, const Row& row) const {
        db::Session s;
        s.open(data + table).append(row);
    }
    // The visible rows of a table in record order, each as its fields' texts joined by "|".
    std::vector<std::string> rows(const std::string& table) const {
        db::Session s;
        db::Cursor& c = s.open(data + table);
        std::vector<std::string> out;
        for (bool ok = c.goTop(); ok; ok = c.skip()) {
            std::string line;
            for (const db::FieldDef& f : c.fields()) {
                if (!line.empty())
                    line += "|";
                db::Value v = c.value(f.name);
                if (auto* t = std::get_if<std::string>(&v)) {
                    std::string x = *t;
                    while (!x.empty() && x.back() == ' ')
                        x.pop_back();
                    line += x;
                } else if (auto* d = std::get_if<db::Date>(&v))
                    line += d->empty() ? "" : d->text();
                else if (auto* n = std::get_if<double>(&v))
                    line += std::to_string(static_cast<long>(*n));
                else if (auto* b = std::get_if<bool>(&v))
                    line += *b ? "T" : "F";
            }
            out.push_back(line);
        }
        return out;
    }
    // Table, memo and index files in the program folder.
    std::vector<std::string> scratchFiles() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(prog.path())) {
            const std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".dbf" || ext == ".fpt" || ext == ".cdx"))
                out.push_back(e.path().filename().string());
        }
        return out;
    }
};

// A tax type A01 of the return type ÁFA, and frequencies of it with their due dates.
struct Adonem : Office {
    Adonem() {
        add("bevall", {{"bkod", std::string("ÁFA")}, {"btipus", std::string("19ÁFA")},
                       {"brnev", std::string("  Általános forgalmi adó ")}});
        add("adonem", {{"ankod", std::string("A01")}, {"annev", std::string("Áfa adónem")}, {"bkod", std::string("ÁFA")}});
    }
    void frequency(const char* kod, int gytip, int bnap, std::vector<const char*> dates) {
        add("gyak", {{"gyakkod", std::string(kod)}, {"ankod", std::string(kod).substr(0, 3)},
                     {"gynev", std::string("Régi név")}, {"gytip", double(gytip)}, {"bnap", double(bnap)}});
        for (const char* d : dates)
            add("gynap", {{"gyakkod", std::string(kod)}, {"gydat", D(d)}});
    }
};

// Types a date into a date grid's current cell and leaves the cell editor open with it: the first
// key opens the editor, which then has the focus. Returns the editor.
inline QWidget* typeOpenCell(QWidget* grid, const QString& digits) {
    grid->setFocus();
    QTest::keyClick(grid, digits.at(0).toLatin1());
    QWidget* editor = QApplication::focusWidget();
    QTest::keyClicks(editor, digits.mid(1));
    return editor;
}

// Types a date into the current cell and accepts it with Enter.
inline void typeCell(QWidget* grid, const QString& digits) {
    QTest::keyClick(typeOpenCell(grid, digits), Qt::Key_Return);
    QCoreApplication::processEvents();   // the editor commits from the event loop
}

}  // namespace reftest
