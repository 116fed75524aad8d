#include "ui/env.h"

#include <chrono>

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

ErrorHandler& handlerInForce() {
    static ErrorHandler handler;
    return handler;
}

QString reasonOf(db::ErrorCode code) {
    switch (code) {
    case db::ErrorCode::NotFound: return QStringLiteral("Az állomány nem található.");
    case db::ErrorCode::InUse: return QStringLiteral("Az állományt más felhasználó használja.");
    case db::ErrorCode::LockRefused: return QStringLiteral("Az adatot más felhasználó használja!");
    case db::ErrorCode::Damaged: return QStringLiteral("Az állomány sérült vagy nem olvasható.");
    case db::ErrorCode::Unsupported:
        return QStringLiteral("Az állomány olyan formát használ, amelyet a program nem kezel.");
    case db::ErrorCode::BadArgument: return QStringLiteral("Belső programhiba.");
    case db::ErrorCode::Io: return QStringLiteral("Az operációs rendszer nem engedte a műveletet.");
    case db::ErrorCode::Conflict:
        return QStringLiteral("Az adatot közben más felhasználó módosította.");
    }
    return QStringLiteral("Hiba történt.");
}

}  // namespace

void hibajelentes(const std::exception& error) {
    QStringList lines;
    if (auto* e = dynamic_cast<const db::Error*>(&error)) {
        std::string detail = e->what();
        // The engine appends the file to its message; the file has a line of its own here.
        const std::string suffix = " (" + e->path() + ")";
        if (!e->path().empty() && detail.size() > suffix.size() &&
            detail.compare(detail.size() - suffix.size(), suffix.size(), suffix) == 0)
            detail.erase(detail.size() - suffix.size());
        lines << reasonOf(e->code())
              << (e->path().empty() ? QString()
                                    : QStringLiteral("Állomány: ") + QString::fromStdString(e->path()))
              << QString::fromStdString(detail);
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
