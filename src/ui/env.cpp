#include "ui/env.h"

#include <QRegularExpression>

#include <chrono>
#include <filesystem>

#include "db/db.h"
#include "ui/messages.h"

namespace ui {

void setall(db::Session& session) {
    session.setLockRetry(std::chrono::seconds(5));
}

void allbe(db::Session& session) {
    session.closeAll();
}

namespace {

// Hands out a reference, so setErrorHandler can assign through it. It starts empty, which means
// the default report.
ErrorHandler& handlerInForce() {
    static ErrorHandler handler;
    return handler;
}

// A sentence that goes after a colon; a name in capitals keeps them.
QString lowerFirst(QString s) {
    // The second character decides: "The" becomes "the", "DBF" stays. The size test also keeps
    // s[0] off an empty string.
    if (s.size() > 1 && !s[1].isUpper())
        s[0] = s[0].toLower();
    return s;
}

// "A" before a consonant, "Az" before a vowel; a name that begins with a digit gets both.
QString article(const QString& name) {
    if (name.isEmpty() || name[0].isDigit())
        return QStringLiteral("A(z)");
    return QStringLiteral("aáeéiíoóöőuúüű").contains(name[0].toLower()) ? QStringLiteral("Az") : QStringLiteral("A");
}

bool scratchTable(const QString& stem) {
    // The program's scratch tables: a prefix and twelve hexadecimal digits.
    static const QRegularExpression re(QStringLiteral("^[a-z]+[0-9a-f]{12}$"));
    // Lowercased first, so "MUNKA0123456789AB" matches as well as its lowercase form.
    return re.match(stem.toLower()).hasMatch();
}

// What the clerk knows the file as: the table, the data set's container, a folder.
QString subjectOf(const std::filesystem::path& file, bool folder) {
    if (folder) {
        const QString name = QString::fromStdString(file.filename().string());
        return article(name) + QLatin1Char(' ') + name + QStringLiteral(" mappa");
    }
    const QString stem = QString::fromStdString(file.stem().string());
    const QString ext = QString::fromStdString(file.extension().string()).toLower();
    if (ext == QLatin1String(".dbf") || ext == QLatin1String(".fpt") || ext == QLatin1String(".dbt") ||
        ext == QLatin1String(".cdx") || ext == QLatin1String(".idx")) {
        // A generated name would mean nothing to the clerk, so it is replaced by a general phrase.
        if (scratchTable(stem))
            return QStringLiteral("A program egyik munkatáblája");
        return article(stem) + QLatin1Char(' ') + stem + QStringLiteral(" tábla");
    }
    if (ext == QLatin1String(".dbc") || ext == QLatin1String(".dct") || ext == QLatin1String(".dcx"))
        return article(stem) + QLatin1Char(' ') + stem + QStringLiteral(" adatbázis");
    const QString name = QString::fromStdString(file.filename().string());
    return article(name) + QLatin1Char(' ') + name + QStringLiteral(" állomány");
}

}  // namespace

void hibajelentes(const std::exception& error, const QString& hint) {
    QStringList lines;
    if (auto* e = dynamic_cast<const db::Error*>(&error)) {
        std::string detail = e->what();
        // The engine appends the file to its message; the clerk is told the table and its folder.
        const std::string suffix = " (" + e->path() + ")";
        if (!e->path().empty() && detail.size() > suffix.size() &&
            detail.compare(detail.size() - suffix.size(), suffix.size(), suffix) == 0)
            detail.erase(detail.size() - suffix.size());
        QString sentence = QString::fromStdString(detail).trimmed();
        if (!sentence.isEmpty() && !QStringLiteral(".!?").contains(sentence.back()))
            sentence += QLatin1Char('.');
        QString where;
        if (e->path().empty()) {
            lines << sentence;
        } else {
            std::string p = e->path();
            std::error_code ec;
            const bool folder = p.back() == '/' || std::filesystem::is_directory(p, ec);
            while (p.size() > 1 && p.back() == '/')
                p.pop_back();
            const std::filesystem::path file(p);
            lines << subjectOf(file, folder) + QStringLiteral(": ") + lowerFirst(sentence);
            // A name without a folder part (as a Windows path the clerk typed reads here) has
            // no folder to name: the line is left out.
            const std::string in = folder ? file.string() : file.parent_path().string();
            if (!in.empty())
                where = QStringLiteral("Mappa: ") + QString::fromStdString(in);
        }
        if (!where.isEmpty())
            lines << where;
        lines << hint;
        while (lines.size() < 3)
            lines << QString();
    } else {
        lines << QStringLiteral("Váratlan hiba történt!") << QString()
              << QString::fromUtf8(error.what());
    }
    messageService().show(Message{MessageKind::hiba, lines});
}

void setErrorHandler(ErrorHandler handler) {
    handlerInForce() = std::move(handler);
}

void nyithiba() {
    // An empty std::function tests false in reportError, which then picks hibajelentes.
    handlerInForce() = nullptr;
}

void reportError(const std::exception& error) {
    const ErrorHandler& h = handlerInForce();
    if (h)
        h(error);
    else
        hibajelentes(error);
}

}  // namespace ui
