// The record form `tkbforg`: one filed return, new or stored, with its statuses, documents,
// correction links and tax types. The save itself is reg::mentes.
#pragma once

#include <QPoint>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "register/bevallas.h"
#include "register/mentes.h"
#include "ui/forms.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace ui {
class F3;
class Leir;
}

namespace reg {

class AdonemModel;

// How the form is opened.
struct Nyitas {
    bool uj = false;      // a new return
    int kkdd = 0;         // stored return to load; for a new one the serial handed back unsaved
    bool lista = false;   // a linked window
    QPoint hely{};        // where a linked window stands (bal, fenn)
    int elozo = 0;        // new correcting return: the return it corrects
};

// Opens the form modally and returns the serial it hands back (besszam): kkdd until a save
// succeeds, the saved serial afterwards. A stored return that is no longer in the register is
// reported and the form does not open.
int tkbforg(const Nyitas& nyitas, QWidget* parent = nullptr);

// Print and preview of one stored return, from the report room; while none is set the two
// buttons stay hidden.
using PrintHook = std::function<void(class Tkbforg& form, bool preview)>;
void setPrintHook(PrintHook hook);

class Tkbforg : public ui::Kep {
    Q_OBJECT
public:
    Tkbforg(const Nyitas& nyitas, QWidget* parent = nullptr);
    ~Tkbforg() override;

    // False when the form could not load what it was opened on (it has said why).
    bool loaded() const { return loaded_; }
    int besszam() const { return besszam_; }
    bool ujrek() const { return ujrek_; }
    bool vvalt() const { return vvalt_; }
    bool readOnly() const { return readOnly_; }
    const Bevallas& bevallas() { return collect(); }   // what the form holds now
    AdonemLista& lista() const { return *list_; }

    // The controls, for the opener and the tests.
    struct StatusRow {
        QPushButton* toggle;
        QLineEdit* datum;
        QLineEdit* ukod;
        ui::Leir* unev;
    };
    const StatusRow& statusRow(int i) const { return status_[i]; }
    QLineEdit* sszamField() const { return sszam_; }
    QLineEdit* datumField() const { return datum_; }
    QLineEdit* ukodField() const { return ukod_; }
    QLineEdit* unevField() const;
    QLineEdit* bkodField() const { return bkod_; }
    QLineEdit* btipusField() const;
    QLineEdit* megnField() const { return megn_; }
    QLineEdit* igazField() const { return igaz_; }
    QPlainTextEdit* megjField() const { return megj_; }
    QLineEdit* bevmentField() const { return bevment_; }
    QLineEdit* nymentField() const { return nyment_; }
    QLineEdit* m2mField() const { return m2m_; }
    QLineEdit* kovsszamField() const { return kovsszam_; }
    QLineEdit* elsszamField() const { return elsszam_; }
    QPushButton* bevmentKeres() const { return bevmentKeres_; }
    QPushButton* bevmentMegnez() const { return bevmentMegnez_; }
    QPushButton* nymentKeres() const { return nymentKeres_; }
    QPushButton* nymentMegnez() const { return nymentMegnez_; }
    QPushButton* kovKeres() const { return kovKeres_; }
    QPushButton* valasz() const { return valasz_; }
    QPushButton* elsMegnez() const { return elsMegnez_; }
    QPushButton* ujAdonem() const { return ujAdonem_; }
    QPushButton* adonemTorles() const { return adonemTorles_; }
    QTableView* adonemek() const { return adonemek_; }
    QPushButton* mentesButton() const { return mentes_; }
    QPushButton* nyomtatas() const { return nyomtatas_; }
    QPushButton* nyomkep() const { return nyomkep_; }
    QPushButton* kilep() const { return kilep_; }
    QWidget* extraRow(int status) const;   // kesz, elk, nyugta, javit; nullptr for the others
    QWidget* elsRow() const { return elsRow_; }
    ui::F3* f3() const { return f3_; }

    void setVisible(bool visible) override;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    Bevallas& collect();
    void build();
    void nyit(const Nyitas& n);
    void feltolt();
    void nyugtaall();
    void tilt();
    void keptilt();
    void adonemtolt();
    void refreshList();
    void showPrint(bool on);
    void setStatus(int i, bool on);

    // tell: say what is wrong with the code; the lookup runs either way.
    void leaveUkod(bool tell);
    void leaveBkod(bool tell);
    void leaveClerk(int i, bool tell);
    void pickUkod();
    void pickBkod();
    void pickClerk(int i);
    void keres(bool bevment);
    void megnez(const QString& path);
    void kovKeresClick();
    void valaszClick();
    void elsMegnezClick();
    void ujAdonemClick();
    void adonemTorlesClick();
    void mentesClick();
    void kilepClick();
    void openLinked(const Nyitas& n);
    std::optional<QString> pick(const QString& list, const QString& code);

    Bevallas b_;
    std::unique_ptr<AdonemLista> list_;
    AdonemModel* model_ = nullptr;
    bool loaded_ = false;
    bool lista_ = false;
    QPoint hely_;
    int besszam_ = 0;
    bool ujrek_ = false;
    bool vvalt_ = false;
    bool valaszt_ = false;
    bool readOnly_ = false;
    bool saved_ = false;
    QString vpunev_;
    QString lastUkod_, lastBkod_;
    std::array<QString, kStatusCount> lastClerk_;

    QLineEdit* sszam_;
    QLineEdit* datum_;
    QLineEdit* ukod_;
    ui::Leir* unev_;
    QLineEdit* bkod_;
    ui::Leir* btipus_;
    QLineEdit* megn_;
    QLineEdit* igaz_;
    QPlainTextEdit* megj_;
    std::array<StatusRow, kStatusCount> status_;
    QLineEdit* bevment_;
    QLineEdit* nyment_;
    QLineEdit* m2m_;
    QLineEdit* kovsszam_;
    QLineEdit* elsszam_;
    QPushButton* bevmentKeres_;
    QPushButton* bevmentMegnez_;
    QPushButton* nymentKeres_;
    QPushButton* nymentMegnez_;
    QPushButton* kovKeres_;
    QPushButton* valasz_;
    QPushButton* elsMegnez_;
    QPushButton* ujAdonem_;
    QPushButton* adonemTorles_;
    QTableView* adonemek_;
    QPushButton* mentes_;
    QPushButton* nyomtatas_;
    QPushButton* nyomkep_;
    QPushButton* kilep_;
    QWidget* bevmentRow_;
    QWidget* nymentRow_;
    QWidget* m2mRow_;
    QWidget* kovRow_;
    QWidget* elsRow_;
    QWidget* mentesFrame_;
    ui::F3* f3_;
};

}  // namespace reg
