// The window scale: one function over the widget tree.
#pragma once

class QWidget;

namespace ui {

// A measure scaled by f, rounded to the nearest whole number, halves upwards.
int scaled(double measure, double f);

// Scales o and everything inside it by f in place: position and size, font size (except for
// controls inside a grid's cells), a grid's column widths, header height and row height, and the
// column widths list ("columnWidths" property) of list and combo boxes. o is normally a form.
// Texts that were whole stay whole: fonts come in whole points, so a text may grow by a little
// more than f, and labels, parts and grid columns that held it take what it then needs.
void meretez(QWidget* o, double f);

}  // namespace ui
