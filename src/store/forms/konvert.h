// The conversion form `konvert`: brings a data set of an older data version up to the current
// layout while it tells the user so, then reindexes it.
#pragma once

#include "ui/forms.h"

class QLabel;

namespace db {
class Session;
}

namespace store::forms {

inline const QString kKonvertText =
    QStringLiteral("Programmódosítás miatt az állományok aktualizálása folyamatban!");
inline const QString kKonvertIndexTitle =
    QStringLiteral("Programmódosítás miatt az állományok rendezése!");

class Konvert : public ui::Sform {
    Q_OBJECT
public:
    explicit Konvert(db::Session& tables, QWidget* parent = nullptr);

    QString text() const;
    // Whether the text stands whole inside the window, margins included.
    bool textFits() const;
    // Shows the form, converts the data set of the current folder and closes the form; pvissza
    // tells whether the data set now carries this build's version.
    void run();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    db::Session& tables_;
    QLabel* text_;
    bool finishing_ = false;
};

// Opens the form and runs it. The caller has cleared pvissza, made the data folder current and
// closed the data set's tables.
void konvert(db::Session& tables);

}  // namespace store::forms
