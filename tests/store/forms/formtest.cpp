/*
 * Gives the form tests a private program folder, direct access to single table rows, and other
 * users who hold a data set open. Folder arguments are joined to file names as plain text, so they
 * must end in a separator. The row helpers work in a session that lasts for one call, which leaves
 * nothing open to disturb a form that needs exclusive use. OtherUser holds the container from
 * within the test process, while OtherProcess does so from a forked child that is steered through
 * two pipes.
 */
#include "formtest.h"

#include "ui/messages.h"

#include <QDir>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

#include "store/createab.h"
#include "store/folders.h"
#include "ui/ending.h"
#include "ui/globals.h"

namespace formtest {

// The wording of an error report is replaced by a marker, so the tests that compare these lines
// don't depend on it.
QStringList linesOf(const ui::ScriptedMessages& m) {
    QStringList out;
    for (const ui::Message& msg : m.seen())
        out << (msg.kind == ui::MessageKind::hiba ? QStringLiteral("<hiba>") : msg.lines.join(QStringLiteral(" / ")));
    return out;
}

ProgramFolder::ProgramFolder() : before_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
    // Read back after the change of folder instead of taken from dir_, so the path has the form
    // the program itself gets when it asks for its current folder.
    path_ = QDir::currentPath().toStdString() + "/";
    ui::g().reset();
    ui::resetProgramEnd();
}

ProgramFolder::~ProgramFolder() {
    // Must happen before dir_ is destroyed, which removes the folder that is current until here.
    QDir::setCurrent(before_);
}

std::string ProgramFolder::dataFolder(const std::string& ckod, int year) const {
    return store::dataFolder(path_, ckod, year);
}

void addCompany(const std::string& folder, const std::string& ckod, const std::string& cnev, int aktev) {
    db::Session s;
    db::Cursor& c = s.open(folder + "ceg.dbf");
    c.append();
    c.replace({{"ckod", ckod}, {"cnev", cnev}, {"aktev", double(aktev)}, {"aktid", std::string("01")}});
}

// Scans the table without an index and doesn't stop at a match, so if a code occurs twice the last
// row wins. The code is compared as read, without trimming, and found stays false when no row
// matches.
CompanyRow company(const std::string& folder, const std::string& ckod) {
    db::Session s;
    db::Cursor& c = s.open(folder + "ceg.dbf");
    CompanyRow row;
    for (bool ok = c.goTop(); ok; ok = c.skip()) {
        std::string code = c.text("ckod");
        if (code != ckod)
            continue;
        row.found = true;
        for (auto [field, into] : {std::pair{"cnev", &row.cnev}, {"cirszam", &row.cirszam}, {"cvaros", &row.cvaros}}) {
            *into = c.text(field);
            while (!into->empty() && into->back() == ' ')
                into->pop_back();
        }
        row.aktev = int(std::lround(c.number("aktev")));
        row.aktid = c.text("aktid");
    }
    return row;
}

std::string beallText(const std::string& folder, const std::string& field) {
    db::Session s;
    db::Cursor& c = s.open(folder + "beall.dbf");
    c.goTop();
    return c.text(field);
}

store::DataSetState state(const std::string& dataFolder) {
    db::Session s;
    return store::readState(s, dataFolder);
}

void setState(const std::string& dataFolder, int belep, const db::Date& bdat) {
    db::Session s;
    db::Cursor& c = s.open(dataFolder + "cegall2.dbf");
    c.goTop();
    c.replace({{"belep", double(belep)}, {"bdat", bdat}});
}

void makeDataSet(const std::string& dataFolder) {
    std::filesystem::create_directories(dataFolder);
    db::Session s;
    store::createab(s, dataFolder, "128", db::Date::today());
}

std::vector<std::string> fieldNames(const std::string& table) {
    db::Session s;
    std::vector<std::string> out;
    for (const auto& f : s.open(table).fields())
        out.push_back(f.name);
    return out;
}

std::vector<std::string> tagNames(const std::string& table) {
    db::Session s;
    std::vector<std::string> out;
    for (const auto& t : s.open(table).tags())
        out.push_back(t.name);
    return out;
}

bool exists(const std::string& path) {
    return db::findFile(path).has_value();
}

OtherUser::OtherUser(const std::string& dataFolder) {
    s.openContainer(dataFolder + "dbbev.dbc");
}

OtherProcess::OtherProcess(const std::string& dataFolder) : OtherProcess(dataFolder, {}) {}

// The child opens everything, reports y or n through up, then blocks on down. It closes its own
// copy of the writing end of down, since otherwise it would never see the end of file when the
// parent closes that pipe.
OtherProcess::OtherProcess(const std::string& folder, const std::vector<std::string>& tables, db::OpenMode mode) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        ::close(up[0]);
        ::close(down[1]);
        char c = 'n';
        try {
            db::Session s;
            // With no tables named the container is required, and failing to open it is reported
            // as n; with tables named it is opened only where it exists.
            if (tables.empty() || exists(folder + "dbbev.dbc"))
                s.openContainer(folder + "dbbev.dbc");
            for (const std::string& t : tables)
                s.open(folder + t, mode);
            c = 'y';
            (void)!::write(up[1], &c, 1);
            (void)!::read(down[0], &c, 1);   // until the parent says so, or ends
        } catch (...) {
            (void)!::write(up[1], &c, 1);
        }
        // Leaves without running the exit handlers and static destructors copied from the parent;
        // the session has already been closed at the end of the try block.
        _exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    toChild_ = down[1];
    char c = 'n';
    // Blocks until the child has its tables open. If the child dies first, the read returns 0 and
    // ready_ stays false.
    ready_ = ::read(up[0], &c, 1) == 1 && c == 'y';
    ::close(up[0]);
}

// Closing the pipe ends the child's read, and waiting for its exit means that its files are
// released when this returns. The fields are set back to -1, so the destructor may call it again.
void OtherProcess::leave() {
    if (toChild_ >= 0) {
        ::close(toChild_);
        toChild_ = -1;
    }
    if (pid_ > 0) {
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
    }
}

OtherProcess::~OtherProcess() {
    leave();
}

std::map<std::string, std::string> filesOf(const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // A folder that can't be read gives an empty map instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec)) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// The ampersand marks the shortcut key and isn't drawn, so it is not measured. A button 100 wide
// with a caption of 60 and an icon of 16 leaves 24, so 12 a side; a caption that is too wide gives
// a negative result.
int captionMargin(const QPushButton* b) {
    QString caption = b->text();
    caption.remove(QLatin1Char('&'));
    int room = b->width() - b->fontMetrics().horizontalAdvance(caption);
    if (!b->icon().isNull())
        room -= b->iconSize().width();
    return room / 2;
}

}  // namespace formtest
