// The return type edit form `tkbevall` and the clerk edit form `tkugyint`, opened by their lists
// on the list's own open tables and current row.
#pragma once

#include "reference/tkform.h"

class QPlainTextEdit;

namespace reference {

class Tkbevall : public TkForm {
    Q_OBJECT
public:
    // uj: a new row; code: the row to modify (not used for a new row).
    Tkbevall(db::Session& tables, bool uj, const QString& code, QWidget* parent = nullptr);

    QLineEdit* kodField() const { return vbkod_; }
    QLineEdit* tipusField() const { return vbtipus_; }
    QLineEdit* rnevField() const { return vbrnev_; }
    QPlainTextEdit* nevField() const { return vbnev_; }

protected:
    void mentes() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* vbkod_;
    QLineEdit* vbtipus_;
    QLineEdit* vbrnev_;
    QPlainTextEdit* vbnev_;
};

class Tkugyint : public TkForm {
    Q_OBJECT
public:
    Tkugyint(db::Session& tables, bool uj, const QString& code, QWidget* parent = nullptr);

    QLineEdit* kodField() const { return vkod_; }
    QLineEdit* nevField() const { return vnev_; }
    QLineEdit* aszField() const { return vasz_; }
    QLineEdit* tajField() const { return vtaj_; }

    // A clerk code that, compared as text, lies between "000" and "999" is padded with zeros.
    static QString padded(const QString& code);

protected:
    void mentes() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* vkod_;
    QLineEdit* vnev_;
    QLineEdit* vasz_;
    QLineEdit* vtaj_;
};

}  // namespace reference
