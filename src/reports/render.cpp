/*
 * Paints a layout over a source's lines onto a printer, whether that is paper, a PDF file or a
 * preview. The three entry points get a checked layout from ready(), set up a QPrinter and let a
 * Painter make the run. Painter::run() steps through the source and sends bands to place(), which
 * measures them, breaks the page when needed and leaves the drawing to paintBand(). A Watch, where
 * one is given, is asked before every page and can end the run. Positions are kept in millimetres
 * and turned into device pixels only for measuring and drawing.
 */
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QGuiApplication>
#include <QPrinter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>

#include "reports/layout.h"
#include "reports/report.h"
#include "ui/messages.h"
#include "ui/progress.h"

namespace reports {

namespace {

// Drops trailing blanks only; leading ones stay. A blank is one byte in UTF-8, so cutting bytes
// here cannot split a character.
QString rtrimmed(const std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return QString::fromUtf8(s.data(), qsizetype(n));
}

// A whole number prints without decimals, any other with two and a decimal comma: 12 gives "12"
// and 12.5 gives "12,50". The tolerance lets a sum such as 2.9999999999 count as 3.
QString numberText(double v) {
    if (std::abs(v - std::round(v)) < 1e-9)
        return QString::number(static_cast<long long>(std::llround(v)));
    return QString::number(v, 'f', 2).replace(u'.', u',');
}

QString dateText(const db::Date& d) {
    return d.empty() ? QString() : QString::fromStdString(d.text());
}

// The printed form of a value by its type. A true logical prints "X"; a false one, an empty date
// and any type not listed print nothing, so the item's ifEmpty text can take their place.
QString textOf(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v))
        return rtrimmed(*s);
    if (const auto* d = std::get_if<double>(&v))
        return numberText(*d);
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? QStringLiteral("X") : QString();
    if (const auto* d = std::get_if<db::Date>(&v))
        return dateText(*d);
    return QString();
}

// Each 9 takes one character and everything else in the mask is copied: "12345678142" under
// "99999999-9-99" gives "12345678-1-42". When the value runs out the remaining 9s vanish but the
// other characters stay, so "12345678" gives "12345678--". Characters left over are appended, so
// nothing of the value is lost. A blank value gives an empty text rather than bare separators.
QString masked(const QString& value, const QString& mask) {
    if (value.trimmed().isEmpty())
        return QString();
    QString out;
    qsizetype i = 0;
    for (const QChar m : mask) {
        if (m == u'9') {
            if (i < value.size())
                out += value[i++];
        } else {
            out += m;
        }
    }
    return out + value.mid(i);
}

// The test behind an item's "when": a logical must be true, a number must not be 0, and any other
// value must print something besides blanks.
bool isSet(const db::Value& v) {
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    if (const auto* d = std::get_if<double>(&v))
        return *d != 0;
    return !textOf(v).trimmed().isEmpty();
}

// A text laid out over lines of the width, broken between words where it can and inside a word
// only where the word alone is wider than the line.
struct Lines {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;       // device pixels
    double firstHeight = 0;
};

// Lays the lines out below each other from 0 and adds up their heights. width is in device pixels,
// and device must be the one painted on, since the line breaks depend on its font metrics.
Lines wrapped(const QString& text, const QFont& font, QPaintDevice* device, double width, Qt::Alignment align) {
    Lines out;
    out.layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    out.layout->setTextOption(option);
    out.layout->beginLayout();
    for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, out.height));
        // The height is still 0 only while the first line is being placed.
        if (out.height == 0)
            out.firstHeight = line.height();
        out.height += line.height();
    }
    out.layout->endLayout();
    return out;
}

// lines counts every line the source delivers, rows only those that begin a row, so a row spread
// over three lines adds 1 to rows and 3 to lines.
struct Counters {
    int rows = 0, lines = 0;
};

// A run the clerk stopped.
constexpr int kStopped = -2;

