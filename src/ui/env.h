// The environment of a set of open tables, and the error handling around engine calls: one error
// handler is in force at a time, normally the default error report.
#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace db {
class Session;
}

namespace ui {

// Applies the environment settings to a set of open tables. Exact comparison, hidden deleted rows
// and nearest-key seeks are how the engine always behaves; what is left to set is the retry time.
void setall(db::Session& session);
// Closes every table of the set; the container of the open company-year stays open.
void allbe(db::Session& session);

// The default error report: a modal message naming the table (or folder) and the reason in the
// clerk's terms, the folder it lies in, and hint (what can mend it) when there is one.
void hibajelentes(const std::exception& error, const QString& hint = QString());

using ErrorHandler = std::function<void(const std::exception&)>;
// Puts a handler in force; nyithiba puts the default error report back.
void setErrorHandler(ErrorHandler handler);
void nyithiba();
// Hands an error to the handler in force.
void reportError(const std::exception& error);

// Runs an engine call with the default error report in force. On failure the report has told
// the user why and the result is false.
template <class F>
bool guarded(F&& call) {
    nyithiba();
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
}

// Runs a call under a handler of its own, then puts the default report back.
template <class F>
bool underHandler(ErrorHandler handler, F&& call) {
    setErrorHandler(std::move(handler));
    bool ok = true;
    try {
        call();
    } catch (const std::exception& e) {
        ok = false;
        reportError(e);
    }
    nyithiba();
    return ok;
}

// Runs a call under a handler that only notes the failure: the caller tests the result.
template <class F>
bool quietly(F&& call) {
    return underHandler([](const std::exception&) {}, std::forward<F>(call));
}

}  // namespace ui
