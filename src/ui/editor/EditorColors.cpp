/*
 * Holds a light and a dark set of editor colours and puts either one on a QScintilla lexer.
 * applySyntaxColors first gives every style the plain text colour and background, then hands over
 * to one helper per language, which overwrites the styles listed in its table. The order matters:
 * the broad pass would wipe out the language colours if it ran last. The two sets are built on
 * first use and then shared by reference, and nothing here keeps the lexer.
 */
#include "ui/editor/EditorColors.h"

#include "ui/editor/CodeEditor.h"

#include "ui/editor/Scintilla.h"

namespace quillmar::ui {
namespace {

// Every field has to be assigned here and in makeDark, because a default-constructed QColor is
// invalid rather than black or white. A colour added to EditorColors therefore needs a line in
// both functions.
EditorColors makeLight() {
    EditorColors c;
    c.background = QColor(0xff, 0xff, 0xff);
    c.text = QColor(0x1f, 0x23, 0x29);
    c.lineNumber = QColor(0x8c, 0x95, 0x9f);
    // The fourth argument is alpha: 0x0b is 11 of 255, about 4 percent of the text colour. The
    // selection below uses 0x30, 48 of 255 or about 19 percent.
    c.caretLine = QColor(0x1f, 0x23, 0x29, 0x0b);
    c.selection = QColor(0x25, 0x63, 0xeb, 0x30);
    c.foldMarker = QColor(0x8c, 0x95, 0x9f);
    c.foldLine = QColor(0xc5, 0xc9, 0xcf);
    c.matchedBrace = QColor(0xd6, 0xe4, 0xff);
    c.placeholder = QColor(0x25, 0x63, 0xeb);
    c.missing = QColor(0xcf, 0x22, 0x2e);
    c.tag = QColor(0x11, 0x63, 0x29);
    c.attribute = QColor(0x05, 0x50, 0xae);
    c.string = QColor(0x7a, 0x4a, 0x06);
    c.comment = QColor(0x6a, 0x73, 0x7d);
    c.entity = QColor(0x82, 0x50, 0xdf);
    c.number = QColor(0x0a, 0x77, 0x76);
    c.keyword = QColor(0xb4, 0x22, 0x2b);
    c.declaration = QColor(0x82, 0x50, 0xdf);
    c.punctuation = QColor(0x57, 0x60, 0x6a);
    c.error = QColor(0xcf, 0x22, 0x2e);
    return c;
}

EditorColors makeDark() {
    EditorColors c;
    c.background = QColor(0x1e, 0x1f, 0x22);
    c.text = QColor(0xe3, 0xe5, 0xe8);
    c.lineNumber = QColor(0x6b, 0x72, 0x7c);
    c.caretLine = QColor(0xff, 0xff, 0xff, 0x0a);
    // The alpha is higher than in the light set: 0x48 is 72 of 255, about 28 percent.
    c.selection = QColor(0x4c, 0x8b, 0xf5, 0x48);
    c.foldMarker = QColor(0x7d, 0x84, 0x8e);
    c.foldLine = QColor(0x4a, 0x4d, 0x53);
    c.matchedBrace = QColor(0x34, 0x45, 0x63);
    c.placeholder = QColor(0x4c, 0x8b, 0xf5);
    c.missing = QColor(0xff, 0x7b, 0x72);
    c.tag = QColor(0x7e, 0xe7, 0x87);
    c.attribute = QColor(0x79, 0xc0, 0xff);
    c.string = QColor(0xe3, 0xb7, 0x7a);
    c.comment = QColor(0x8b, 0x94, 0x9e);
    c.entity = QColor(0xd2, 0xa8, 0xff);
    c.number = QColor(0x56, 0xc8, 0xd8);
    c.keyword = QColor(0xff, 0x7b, 0x72);
    c.declaration = QColor(0xd2, 0xa8, 0xff);
    c.punctuation = QColor(0xa3, 0xab, 0xb5);
    c.error = QColor(0xff, 0x7b, 0x72);
    return c;
}

// The style numbers are plain ints that mean something only to a lexer with QsciLexerHTML's
// numbering, such as QsciLexerXML. Nothing checks this, so the caller must pair the lexer with the
// right language.
void applyXml(QsciLexer& lexer, const EditorColors& c) {
    using L = QsciLexerHTML;
    // A style missing from this table keeps the plain text colour from applySyntaxColors. Unknown
    // tags and attributes share the colours of the known ones, so arbitrary XML names look the
    // same as HTML ones.
    const std::pair<int, QColor> styles[] = {
        {L::Tag, c.tag},
        {L::UnknownTag, c.tag},
        {L::Attribute, c.attribute},
        {L::UnknownAttribute, c.attribute},
        {L::HTMLNumber, c.number},
        {L::HTMLDoubleQuotedString, c.string},
        {L::HTMLSingleQuotedString, c.string},
        {L::HTMLValue, c.string},
        {L::OtherInTag, c.punctuation},
        {L::HTMLComment, c.comment},
        {L::Entity, c.entity},
        {L::XMLTagEnd, c.tag},
        {L::XMLStart, c.declaration},
        {L::XMLEnd, c.declaration},
        {L::CDATA, c.declaration},
        {L::SGMLDefault, c.declaration},
        {L::SGMLCommand, c.declaration},
        {L::SGMLParameter, c.string},
        {L::SGMLDoubleQuotedString, c.string},
        {L::SGMLSingleQuotedString, c.string},
        {L::SGMLError, c.error},
        {L::SGMLSpecial, c.declaration},
        {L::SGMLEntity, c.entity},
        {L::SGMLComment, c.comment},
    };
    for (const auto& [style, color] : styles) lexer.setColor(color, style);
}

void applyJson(QsciLexer& lexer, const EditorColors& c) {
    using L = QsciLexerJSON;
    // Property and String differ on purpose of reading: in {"a": "b"} the name "a" takes the
    // attribute colour and the value "b" the string colour.
    const std::pair<int, QColor> styles[] = {
        {L::Number, c.number},         {L::String, c.string},         {L::UnclosedString, c.error},
        {L::Property, c.attribute},    {L::EscapeSequence, c.entity}, {L::CommentLine, c.comment},
        {L::CommentBlock, c.comment},  {L::Operator, c.punctuation},  {L::IRI, c.string},
        {L::IRICompact, c.string},     {L::Keyword, c.keyword},       {L::KeywordLD, c.keyword},
        {L::Error, c.error},
    };
    for (const auto& [style, color] : styles) lexer.setColor(color, style);
}

void applyJavaScript(QsciLexer& lexer, const EditorColors& c) {
    using L = QsciLexerCPP;
    // Keywords inside doc comments, recognised or not, keep the comment colour, so a doc comment
    // reads as one block.
    const std::pair<int, QColor> styles[] = {
        {L::Comment, c.comment},
        {L::CommentLine, c.comment},
        {L::CommentDoc, c.comment},
        {L::CommentLineDoc, c.comment},
        {L::CommentDocKeyword, c.comment},
        {L::CommentDocKeywordError, c.comment},
        {L::Number, c.number},
        {L::Keyword, c.keyword},
        {L::KeywordSet2, c.keyword},
        {L::DoubleQuotedString, c.string},
        {L::SingleQuotedString, c.string},
        {L::RawString, c.string},
        {L::VerbatimString, c.string},
        {L::UnclosedString, c.error},
        {L::Regex, c.entity},
        {L::EscapeSequence, c.entity},
        {L::Operator, c.punctuation},
        {L::GlobalClass, c.declaration},
        {L::PreProcessor, c.declaration},
    };
    // Number is style 4, so its colour goes to 4 and to 68. Without the second call, inactive code
    // would stay in the plain text colour.
    for (const auto& [style, color] : styles) {
        lexer.setColor(color, style);
        lexer.setColor(color, style + 64);  // the same style in inactive code
    }
}

}  // namespace

const EditorColors& EditorColors::light() {
    // Built on the first call, and only once even when threads race for it. The returned reference
    // stays valid until static objects are destroyed at exit.
    static const EditorColors colors = makeLight();
    return colors;
}

const EditorColors& EditorColors::dark() {
    static const EditorColors colors = makeDark();
    return colors;
}

void applySyntaxColors(QsciLexer& lexer, EditorLanguage language, const EditorColors& colors) {
    lexer.setDefaultPaper(colors.background);
    // Style -1 stands for all styles of the lexer, so this also reaches the ones that no table
    // names.
    lexer.setPaper(colors.background, -1);
    lexer.setDefaultColor(colors.text);
    lexer.setColor(colors.text, -1);
    switch (language) {
        case EditorLanguage::Xml: applyXml(lexer, colors); break;
        case EditorLanguage::Json: applyJson(lexer, colors); break;
        case EditorLanguage::JavaScript: applyJavaScript(lexer, colors); break;
        // Plain text has no styles of its own to colour and keeps the text colour set above.
        case EditorLanguage::PlainText: break;
    }
}

}  // namespace quillmar::ui
