/*
 * Renders dialogs and notices to PNG files, one set for each pairing of palette and language. The
 * helpers build dialog requests from catalogue texts and fixed samples; the test turns each
 * request into a widget and hands it to a common routine that shows, grabs and writes it. Palette
 * and language are application-wide state, so both are set before any request or widget of a pass
 * is built. Two palettes, two languages and six pictures a pass give 24 files.
 */
#include "ui/shell/NoticeArea.h"
#include "ui/request/RequestDialog.h"
#include "ui/shell/SettingsDialog.h"

#include "model/DialogService.h"
#include "model/Messages.h"
#include "rest/soapui/SoapUiImport.h"
#include "rest/soapui/SoapUiWorkspace.h"

#include <QFile>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Not a test: pictures of the dialogs and notices in a light and a dark palette, for looking at
// them. Runs only when QUILLMAR_SNAPSHOT_DIR names a folder:
//   QUILLMAR_SNAPSHOT_DIR=/tmp/quillmar-snapshots build/dev/tests/ui/quillmar_ui_tests
//   --gtest_filter='DialogSnapshots.*'
namespace quillmar::ui {
namespace {

using model::ButtonStyle;

// A dark palette as a system in dark mode would give one.
QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2b, 0x2d, 0x31);
    const QColor base(0x1f, 0x20, 0x23);
    const QColor text(0xe4, 0xe6, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x35, 0x37, 0x3c));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xe8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x85, 0x8d));
    p.setColor(QPalette::Light, QColor(0x45, 0x47, 0x4c));
    p.setColor(QPalette::Midlight, QColor(0x3a, 0x3c, 0x41));
    p.setColor(QPalette::Mid, QColor(0x25, 0x26, 0x29));
    p.setColor(QPalette::Dark, QColor(0x18, 0x19, 0x1b));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x74, 0x7a));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x74, 0x7a));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x74, 0x7a));
    return p;
}

// Hint callback of the form's name field. It reads the key "value", which must stay the key given
// to that field in propertyForm. An empty name gives no hint; "customerId" gives the sentence with
// the name in low-high quotation marks.
std::optional<std::string> nameHint(const model::FormValues& values) {
    if (values.at("value").empty()) return std::nullopt;
    return "\u201E" + values.at("value") + "\u201C exists in this scope already and will be overwritten.";
}

// Has one button of each style, Primary, Danger and Secondary, so a single picture shows how they
// look side by side.
model::DialogRequest unsavedQuestion() {
    model::DialogRequest request;
    request.title = model::text("ws.unsaved.title", {{"name", "Shop"}});
    request.message = model::text("ws.unsaved.message");
    request.buttons = {{"save", model::text("menu.save"), ButtonStyle::Primary},
                       {"dontSave", model::text("ws.dontSave"), ButtonStyle::Danger},
                       {"cancel", model::text("common.cancel"), ButtonStyle::Secondary}};
    return request;
}

// Puts three field states into one form: a prefilled text with a computed hint, a choice among
// options, and an empty field that shows its placeholder.
model::DialogRequest propertyForm() {
    model::DialogField name;
    name.key = "value";
    name.label = model::text("common.name");
    name.value = "customerId";
    name.hint = nameHint;
    model::DialogField scope;
    scope.key = "scope";
    scope.label = model::text("ws.extract.scope");
    scope.value = "project";
    scope.options = {{"project", model::text("ws.scope.project")}, {"suite", model::text("ws.scope.suite")}};
    model::DialogField empty;
    empty.key = "note";
    empty.label = model::text("common.value");
    empty.placeholder = model::text("ws.extract.placeholder");
    model::FormRequest form;
    form.title = model::text("ws.extract.title");
    form.message = model::text("ws.extract.message");
    form.fields = {name, scope, empty};
    form.confirm = model::text("ws.change");
    // The details are set on the finished request, not on the form, so they have to come after
    // this conversion.
    model::DialogRequest request = model::formDialog(form);
    request.details = {"GetCustomer / Request 1", "GetCustomer / Request 2"};
    return request;
}

