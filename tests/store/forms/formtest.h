// What the form tests share: a program folder of their own, the real modal dialogs answered from
// the event loop, the rows of the tables the program keeps, and other users inside a data set.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "store/belep.h"

namespace ui {
class ScriptedMessages;
}

namespace formtest {

// What the scripted message service was shown, a line per dialog ("line / line", or "<hiba>"
// for the default error report).
QStringList linesOf(const ui::ScriptedMessages& m);

// An empty folder, current for the test, with the globals of a fresh start in it: it is the
// program folder (pakonyv, with its trailing separator).
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }
    // The data folder of a company-year, with its trailing separator.
    std::string dataFolder(const std::string& ckod, int year) const;

private:
    QTemporaryDir dir_;
    QString before_;
    std::string path_;
};

// Runs act on the modal widget of type T as soon as it is up, from the event loop that the modal
// widget runs. Every dialog of that type that opens while the watcher lives is handed to act.
template <class T>
class OnModal {
public:
    explicit OnModal(std::function<void(T*)> act) : act_(std::move(act)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            T* w = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible() || seen_.contains(w))
                return;
            seen_.push_back(w);
            ++count_;
            act_(w);
        });
        timer_.start();
    }
    int count() const { return count_; }

private:
    std::function<void(T*)> act_;
    QTimer timer_;
    QList<QPointer<T>> seen_;
    int count_ = 0;
};

// Rows of the program-level tables.
void addCompany(const std::string& folder, const std::string& ckod, const std::string& cnev, int aktev);
struct CompanyRow {
    bool found = false;
    std::string cnev, cirszam, cvaros;   // right blanks trimmed
    int aktev = 0;
    std::string aktid;
};
CompanyRow company(const std::string& folder, const std::string& ckod);
std::string beallText(const std::string& folder, const std::string& field);

// The state row of a data set.
store::DataSetState state(const std::string& dataFolder);
void setState(const std::string& dataFolder, int belep, const db::Date& bdat);
// A complete data set of this build in the folder (made when missing).
void makeDataSet(const std::string& dataFolder);
std::vector<std::string> fieldNames(const std::string& table);
std::vector<std::string> tagNames(const std::string& table);
bool exists(const std::string& path);
// Every file of a folder, by name, with its bytes: the folder as a whole, to compare.
std::map<std::string, std::string> filesOf(const std::string& folder);

// Another user inside a data set: a second set of open tables that holds its container.
struct OtherUser {
    db::Session s;
    explicit OtherUser(const std::string& dataFolder);
    void leave() {
        s.closeAll();
        s.closeContainer();
    }
};

// Another instance of the program inside a data set: a forked process that holds the container
// open until it is told to leave.
class OtherProcess {
public:
    explicit OtherProcess(const std::string& dataFolder);
    // Another instance, or another program, holding some tables of the folder open in mode (names
    // with or without their extension); it is inside the data set too when the folder has one.
    OtherProcess(const std::string& folder, const std::vector<std::string>& tables,
                 db::OpenMode mode = db::OpenMode::Shared);
    ~OtherProcess();
    bool ready() const { return ready_; }
    void leave();
private:
    int pid_ = -1;
    int toChild_ = -1;
    bool ready_ = false;
};

// The room a button leaves on either side of its caption.
int captionMargin(const QPushButton* b);

}  // namespace formtest
