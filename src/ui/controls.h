// The control classes the forms are assembled from.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

#include <functional>

class QHBoxLayout;

namespace ui {

// A push button whose caption is red while it has the focus and black otherwise. Enter on it
// presses it, once while held down. Esc on it closes its form through the form's ordinary closing,
// without running the button's action, unless the form replaced that for this button.
class Ures : public QPushButton {
    Q_OBJECT
public:
    explicit Ures(QWidget* parent = nullptr);
    explicit Ures(const QString& caption, QWidget* parent = nullptr);

    // Replaces what Esc does on this button; an empty function puts the closing back.
    void setEscAction(std::function<void()> action) { escAction_ = std::move(action); }

    static QColor focusColour() { return QColor(255, 0, 0); }
    static QColor normalColour() { return QColor(0, 0, 0); }

    // Room for the caption with a margin on either side, so that a long caption does not run
    // into the button's edges.
    QSize sizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void setCaptionColour(const QColor& c);
    std::function<void()> escAction_;
};

class Kilep : public Ures {
    Q_OBJECT
public:
    explicit Kilep(QWidget* parent = nullptr);
};

class Mentes : public Ures {
    Q_OBJECT
public:
    explicit Mentes(QWidget* parent = nullptr);
};

class Uj : public Ures {
    Q_OBJECT
public:
    explicit Uj(QWidget* parent = nullptr);
};

// Room above a label's text for the accents over capitals (the dots of "Ü" rise above the
// font's ascent), as a top margin that follows the label's font.
void keepRoomForAccents(QLabel* label);

// The labels of the control classes keep that room in whatever font the window scale gives them.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(const QString& text = QString(), QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* e) override;
};

class Szov : public Label {
    Q_OBJECT
public:
    explicit Szov(const QString& text = QString(), QWidget* parent = nullptr);
};

// The row of "Mentés" and "Kilép" that ends an edit form, centred. Enter in a field does not press
// them: neither is a default button.
struct SaveExitRow {
    Mentes* mentes;
    Kilep* kilep;
    QHBoxLayout* layout;
};
SaveExitRow saveExitRow(QWidget* form);

// A form's heading: a centred, bold label a few points larger than the text around it.
Szov* heading(const QString& text, QWidget* parent);

class Kisszov : public Label {
    Q_OBJECT
public:
    explicit Kisszov(const QString& text = QString(), QWidget* parent = nullptr);
};

// The environment's rule for the code and digit boxes: a box filled to its last character passes
// the focus on by itself, as Tab would, and its leaving checks run as usual. Connect it after the
// box's own handlers of typed text (upper-casing), so that the box is left with its final text.
void passOnWhenFull(QLineEdit* box);
// Leaves the widget as Tab does.
void passOn(QWidget* from);

// Display-only text boxes: they show a value and can be neither edited nor focused.
class Leir : public QLineEdit {
    Q_OBJECT
public:
    explicit Leir(QWidget* parent = nullptr);
};

class Ttext : public QLineEdit {
    Q_OBJECT
public:
    explicit Ttext(QWidget* parent = nullptr);
};

// A separator: a borderless box holding two lines, a dark one over a light one.
class Vonal : public QFrame {
    Q_OBJECT
public:
    explicit Vonal(QWidget* parent = nullptr);
    QSize sizeHint() const override;
protected:
    void paintEvent(QPaintEvent* e) override;
};

class Kekvonal : public Vonal {
    Q_OBJECT
public:
    explicit Kekvonal(QWidget* parent = nullptr);
};

// The hint box shown while a code field that opens a picker on F1 has the focus.
class F3 : public QFrame {
    Q_OBJECT
public:
    explicit F3(QWidget* parent = nullptr);
    void setText2(const QString& text);
    QString text1() const;
    QString text2() const;
private:
    QLabel* key_;
    QLabel* what_;
};

// A grid: a table view whose header height and row height are set explicitly, so that scaling
// and font changes work on known numbers.
class Grid : public QTableView {
    Q_OBJECT
public:
    explicit Grid(QWidget* parent = nullptr);
    void setHeaderHeight(int h);
    int headerHeight() const;
    void setRowHeights(int h);
    int rowHeights() const;
};

// List and combo boxes with several columns. Their column widths are kept as a list of numbers
// ("50,100"), which the window scale rewrites; an empty list leaves the widths to the widget.
class ListBox : public QTreeWidget {
    Q_OBJECT
    Q_PROPERTY(QString columnWidths READ columnWidths WRITE setColumnWidths)
public:
    explicit ListBox(QWidget* parent = nullptr);
    QString columnWidths() const { return widths_; }
    void setColumnWidths(const QString& widths);
private:
    QString widths_;
};

class ComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString columnWidths READ columnWidths WRITE setColumnWidths)
public:
    explicit ComboBox(QWidget* parent = nullptr);
    QString columnWidths() const { return widths_; }
    void setColumnWidths(const QString& widths);
    // Adds a row of several columns; the first column is what the box shows when closed.
    void addRow(const QStringList& columns);
private:
    void applyWidths();
    QString widths_;
};

// The numbers of a column widths list; a non-number counts as 0.
QList<int> columnWidthList(const QString& widths);

}  // namespace ui
