// The filter panel "SZŰRÉS" that the register browse, the lists screen and the prepared-returns
// browse carry: four ranges, and nine status pairs where the screen filters statuses too.
#pragma once

#include <QFrame>
#include <QPointer>

#include <array>

#include "register/szures.h"

class QCheckBox;
class QLineEdit;

namespace db {
class Session;
}
namespace ui {
class F3;
}

namespace reg {

class SzuresPanel : public QFrame {
    Q_OBJECT
public:
    // tables: the screen's set, in which the code bounds look their codes up (ugyfel on ukod,
    // bevall on bkod); the tables stay where the last look-up left them.
    SzuresPanel(db::Session& tables, bool statuses, QWidget* parent = nullptr);

    // The panel's values as they stand; a date that cannot be read counts as empty.
    Szures values() const;
    void setValues(const Szures& s);
    void setDefaults(int pev) { setValues(Szures::defaults(pev)); }

    // Where the focus goes after a choice in the upper client bound's picker.
    void setAfterClient(QWidget* w);

    // While a bound's picker is open.
    bool valaszt() const;

    // The fields by property name: sszam1, sszam2, datum1, datum2, bkod1, bkod2, btipus1, btipus2,
    // ukod1, ukod2, unev1, unev2; the status boxes by theirs (kesz1, kesz2, ..., hibas1, ...).
    QLineEdit* field(const QString& name) const;
    QCheckBox* box(const QString& name) const;
    ui::F3* hint() const { return f3_; }

    // F1 in a code bound: the picker of its list. Also what a test drives.
    void pick(QLineEdit* bound);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Bound { bkod1, bkod2, ukod1, ukod2 };
    void lookUp(Bound b);
    void chosen(Bound b);
    void statusClicked(int pair, bool yesBox, bool ticked);

    db::Session& tables_;
    bool statuses_;
    QLineEdit* sszam_[2];
    QLineEdit* datum_[2];
    QLineEdit* code_[4];
    QLineEdit* name_[4];
    std::array<QCheckBox*, kStatusPairs> yes_{};
    std::array<QCheckBox*, kStatusPairs> no_{};
    ui::F3* f3_;
    QPointer<QWidget> afterClient_;
};

}  // namespace reg
