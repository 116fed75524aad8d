// The program's pictures, painted at run time so that no image file has to travel with it.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace ui {

enum class Picture {
    naptar,  // the program's calendar icon
    close,   // exit button
    save,    // save button
    uj,      // new button
    misc02,  // beside a message
    kerd,    // beside a question
    hiba,    // beside an error report
};

QPixmap picture(Picture which, int size);
QIcon icon(Picture which);

}  // namespace ui
