// Benchmarks of the register, on a register this program makes in a scratch folder.
//
//   report: the time to lay out the whole register list of 10,000 returns (one line per tax
//           type, grouped by client) into a PDF file, in seconds.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "db/db.h"
#include "register/lista.h"
#include "register/sorrend.h"
#include "register/szures.h"
#include "store/createab.h"
#include "ui/globals.h"

namespace {

using Clock = std::chrono::steady_clock;

// Callers take substr(1) to get two digits: 7 gives 007, then 07, and the return type becomes
// 2407.
std::string code3(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%03d", n);
    return b;
}

// A data set with `returns` returns of 2024, 200 clients, 20 return types of two or three tax
// types each, 8 clerks; one return in two has every tax type of its return type, the others one.
void makeRegister(const std::string& folder, int returns) {
    std::filesystem::create_directories(folder);
    db::Session s;
    store::createab(s, folder, "128", db::Date::today());
    s.closeAll();
    db::Cursor& bevall = s.open(folder + "bevall");
    db::Cursor& adonem = s.open(folder + "adonem");
    for (int b = 1; b <= 20; ++b) {
        bevall.append({{"bkod", "24" + code3(b).substr(1)}, {"btipus", "24" + code3(b).substr(1)},
                       {"brnev", "Bevallás " + std::to_string(b)}});
        // An odd b gets three tax types and an even one two. The codes b * 10 + a do not collide
        // between return types, as a stays below 3: type 7 has 070, 071 and 072.
        for (int a = 0; a < 2 + b % 2; ++a)
            adonem.append({{"ankod", code3(b * 10 + a)}, {"annev", "Adónem " + std::to_string(b * 10 + a)},
                           {"bkod", "24" + code3(b).substr(1)}});
    }
    db::Cursor& ugyint = s.open(folder + "ugyint");
    for (int i = 1; i <= 8; ++i)
        ugyint.append({{"ugyintkod", code3(i)}, {"ugyintnev", "Ügyintéző " + std::to_string(i)}});
    db::Cursor& ugyfel = s.open(folder + "ugyfel");
    for (int u = 1; u <= 200; ++u)
        ugyfel.append({{"ukod", code3(u)}, {"unev", "Ügyfél " + std::to_string(u) + " Kft."},
                       {"uasz", std::string("12345678242")}});
    db::Cursor& bforg = s.open(folder + "bforg");
    db::Cursor& bforgan = s.open(folder + "bforgan");
    s.begin();
    for (int n = 1; n <= returns; ++n) {
        // 20 divides 200, so a client files the same return type each time: n = 45 and n = 245
        // both give client 46 and type 6.
        const int u = 1 + n % 200, b = 1 + n % 20;
        // The offsets 0 to 699 run from 1 January 2024 to 30 November 2025.
        const db::Date day = db::Date{2024, 1, 1}.addDays(n % 700);
        bforg.append({{"sszam", double(n)}, {"ukod", code3(u)}, {"ubnev", "Ügyfél " + std::to_string(u) + " Kft."},
                      {"bkod", "24" + code3(b).substr(1)}, {"datum", day}, {"megn", std::string("Havi bevallás")},
                      {"kesz", true}, {"keszukod", code3(1 + n % 8)}, {"keszdat", day},
                      {"elk", n % 3 != 0}, {"elkukod", code3(1 + n % 7)}, {"elkdat", day.addDays(1)},
                      {"nyugta", n % 4 != 0}, {"nyugtaukod", code3(1 + n % 5)}, {"nyugtadat", day.addDays(2)}});
        // An even n makes b odd, so an even return gets three tax types and an odd one gets one.
        // 10,000 returns thus give 20,000 lines. The codes follow the same formula as in adonem,
        // so each line finds its tax type there.
        const int taxes = n % 2 == 0 ? 2 + b % 2 : 1;
        for (int a = 0; a < taxes; ++a)
            bforgan.append({{"sszam", double(n)}, {"ankod", code3(b * 10 + a)}});
    }
    s.commit();
}

void report(const std::string& folder, const QString& pdf) {
    db::Session s;
    reg::openRegisterTables(s, folder);
    db::Cursor& bforg = s.cursor("bforg");
    // The clock starts after the tables are open and covers the filter, the ordering, the layout
    // and the writing of the PDF.
    const auto t0 = Clock::now();
    const reg::Applied a = reg::apply(reg::Szures::defaults(2024), bforg);
    // The order has to be set before riport is called, because the report is chosen by the
    // cursor's current order.
    reg::setOrderKeepingRow(bforg, "nagynev");
    if (!reg::printList(reg::Output::pdf, s, reg::riport(bforg.order(), false), a.feltszov, a.feltszov2,
                        nullptr, pdf)) {
        std::fprintf(stderr, "register_bench: the list was not written\n");
        return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::fprintf(stderr, "report: %u returns, %lld bytes of PDF\n", bforg.count(),
                 static_cast<long long>(QFileInfo(pdf).size()));
    std::printf("report %.3f s\n", seconds);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when QApplication is constructed, so it is set first. The offscreen
    // platform needs no display; a value the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The folder and all in it are deleted when dir goes out of scope at the end of main.
    QTemporaryDir dir;
    const std::string folder = QDir(dir.path()).filePath(QStringLiteral("00124")).toStdString() + "/";
    // The reset comes first, as it would otherwise undo the year and the folder set below. The
    // year matches the filter defaults used in report.
    ui::g().reset();
    ui::g().pev = 2024;
    ui::g().pkonyv = QString::fromStdString(folder);
    makeRegister(folder, 10000);
    report(folder, QDir(dir.path()).filePath(QStringLiteral("lista.pdf")));
    return 0;
}
