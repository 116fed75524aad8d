// What the three take-over and import forms share on screen.
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace reference {

// The form's modal frame without a close box, and its column opened by the heading and a line.
QVBoxLayout* formColumn(QDialog* form, const QString& heading);
// "Átvesz" and the way out beside it, both of the exit button class, centred in a row.
QHBoxLayout* buttonRow(QDialog* form, QPushButton*& atvesz, QPushButton*& out, const QString& outCaption);

}  // namespace reference
