// The window a long job shows while it runs: its title, "Kis türelmet kérek!" and a
// bar with its percentage. The work runs on the program's one thread and advances the bar.
#pragma once

#include "ui/forms.h"

class QLabel;
class QProgressBar;

namespace ui {

class Ures;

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

    // Work that may be given up shows the button "Megszakítás"; a press on it (or Alt+M) asks
    // the work to stop, which it learns from stopped() at its next step. Meanwhile the window
    // keeps the clerk's input to itself.
    void allowStop();
    bool stopped() const { return stopped_; }
    Ures* stopButton() const { return stop_; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void refresh();

    QLabel* title_;
    QLabel* wait_;
    QProgressBar* bar_;
    Ures* stop_ = nullptr;
    bool finishing_ = false;
    bool stopped_ = false;
};

}  // namespace ui