// The sign of life of a long run: past a screen's worth of pages, the progress window with the
// share of rows done, and its button to stop.
class Watch {
public:
    // A preview's pages go nowhere: its printer is not aborted.
    Watch(QString title, QWidget* parent, bool preview = false)
        : title_(std::move(title)), parent_(parent), preview_(preview) {}
    // Closes the progress window on every way out of the function that owns the Watch.
    ~Watch() {
        if (window_)
            window_->finish();
    }
    // Before a page starts; false once the clerk has stopped the run.
    bool page(int page, int rowsDone, Source& source) {
        // Short runs never open the window and so cannot be stopped.
        if (page <= kScreenPages)
            return true;
        if (!window_) {
            // The row count is asked for once, when the window opens, and kept for the later
            // pages.
            rows_ = source.rowCount();
            window_ = std::make_unique<ui::Progress>(title_, parent_);
            window_->allowStop();
            window_->show();
        }
        // With 50 of 200 rows done this shows 25. An unknown or zero count shows 0 and avoids the
        // division.
        window_->setPercent(rows_ > 0 ? int(100 * double(rowsDone) / double(rows_)) : 0);
        return !window_->stopped();
    }
    bool preview() const { return preview_; }

    // What became of a stopped run on a printer: whether the printer dropped its job, and how
    // many whole pages the job holds when it could not.
    void stopped(bool aborted, int pages) {
        aborted_ = aborted;
        pages_ = pages;
    }
    bool aborted() const { return aborted_; }
    int pages() const { return pages_; }

private:
    QString title_;
    QWidget* parent_;
    bool preview_;
    std::unique_ptr<ui::Progress> window_;
    long rows_ = -1;
    bool aborted_ = false;
    int pages_ = 0;
};

// One object serves one run: the position, the counters and the group state start from their
// initial values and are not reset. The layout, source, printer and watch are borrowed and must
// outlive it; watch may be null.
class Painter {
public:
    Painter(const Layout& layout, Source& source, QPrinter& printer, Watch* watch)
        : layout_(layout), source_(source), printer_(printer), watch_(watch) {}

    // Returns the number of pages, -1 when painting cannot begin, or kStopped.
    int run();

private:
    QString evaluate(const std::vector<Part>& parts, const Counters* counters) const;
    void paintBand(const Band& band, const Counters* counters);
    // Whether the item is printed on this line, and what it prints.
    bool shown(const Item& it, bool first) const;
    QString itemText(const Item& it, const Counters* counters) const;
    // How far the growing texts of this line reach below the band's own height, in millimetres.
    double growth(const Band& band, const Counters* counters) const;
    void place(const Band& band, const Counters* counters);
    void endPage();
    void startPage();

    const Layout& layout_;
    Source& source_;
    QPrinter& printer_;
    Watch* watch_;
    bool stopped_ = false;
    QPainter painter_;
    // Device pixels per millimetre, known only after the painter has begun.
    double dpmm_ = 1;
    double pageWidth_ = 0, pageHeight_ = 0;   // millimetres inside the margins
    // Where the next band starts, in millimetres below the top margin.
    double y_ = 0;
    int page_ = 0;
    // True from the placing of a group's header until its footer is out; it decides whether a new
    // page repeats the header.
    bool inGroup_ = false;
    QString group_;
    Counters groupCount_, total_;
    QString today_;
};

// Joins the parts into one text from the source's current line and the painter's state. Without
// counters the counts print as 0, which is how the group key is evaluated.
QString Painter::evaluate(const std::vector<Part>& parts, const Counters* counters) const {
    QString out;
    for (const Part& p : parts) {
        switch (p.kind) {
        case Part::literal:
            out += p.text;
            break;
        case Part::value: {
            const QString t = textOf(source_.value(p.name));
            out += p.mask.isEmpty() ? t : masked(t, p.mask);
            break;
        }
        case Part::page:
            out += QString::number(page_);
            break;
        case Part::today:
            out += today_;
            break;
        case Part::rows:
            out += QString::number(counters ? counters->rows : 0);
            break;
        case Part::lines:
            out += QString::number(counters ? counters->lines : 0);
            break;
        case Part::group:
            out += group_;
            break;
        }
    }
    return out;
}

