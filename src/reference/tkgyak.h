// The frequency form `tkgyak`: one filing frequency with its due dates in the open tax year,
// filled by rule, moved to working days and edited by hand in a scratch table.
#pragma once

#include <QString>

#include <memory>

#include "ui/forms.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace reference {

class DatumTabla;
class Munkatabla;

class Tkgyak : public ui::Kep {
    Q_OBJECT
public:
    // uj: a new frequency of the tax type aankod; otherwise the frequency agykod.
    Tkgyak(bool uj, const QString& agykod, const QString& aankod, QWidget* parent = nullptr);
    ~Tkgyak() override;

    // false when the form's tables could not be opened (the error report has told why).
    bool loaded() const { return loaded_; }

    bool ujrek() const { return ujrek_; }
    bool datir() const { return datir_; }
    int vgytip() const { return vgytip_; }
    QString filenev() const;

    QLineEdit* suffixField() const { return suffix_; }
    QLineEdit* tipusField() const { return tipus_; }
    QRadioButton* option(int gytip) const;
    QLineEdit* nevField() const { return nev_; }
    QLineEdit* napField() const { return nap_; }
    QLabel* napLabel() const { return napLabel_; }
    DatumTabla* grid() const { return grid_; }
    QPushButton* aktualisButton() const { return aktualis_; }
    QPushButton* osszesButton() const { return osszes_; }
    QPushButton* javitasButton() const { return javitas_; }
    QPushButton* kitoltesButton() const { return kitoltes_; }
    QPushButton* mentesButton() const { return mentes_; }
    QPushButton* kilepButton() const { return kilep_; }
    QString kodText() const;   // "Gyakoriság kódja:" as shown: the tax type, "/" and the suffix

    // The rows of the work table as shown.
    QStringList datumok() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void load(bool uj, const QString& agykod, const QString& aankod);
    void szinez();
    void tipusValt(int gytip);
    void kitolt();
    void javit();
    void ment();
    bool napRendben();
    void touch() { datir_ = true; }

    bool loaded_ = false;
    bool ujrek_ = false;
    int vgytip_ = 1;
    int egytip_ = 1;
    bool datir_ = false;
    QString ankod_;        // as stored, three characters
    QString brnev_;
    QString agykod_;
    std::unique_ptr<Munkatabla> tabla_;

    QLineEdit* ankodBox_ = nullptr;
    QLineEdit* annevBox_ = nullptr;
    QLineEdit* bkodBox_ = nullptr;
    QLineEdit* btipusBox_ = nullptr;
    QLineEdit* kodBox_ = nullptr;
    QLineEdit* suffix_ = nullptr;
    QLineEdit* tipus_ = nullptr;
    QButtonGroup* ogytip_ = nullptr;
    QLineEdit* nev_ = nullptr;
    QLabel* napLabel_ = nullptr;
    QLineEdit* nap_ = nullptr;
    DatumTabla* grid_ = nullptr;
    QPushButton* aktualis_ = nullptr;
    QPushButton* osszes_ = nullptr;
    QPushButton* javitas_ = nullptr;
    QPushButton* kitoltes_ = nullptr;
    QPushButton* mentes_ = nullptr;
    QPushButton* kilep_ = nullptr;
};

// Opens the form modally; the caller refreshes its lists afterwards.
void tkgyak(bool uj, const QString& agykod, const QString& aankod, QWidget* parent = nullptr);

}  // namespace reference
