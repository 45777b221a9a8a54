#include "ui/editor/ScintillaDocuments.h"

#include "host/TextDecoding.h"
#include "ui/editor/CodeEditor.h"
#include "ui/editor/Scintilla.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Scintilla's loader interface, declared as Scintilla declares it (QScintilla does not ship the
// header; the name matters, as the sanitizer's type check compares it): a document under
// construction that no editor shows yet, so any thread may fill it.
class ILoader {
public:
    virtual int Release() = 0;
    virtual int AddData(const char* data, std::ptrdiff_t length) = 0;
    virtual void* ConvertToDocument() = 0;

protected:
    ~ILoader() = default;
};

namespace quillmar::ui {

using Sci = QsciScintillaBase;

namespace {

template <typename T>
T* pointerFrom(long value) {
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(value));
}

// Bytes handed to the loader at a time, so that a cancelled load stops soon.
constexpr std::size_t kChunkBytes = 4u << 20;
constexpr int kLoadedStatus = 0;  // SC_STATUS_OK

}  // namespace

void* createDocument(const QsciScintillaBase& editor) {
    return pointerFrom<void>(editor.SendScintilla(Sci::SCI_CREATEDOCUMENT, 0UL, 0L));
}

void addDocumentReference(const QsciScintillaBase& editor, void* document) {
    editor.SendScintilla(Sci::SCI_ADDREFDOCUMENT, 0UL, document);
}

void releaseDocument(const QsciScintillaBase& editor, void* document) {
    if (document != nullptr) editor.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, document);
}

void showDocument(QsciScintillaBase& editor, void* document) {
    const long eolMode = editor.SendScintilla(Sci::SCI_GETEOLMODE);
    editor.SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, document);
    editor.SendScintilla(Sci::SCI_SETEOLMODE, static_cast<unsigned long>(eolMode));
}

void* shownDocument(const QsciScintillaBase& editor) {
    return editor.SendScintillaPtrResult(Sci::SCI_GETDOCPOINTER);
}

std::shared_ptr<BackgroundDocument> BackgroundDocument::start(const QsciScintillaBase& editor,
                                                              std::shared_ptr<const std::string> text,
                                                              QObject* context, std::function<void()> ready) {
    std::shared_ptr<BackgroundDocument> load(new BackgroundDocument);
    // No room asked for here: making it would touch the memory on this thread.
    load->m_loader = pointerFrom<ILoader>(editor.SendScintilla(Sci::SCI_CREATELOADER, 0UL, 0L));
    QThreadPool::globalInstance()->start([load, text = std::move(text), context = QPointer<QObject>(context),
                                          ready = std::move(ready)]() mutable {
        load->fill(*text);
        text.reset();
        if (!context) return;
        // The load travels with the call: dropped with it when context goes first.
        QMetaObject::invokeMethod(
            context.data(), [load, ready = std::move(ready)] { ready(); }, Qt::QueuedConnection);
    });
    return load;
}

void BackgroundDocument::fill(const std::string& text) {
    if (m_loader == nullptr) return;
    // Bytes that are no UTF-8 show as U+FFFD, as the editor shows any text.
    std::string converted;
    std::string_view bytes = text;
    if (!host::isValidUtf8(bytes)) {
        converted = CodeEditor::shownBytes(text);
        bytes = converted;
    }
    for (std::size_t from = 0; from < bytes.size(); from += kChunkBytes) {
        const std::size_t length = std::min(kChunkBytes, bytes.size() - from);
        if (m_cancelled ||
            m_loader->AddData(bytes.data() + from, static_cast<std::ptrdiff_t>(length)) != kLoadedStatus) {
            m_loader->Release();
            m_loader = nullptr;
            return;
        }
    }
    // The same object under its document face; its reference is still the loader's.
    m_document = m_loader->ConvertToDocument();
}

void* BackgroundDocument::take() {
    void* document = m_document;
    m_document = nullptr;
    if (document != nullptr) m_loader = nullptr;  // the reference goes with the document
    return document;
}

BackgroundDocument::~BackgroundDocument() {
    // No editor shows a document not taken, so releasing it needs none (and no particular thread).
    if (m_loader != nullptr) m_loader->Release();
}

}  // namespace quillmar::ui