bool Painter::shown(const Item& it, bool first) const {
    if (it.first && !first)
        return false;
    // An item without a condition is shown. Otherwise a set value shows the item when whenNot is
    // false, and an unset one shows it when whenNot is true.
    return it.when.empty() || isSet(source_.value(it.when)) != it.whenNot;
}

QString Painter::itemText(const Item& it, const Counters* counters) const {
    QString text = evaluate(it.parts, counters);
    if (text.trimmed().isEmpty())
        text = it.ifEmpty;
    return text;
}

// The tallest growing text decides. In a band 5 high, a text at y 0.5 with h 4 that breaks into
// three lines of 4 ends at 12.5, so the result is 7.5. Nothing to grow, or a text that still fits,
// gives 0. The width test and the wrapping must stay the same as in paintBand(), or the space
// reserved would not match what is drawn.
double Painter::growth(const Band& band, const Counters* counters) const {
    const bool first = source_.firstOfRow();
    const double own = band.repeatHeight > 0 && !first ? band.repeatHeight : band.height;
    double extra = 0;
    for (const Item& it : band.items) {
        if (it.line || !it.grow || !shown(it, first))
            continue;
        const QString text = itemText(it, counters);
        if (text.isEmpty())
            continue;
        const double w = it.w > 0 ? it.w : pageWidth_ - it.x;
        const QFontMetricsF fm(it.font, &printer_);
        if (fm.horizontalAdvance(text) <= w * dpmm_)
            continue;
        const Lines lines = wrapped(text, it.font, &printer_, w * dpmm_, it.align);
        // A single line would be centred in the item's height, so the first line starts lower when
        // there is room: with h 6 and a line of 4 the text begins 1 further down.
        const double top = std::max(0.0, (it.h * dpmm_ - lines.firstHeight) / 2);
        extra = std::max(extra, it.y + (top + lines.height) / dpmm_ - own);
    }
    return extra;
}

// Draws the items at y_ but does not move it; the caller adds the height. Items are drawn in file
// order, so a later one lies over an earlier one.
void Painter::paintBand(const Band& band, const Counters* counters) {
    const bool first = source_.firstOfRow();
    for (const Item& it : band.items) {
        if (!shown(it, first))
            continue;
        const double w = it.w > 0 ? it.w : pageWidth_ - it.x;
        if (it.line) {
            QPen pen(Qt::black);
            pen.setWidthF(it.thickness * dpmm_);
            painter_.setPen(pen);
            const double yy = (y_ + it.y) * dpmm_;
            painter_.drawLine(QPointF(it.x * dpmm_, yy), QPointF((it.x + w) * dpmm_, yy));
            continue;
        }
        QString text = itemText(it, counters);
        if (text.isEmpty())
            continue;
        painter_.setPen(Qt::black);
        painter_.setFont(it.font);
        const QRectF r(it.x * dpmm_, (y_ + it.y) * dpmm_, w * dpmm_, it.h * dpmm_);
        const QFontMetricsF fm(it.font, &printer_);
        if (it.wrap) {
            painter_.drawText(r, int(it.align | Qt::AlignTop | Qt::TextWordWrap), text);
            continue;
        }
        if (it.grow && fm.horizontalAdvance(text) > r.width()) {
            // The first line where a single line would stand, the rest below it.
            const Lines lines = wrapped(text, it.font, &printer_, r.width(), it.align);
            const double top = std::max(0.0, (r.height() - lines.firstHeight) / 2);
            lines.layout->draw(&painter_, QPointF(r.left(), r.top() + top));
            continue;
        }
        // A text with neither wrap nor grow is cut to its width and ends in an ellipsis, so it
        // does not run into the next column.
        if (fm.horizontalAdvance(text) > r.width())
            text = fm.elidedText(text, Qt::ElideRight, r.width());
        painter_.drawText(r, int(it.align | Qt::AlignVCenter), text);
    }
}

