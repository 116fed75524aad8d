/*
 * Runs the folder dialog to its end and returns the first selection with the system's own
 * separators; a blank start opens the home folder, and stray spaces around start are cut off.
 */
#include "platform/pickers.h"

#include <QDir>
#include <QFileDialog>

namespace platform {

QString chooseFolder(QWidget* parent, const QString& start, const QString& text) {
    QFileDialog picker(parent, text, start.trimmed().isEmpty() ? QDir::homePath() : start.trimmed());
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly, true);
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(picker.selectedFiles().constFirst());
}

}  // namespace platform
