#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QsciScintillaBase;
class ILoader;  // Scintilla's, see ScintillaDocuments.cpp

// Scintilla documents held by pointer, without QScintilla's document wrapper: a document built on
// a worker thread (Scintilla's loader) can then take the place of another one. Every pointer named
// "document" here carries one reference of its holder, given back with releaseDocument.
namespace quillmar::ui {

// A new empty document.
void* createDocument(const QsciScintillaBase& editor);
void addDocumentReference(const QsciScintillaBase& editor, void* document);
void releaseDocument(const QsciScintillaBase& editor, void* document);
// Shows a document in the editor (which takes a reference of its own); the end-of-line mode,
// which Scintilla resets on the switch, stays.
void showDocument(QsciScintillaBase& editor, void* document);
void* shownDocument(const QsciScintillaBase& editor);

// A document filled with a text on the thread pool. The editor it starts from only creates the
// loader; the text's bytes, the line index and the room for styles are made on the worker, so
// that tens of megabytes of fresh memory are touched away from the window. When the document is
// ready, ready() runs on the thread of context (not at all once context is gone); a document not
// taken by then is released when the last holder lets go of the load.
class BackgroundDocument : public std::enable_shared_from_this<BackgroundDocument> {
public:
    static std::shared_ptr<BackgroundDocument> start(const QsciScintillaBase& editor,
                                                     std::shared_ptr<const std::string> text,
                                                     QObject* context, std::function<void()> ready);
    ~BackgroundDocument();
    BackgroundDocument(const BackgroundDocument&) = delete;
    BackgroundDocument& operator=(const BackgroundDocument&) = delete;

    // The filled document with its reference, once; null before it is ready, after a failure or
    // once taken.
    void* take();
    // The worker may stop early; ready() still comes, with nothing to take.
    void cancel() { m_cancelled = true; }

private:
    BackgroundDocument() = default;
    void fill(const std::string& text);

    ILoader* m_loader = nullptr;  // holds the reference until the document is taken
    void* m_document = nullptr;  // set once filled
    std::atomic<bool> m_cancelled{false};
};

}  // namespace quillmar::ui
