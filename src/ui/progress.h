// The window a long job shows while it runs: its title, "Kis türelmet kérek!" and a
// bar with its percentage. The work runs on the program's one thread and advances the bar.
#pragma once

#include "ui/forms.h"

class QLabel;
class QProgressBar;

namespace ui {

class Progress : public Kep {
    Q_OBJECT
public:
    explicit Progress(const QString& title = QString(), QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    QString waitText() const;

    void setPercent(int percent);
    void advance(int points);
    int percent() const;
    QString percentText() const;

    // Closes the window once the work is done; until then neither Esc nor the window can close it.
    void finish();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void refresh();

    QLabel* title_;
    QLabel* wait_;
    QProgressBar* bar_;
    bool finishing_ = false;
};

}  // namespace ui