// The footer is placed from the bottom edge upwards, so it stands at the same height however full
// the page is. y_ is of no use for further bands after this until startPage() resets it.
void Painter::endPage() {
    if (layout_.pageFooter.present) {
        y_ = pageHeight_ - layout_.pageFooter.height;
        paintBand(layout_.pageFooter, &total_);
    }
}

// Closes the page being filled, if there is one, and opens the next. The watch is asked first,
// about the page to come; when it says no, the current page still gets its footer but no new page
// is begun.
void Painter::startPage() {
    if (watch_ && !watch_->page(page_ + 1, total_.rows, source_)) {
        // The run ends with the page it has filled.
        stopped_ = true;
        endPage();
        return;
    }
    // The first page is opened by the painter's begin(), so newPage() is called only from the
    // second on.
    if (page_ > 0) {
        endPage();
        printer_.newPage();
    }
    ++page_;
    y_ = 0;
    if (layout_.pageHeader.present) {
        paintBand(layout_.pageHeader, &total_);
        y_ += layout_.pageHeader.height;
    }
}

// The way a band gets onto the paper with its page break, apart from page headers, page footers
// and repeated group headers, which are painted directly. Once the run is stopped it does nothing,
// so callers need not test before each call.
void Painter::place(const Band& band, const Counters* counters) {
    if (!band.present || stopped_)
        return;
    // Only the detail band is lower on the later lines of a row; growing texts are added to
    // whichever height applies.
    const double height =
        (band.repeatHeight > 0 && &band == &layout_.detail && !source_.firstOfRow() ? band.repeatHeight : band.height) +
        growth(band, counters);
    const double bottom = pageHeight_ - (layout_.pageFooter.present ? layout_.pageFooter.height : 0);
    // On a page 277 high with a footer of 10 the limit is 267, so a band of 6 at y 262 would end
    // at 268 and moves on. The small tolerance keeps rounding from pushing out a band that fits
    // exactly. The second condition keeps a band too tall for any page from leaving an empty page
    // behind: with nothing yet below the page header it is painted where it is.
    if (y_ + height > bottom + 1e-6 && y_ > (layout_.pageHeader.present ? layout_.pageHeader.height : 0)) {
        startPage();
        if (stopped_)
            return;
        // A group broken across pages gets its header again. The header itself is excepted, or it
        // would print twice, and so is the footer, which may stand alone at the top of a page.
        if (inGroup_ && layout_.groupHeader.repeat && &band != &layout_.groupHeader &&
            &band != &layout_.groupFooter) {
            paintBand(layout_.groupHeader, &groupCount_);
            y_ += layout_.groupHeader.height;
        }
    }
    paintBand(band, counters);
    y_ += height;
}

