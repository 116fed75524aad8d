#include "store/reindex.h"

#include "store/folders.h"
#include "store/konvert.h"
#include "store/progtables.h"
#include "store/schema.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace store {

namespace {

std::string containerFile(const std::string& dir) { return dir + kContainer + ".dbc"; }

std::string lower(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// The container being made by the worker: its name with this after it.
constexpr const char* kFreshSuffix = "_uj";

void removeContainerFiles(const std::string& stem) {
    std::error_code ec;
    for (const char* ext : {".dbc", ".dct", ".dcx"}) std::filesystem::remove(stem + ext, ec);
}

// An engine message without the file it names at its end.
std::string errorText(const db::Error& e) {
    std::string text = e.what();
    const std::string suffix = " (" + e.path() + ")";
    if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.erase(text.size() - suffix.size());
    return text;
}

// The bar's stops: the first shows 0, each later one six points more.
class Bar {
public:
    explicit Bar(const Progress& p) : p_(p) {}
    // An empty progress function is skipped, but the percentage still advances.
    void step() {
        if (p_) p_(percent_);
        percent_ += 6;
    }
private:
    // Held by reference, so the function handed in has to outlive the bar.
    const Progress& p_;
    int percent_ = 0;
};

}  // namespace

IndexResult index(db::Session& s, const std::string& folder, const std::string& pakonyv, const Progress& progress) {
    const std::string dir = withSeparator(folder);
    IndexResult r;
    Bar bar(progress);
    s.closeAll();
    s.closeContainer();

    for (const auto& t : dataSetTables()) {
        db::Cursor* c = nullptr;
        try {
            c = &s.open(dir + t.name + ".dbf", db::OpenMode::Exclusive, t.name);
        } catch (const db::Error& e) {
            r.stoppedAt = t.name;
            r.error = e;
            return r;
        }
        try {
            if (!t.tags.empty()) {
                c->dropAllTags();
                for (size_t i = 0; i < t.tags.size(); ++i) {
                    c->createTag(t.tags[i]);
                    if (t.name == "bforg" && i == 7) bar.step();   // half-way through its seventeen tags
                }
            }
        } catch (const db::Error& e) {
            s.closeAll();
            r.stoppedAt = t.name;
            r.error = e;
            return r;
        }
        s.close(t.name);
        if (t.name == "bevall" || t.name == "adonem" || t.name == "gynap" || t.name == "munkan" ||
            t.name == "ugyint" || t.name == "ugyak" || t.name == "bforg" || t.name == "bforgan" || t.name == "mbforgan")
            bar.step();
    }

    try {
        retagCeg(pakonyv);
        r.cegRetagged = true;
    } catch (const db::Error&) {
        // Another instance has the company list: it keeps its tags.
    }
    bar.step();

    // The container is made whole under a name of its own and only then put in place, so that one
    // the work could not finish (a full disk, a kill) never stands where the entry opens it.
    const std::string fresh = dir + kContainer + kFreshSuffix;
    removeContainerFiles(fresh);
    try {
        db::createContainer(fresh + ".dbc");
        s.openContainer(fresh + ".dbc", db::OpenMode::Exclusive);
        const auto& order = containerOrder();
        for (size_t i = 0; i < order.size(); ++i) {
            s.addToContainer(order[i]);
            if (i == 2 || i == 7 || i == order.size() - 1) bar.step();
        }
        s.closeContainer();
        // The catalogue itself last: without it the companions are nobody's.
        for (const char* ext : {".dct", ".dcx", ".dbc"})
            if (::rename((fresh + ext).c_str(), (dir + kContainer + ext).c_str()) != 0)
                throw db::Error(db::ErrorCode::Io, dir + kContainer + ".dbc",
                                "Az adatbázis nem tehető a helyére, mert " + db::systemCause(errno));
    } catch (const db::Error& e) {
        s.closeContainer();
        removeContainerFiles(fresh);
        r.error = e.path().rfind(fresh, 0) == 0 ? db::Error(e.code(), containerFile(dir), errorText(e)) : e;
        return r;
    }
    s.closeAll();
    r.completed = true;
    return r;
}

// True means that no container is left, also when there was none to begin with. why is optional
// and is written only on failure.
bool deleteContainer(const std::string& folder, std::optional<db::Error>* why) {
    auto found = findIn(folder, std::string(kContainer) + ".dbc");
    if (!found) return true;
    try {
        db::removeContainer(*found);
    } catch (const db::Error& e) {
        if (why) *why = e;
        return false;
    }
    return true;
}

RepairResult repair(db::Session& s, const std::string& folder, const std::string& pakonyv, const Progress& progress) {
    const std::string dir = withSeparator(folder);
    RepairResult r;
    s.closeAll();
    // The row cut in two cannot be read anyway; the rows before it are kept.
    for (const auto& t : dataSetTables()) {
        try {
            if (const auto found = findIn(dir, t.name + ".dbf"))
                if (const uint32_t lost = db::cutToWholeRows(*found)) r.cut.push_back({t.name, lost});
        } catch (const db::Error&) {
            // Damage of another kind: the worker's open of the table tells it.
        }
    }
    try {
        s.openContainer(containerFile(dir), db::OpenMode::Shared);
        for (const auto& t : dataSetTables()) {
            try {
                s.removeFromContainer(t.name);
            } catch (const db::Error&) {
            }
        }
    } catch (const db::Error&) {
        // A missing or damaged container does not stop the repair.
    }
    s.closeAll();
    s.closeContainer();

    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file(ec)) files.push_back(e.path());
    for (const auto& p : files) {
        if (lower(p.extension().string()) != ".cdx") continue;
        try {
            if (auto table = findIn(dir, p.stem().string() + ".dbf"))
                db::removeIndex(*table);
            else if (!fs::remove(p, ec) && ec)
                throw db::Error(db::ErrorCode::Io, p.string(), "Az indexfájl nem törölhető, mert " + db::systemCause(ec.value()));
        } catch (const db::Error& e) {
            r.errors.push_back(e);
        }
    }
    std::optional<db::Error> why;
    if (!deleteContainer(dir, &why)) {
        if (why) r.errors.push_back(*why);
        files.clear();   // a container somebody holds keeps its companion files too
    }
    for (const auto& p : files) {
        if (lower(p.stem().string()) != kContainer || !fs::exists(p, ec)) continue;
        if (!fs::remove(p, ec) && ec)
            r.errors.push_back(db::Error(db::ErrorCode::Io, p.string(), "A fájl nem törölhető, mert " + db::systemCause(ec.value())));
    }

    // A conversion that stopped half-way, or was stamped by a release that skipped fields, leaves
    // tables without fields their tags name: they get them, whatever the version says.
    std::string table;
    try {
        addMissingFields(s, dir, "", &table);
    } catch (const db::Error& e) {
        s.closeAll();
        r.index.stoppedAt = table;
        r.index.error = e;
        return r;
    }

    r.index = index(s, dir, pakonyv, progress);
    return r;
}

}  // namespace store
