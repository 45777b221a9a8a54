#pragma once

#include <QColor>

class QsciLexer;

namespace quillmar::ui {

enum class EditorLanguage;

// The colours of the code editor in one look: the surface, the gutter, the placeholder marks and
// the syntax of XML, JSON and JavaScript. Every text colour stays readable on the background
// (contrast of 4.5 or more).
struct EditorColors {
    QColor background;
    QColor text;
    QColor lineNumber;
    QColor caretLine;
    QColor selection;
    QColor foldMarker;
    QColor foldLine;  // under a folded line
    QColor matchedBrace;
    QColor placeholder;  // the mark of a placeholder whose name is found
    QColor missing;      // the mark of a placeholder whose name is not found

    QColor tag;          // element names and their angle brackets
    QColor attribute;    // attribute names; JSON member names
    QColor string;       // quoted values
    QColor comment;
    QColor entity;       // &amp; and escape sequences
    QColor number;
    QColor keyword;      // JavaScript keywords; true, false, null
    QColor declaration;  // <?xml …?>, <!DOCTYPE …>, CDATA
    QColor punctuation;  // operators, "=", "/>"
    QColor error;

    static const EditorColors& light();
    static const EditorColors& dark();
    static const EditorColors& forLook(bool dark) { return dark ? EditorColors::dark() : light(); }
};

// Gives every style of the lexer its colour for the language (background, font and colours).
void applySyntaxColors(QsciLexer& lexer, EditorLanguage language, const EditorColors& colors);

}  // namespace quillmar::ui
