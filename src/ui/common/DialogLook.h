#pragma once

#include "model/DialogService.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

// The look shared by dialogs and notices. Colours are derived from a widget's palette, so that they
// follow a light or a dark look without colours of their own (apart from the red accent of errors
// and dangerous actions).
namespace quillmar::ui {

// a moved towards b by the share t (0 … 1).
QColor blend(const QColor& a, const QColor& b, double t);
// Whether the palette's window is darker than its text.
bool isDarkPalette(const QPalette& palette);
// Secondary text: hints, details.
QColor mutedTextColor(const QPalette& palette);
// The red accent of errors and dangerous actions, lighter on a dark palette.
QColor errorAccentColor(const QPalette& palette);
// The fill of a dangerous action's button, under white text.
QColor dangerButtonColor(const QPalette& palette);
// The height of text fields, choice lists and dialog buttons alike, for a widget's font.
int controlHeight(const QWidget& widget);
// The size a dialog with word-wrapped texts opens in: its width kept between its minimum and
// maximum width, and the height its layout needs at that width (Qt would measure the height at
// the narrower preferred width and leave gaps once the minimum width applies).
QSize wrappedDialogSize(const QWidget& dialog, QSize hint);
// A plain-text label that wraps its lines.
QLabel* wrappedLabel(QWidget* parent, const QString& objectName, const QString& text = {});
// The font scaled by factor, with a weight.
QFont scaledFont(QFont font, double factor, QFont::Weight weight = QFont::Normal);
// Secondary text in the palette's muted colour.
void setMutedText(QLabel& label, const QPalette& palette);
// A colour as style-sheet text.
QString cssColor(const QColor& color);

// The style sheet of a dialog button in one of the three styles.
QString buttonStyleSheet(model::ButtonStyle style, const QPalette& palette);
// The style sheet of one notice card.
QString noticeStyleSheet(model::NoticeKind kind, const QPalette& palette);

}  // namespace quillmar::ui