// A message long enough to need wrapping, with paths as details. It also stands in for the import
// report when the import in soapUiReport fails.
model::DialogRequest longMessage() {
    model::DialogRequest request;
    request.title = model::text("ws.exists.title");
    request.message =
        "The file chosen holds a project that is open already under another path. Opening it a "
        "second time would give two projects with the same ids, so it stays closed; close the "
        "other one first or import the file as a copy.";
    request.details = {"/home/user/projects/shop/shop.quillmar.yaml",
                       "/home/user/Downloads/shop.quillmar.yaml"};
    request.buttons = {{"ok", "OK", ButtonStyle::Primary}};
    return request;
}

// The report of a real import: the shop project of the test data, with its skipped Groovy script
// and unknown assertion.
model::DialogRequest soapUiReport() {
    QFile file(QStringLiteral(QUILLMAR_TEST_DATA_DIR "/soapui/shop-soapui-project.xml"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The string_view points into the bytes of text without copying them, so text has to stay
    // alive and unchanged during the import.
    Result<rest::SoapUiImport> imported = rest::importSoapUiProject(std::string_view(text.constData(), text.size()));
    EXPECT_TRUE(static_cast<bool>(imported));
    // The EXPECT above records the failure but does not return, and an ASSERT cannot be used in a
    // function that returns a value. Giving another dialog here avoids dereferencing a failed
    // result and lets the remaining pictures be made.
    if (!imported) return longMessage();
    return rest::soapUiReportDialog(*imported, imported->project.name, false, "Ctrl+S");
}

// Waits until the window system has exposed the widget, then runs the events still pending, so
// that layout and painting have caught up before the grab. The widget stays shown afterwards; its
// owner's scope ends it.
void save(QWidget& widget, const QString& folder, const QString& name) {
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QCoreApplication::processEvents();
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

TEST(DialogSnapshots, grabDialogsAndNotices) {
    const QString folder = qEnvironmentVariable("QUILLMAR_SNAPSHOT_DIR");
    // The skip returns from the test body, so it stands before anything application-wide is
    // changed.
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMAR_SNAPSHOT_DIR is not set";
    QDir().mkpath(folder);
    const QPalette original = QApplication::palette();
    // The style is set before the loop because the light pass asks the current style for its
    // standard palette. Fusion draws its controls from the palette, which lets the dark colours
    // show.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    auto& catalogue = model::MessageCatalogue::instance();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        for (const model::Language language : {model::Language::En, model::Language::De}) {
            catalogue.setCurrentLanguage(language);
            // Both placeholders are filled in one call, for example "-dark-de", which makes the
            // file name "notices-dark-de.png".
            const QString suffix = QStringLiteral("-%1-%2").arg(
                dark ? QStringLiteral("dark") : QStringLiteral("light"),
                language == model::Language::De ? QStringLiteral("de") : QStringLiteral("en"));
            // Declared before the dialogs that take it as parent. Locals are destroyed in reverse
            // order, so each dialog leaves the window first, and the window never tries to delete
            // an object on the stack.
            QWidget window;
            window.resize(720, 420);
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(new QLabel(QStringLiteral("Main window contents"), &window), 0, Qt::AlignTop);
            NoticeArea notices(&window);
            notices.notify(model::text("ws.prop.created", {{"name", "customerId"}}));
            // A message with a line break and an arrow, to see how a notice deals with several
            // lines and with characters outside ASCII.
            notices.notify("Verbindung fehlgeschlagen: Connection refused\n  \u2192 127.0.0.1:8088",
                           model::NoticeKind::Error);
            save(window, folder, QStringLiteral("notices") + suffix);

            RequestDialog ask(unsavedQuestion(), &window);
            save(ask, folder, QStringLiteral("ask") + suffix);
            RequestDialog form(propertyForm(), &window);
            save(form, folder, QStringLiteral("form") + suffix);
            RequestDialog message(longMessage(), &window);
            save(message, folder, QStringLiteral("message") + suffix);
            RequestDialog report(soapUiReport(), &window);
            save(report, folder, QStringLiteral("soapui-report") + suffix);

            // The store is declared before the dialog that is given it, so it outlives the dialog.
            model::MemorySettingsStore settings;
            SettingsDialog settingsDialog(settings, model::Platform::Linux, {}, &window);
            save(settingsDialog, folder, QStringLiteral("settings") + suffix);
        }
    }
    QApplication::setPalette(original);
    catalogue.setCurrentLanguage(model::Language::En);
}

}  // namespace
}  // namespace quillmar::ui
