// The parsed form of a layout file; private to the report engine.
#pragma once

#include <QFont>
#include <QPageLayout>
#include <QString>

#include <string>
#include <vector>

namespace reports {

// One piece of an item's text: a literal, a value by name, or one of the engine's own values.
struct Part {
    enum Kind { literal, value, page, today, rows, lines, group };
    Kind kind = literal;
    QString text;          // literal
    std::string name;      // value
    QString mask;          // ":mask=99999999-9-99": each 9 takes the next character of the value
};

struct Item {
    bool line = false;                 // a horizontal rule instead of a text
    double x = 0, y = 0, w = 0, h = 0; // millimetres within the band; w 0: to the right margin
    std::vector<Part> parts;
    Qt::Alignment align = Qt::AlignLeft;
    bool bold = false, italic = false, wrap = false;
    bool grow = false;                 // a text wider than w continues on further lines, and the
                                       // band grows to hold them (detail band)
    double size = 0;                   // points; 0: the layout's size
    std::string when;                  // a logical value that must be set ('!' in front: not set)
    bool whenNot = false;
    bool first = false;                // only on the first line of a row
    QString ifEmpty;                   // shown when the text comes out blank
    double thickness = 0.2;
    QFont font;                        // resolved when the layout is read
};

struct Band {
    bool present = false;
    double height = 0;
    double repeatHeight = 0;           // detail: height of the lines after a row's first; 0: height
    bool repeat = false;               // group header: again at the top of each new page
    std::vector<Item> items;
};

class Layout {
public:
    QString name;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{12, 10, 12, 10};
    QFont font;
    Band reportHeader, pageHeader, groupHeader, detail, groupFooter, reportFooter, pageFooter;
    std::vector<Part> groupKey;        // empty: no grouping
};

}  // namespace reports