int Painter::run() {
    // Size, orientation and margins come from the layout and replace what the printer was set to;
    // this has to happen before painting begins, because the page area is measured from it.
    printer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), layout_.orientation, layout_.margins,
                                       QPageLayout::Millimeter));
    printer_.setDocName(layout_.name);
    printer_.setCreator(QStringLiteral("Dorvan"));
    if (!painter_.begin(&printer_))
        return -1;
    // The resolution is in dots per inch: 1200 gives about 47.24 pixels per millimetre.
    dpmm_ = printer_.resolution() / 25.4;
    const QRectF area = printer_.pageRect(QPrinter::DevicePixel);
    pageWidth_ = area.width() / dpmm_;
    pageHeight_ = area.height() / dpmm_;
    today_ = QString::fromStdString(db::Date::today().text());

    // The same source can be run repeatedly, as the preview does, so each run starts it over.
    source_.rewind();
    // The first line is fetched before the first page opens, so that the page and report headers
    // can already show its values.
    bool more = source_.next();
    startPage();
    place(layout_.reportHeader, &total_);
    const bool grouped = !layout_.groupKey.empty();
    // With the keys A, A, B the order is header A, two details, footer A, header B, one detail;
    // the last footer follows after the loop. The source must deliver the lines of a group
    // together, since a key that comes back later opens a new group.
    while (more && !stopped_) {
        if (grouped) {
            const QString key = evaluate(layout_.groupKey, nullptr);
            if (!inGroup_ || key != group_) {
                // The old footer goes out before group_ and the counters change, so its group text
                // and counts still belong to the finished group. Values read by name already come
                // from the new group's first line.
                if (inGroup_)
                    place(layout_.groupFooter, &groupCount_);
                inGroup_ = false;
                group_ = key;
                groupCount_ = {};
                place(layout_.groupHeader, &groupCount_);
                inGroup_ = true;
            }
        }
        // Counting comes before placing, so a detail band that prints the row count numbers its
        // rows from 1.
        ++groupCount_.lines;
        ++total_.lines;
        if (source_.firstOfRow()) {
            ++groupCount_.rows;
            ++total_.rows;
        }
        place(layout_.detail, &groupCount_);
        more = source_.next();
    }
    // stopped_ is set only on an answer from watch_, so the pointer is not null here. The abort
    // has to come before the painter's end(), which would complete the job.
    if (stopped_) {
        // A printer that cannot drop the job gets the pages filled so far.
        if (!watch_->preview())
            watch_->stopped(printer_.abort(), page_);
        painter_.end();
        source_.finish();
        return kStopped;
    }
    if (inGroup_)
        place(layout_.groupFooter, &groupCount_);
    // Cleared so that a page break before the report footer does not repeat the last group's
    // header.
    inGroup_ = false;
    place(layout_.reportFooter, &total_);
    // startPage() closes only the pages that have a successor, so the last one gets its footer
    // here.
    endPage();
    painter_.end();
    source_.finish();
    return page_;
}

// A layout that can run over source, or the message why not, shown to the user.
std::shared_ptr<const Layout> ready(const QString& name, const Source& source) {
    // An unknown field is treated like a faulty file: the layout is dropped and the message lists
    // all such names at once, before anything is printed. A null result means that the user has
    // already been told, so callers just return.
    Loaded l = load(name);
    if (l.layout) {
        const QStringList unknown = unknownNames(*l.layout, source);
        if (!unknown.isEmpty()) {
            l.error = {QStringLiteral("A jelentésminta hibás:"), name + QStringLiteral(".json"),
                       QStringLiteral("Ismeretlen mező: ") + unknown.join(QStringLiteral(", "))};
            l.layout.reset();
        }
    }
    if (!l.layout) {
        // Faults in the content come with three lines, a missing or unreadable file with two.
        if (l.error.size() >= 3)
            ui::uzen13(l.error[0], l.error[1], l.error[2]);
        else
            ui::uzen12(l.error.value(0), l.error.value(1));
    }
    return l.layout;
}

// Keys pressed while the preview was closing are not meant for the screen behind it.
class KeyEater : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease ||
               e->type() == QEvent::ShortcutOverride;
    }
};

// Lets the application handle its pending events while the filter swallows the key events among
// them. The filter sits on the application object, so it sees keys meant for any window, and it
// must be removed before eater goes out of scope.
void discardWaitingKeys() {
    KeyEater eater;
    qApp->installEventFilter(&eater);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&eater);
}

int watchedRender(const Layout& layout, Source& source, QPrinter& printer, Watch* watch) {
    Painter p(layout, source, printer, watch);
    return p.run();
}

// Tells the clerk what a stopped print left behind: a file it wrote is removed, so that no
// half list stands under the chosen name.
void reportStopped(const QPrinter& printer, const Watch& watch) {
    const QString file = printer.outputFileName();
    if (printer.outputFormat() == QPrinter::PdfFormat && !file.isEmpty()) {
        // A file that was never created makes remove() fail, so its absence is accepted as well.
        if (QFile::remove(file) || !QFile::exists(file))
            ui::uzen12(QStringLiteral("A nyomtatás megszakítva, a fájl nem készült el:"), file);
        else
            ui::uzen12(QStringLiteral("A nyomtatás megszakítva, a fájl csonka maradt:"), file);
    } else if (watch.aborted()) {
        ui::uzen1(QStringLiteral("A nyomtatás megszakítva, a nyomtatóra nem ment semmi!"));
    } else {
        ui::uzen12(QStringLiteral("A nyomtatás megszakítva!"),
                   QStringLiteral("A nyomtatóra csak az első %1 oldal ment el.").arg(watch.pages()));
    }
}

}  // namespace

// Runs without a watch: no progress window appears and the run cannot be stopped, so a negative
// result can only be the -1 of a painter that did not begin.
int render(const Layout& layout, Source& source, QPrinter& printer) {
    return watchedRender(layout, source, printer, nullptr);
}

bool toPdf(const QString& name, Source& source, const QString& file) {
    const auto layout = ready(name, source);
    // ready() has shown its own message by now; the one further down is for a file that cannot be
    // painted to.
    if (!layout)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    if (render(*layout, source, printer) < 0) {
        ui::uzen12(QStringLiteral("A fájl nem írható:"), file);
        return false;
    }
    return true;
}

bool print(const QString& name, Source& source, QWidget* parent) {
    const auto layout = ready(name, source);
    if (!layout)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so that it starts with the layout's orientation; run() applies
    // the full page layout again afterwards.
    printer.setPageOrientation(layout->orientation);
    QPrintDialog dialog(&printer, parent);
    dialog.setProperty("layout", name);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Watch watch(QStringLiteral("Nyomtatás"), parent);
    const int pages = watchedRender(*layout, source, printer, &watch);
    // kStopped is negative too, so it has to be tested before the general failure, or a stopped
    // print would be reported as a failed one.
    if (pages == kStopped) {
        reportStopped(printer, watch);
        return false;
    }
    if (pages < 0) {
        ui::uzen1(QStringLiteral("A nyomtatás nem sikerült!"));
        return false;
    }
    return true;
}

// Returns true when the window was closed in the ordinary way, whether or not anything was printed
// from it, and false when the layout was refused or the run was stopped.
bool preview(const QString& name, Source& source, QWidget* parent) {
    const auto layout = ready(name, source);
    if (!layout)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(layout->orientation);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setProperty("layout", name);
    bool stopped = false;
    // The dialog can ask for its pages more than once, and each request is a complete run over the
    // source with its own Watch, whose window closes when the run ends. The captured references
    // hold because the dialog lives no longer than this function.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) {
        Watch watch(QStringLiteral("Nyomtatási kép"), &dialog, true);
        // The flag keeps the closing from being queued a second time if another request is stopped
        // too.
        if (watchedRender(*layout, source, *p, &watch) == kStopped && !stopped) {
            // A stopped preview has nothing to show: it closes as soon as it has opened.
            stopped = true;
            // Queued, so that the dialog is closed from the event loop, after this handler has
            // returned.
            QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    });
    // Without a window manager nobody maximises a window: it also takes the screen's size.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.setGeometry(screen->availableGeometry());
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
    // Has to follow exec(), when the dialog is closed, and come before the message below, which a
    // waiting key could otherwise answer.
    discardWaitingKeys();
    if (stopped)
        ui::uzen1(QStringLiteral("A nyomtatási kép megszakítva!"));
    return !stopped;
}

}  // namespace reports
