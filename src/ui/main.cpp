#include "ui/shell/Application.h"
#include "ui/shell/MainWindow.h"
#include "ui/common/Theme.h"
#include "model/Messages.h"
#include "model/SettingsStore.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace {

using quillmar::ui::Application;

// Lets the window settle, writes it to the PNG and quits. A plain function: the lambda must not be
// built inside a coroutine body.
void grabSoon(Application& app, const QString& target) {
    QTimer::singleShot(300, &app.window(), [&app, target] {
        // The window with the dialogs shown over it, as a user sees them.
        QWidget& window = app.window();
        QPixmap picture = window.grab();
        QPainter painter(&picture);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top == &window || !top->isVisible() || !top->isWindow() || top->parentWidget() != &window) continue;
            // Centred over the window, where window managers put dialogs (offscreen has none).
            const QPixmap dialog = top->grab();
            const QPoint at((picture.width() - dialog.width()) / 2, (picture.height() - dialog.height()) / 3);
            painter.fillRect(QRect(at, dialog.size()).adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 60));
            painter.drawPixmap(at, dialog);
        }
        painter.end();
        const bool saved = picture.save(target, "PNG");
        if (!saved) std::fprintf(stderr, "quillmar: cannot write %s\n", qPrintable(target));
        QApplication::exit(saved ? 0 : 1);
    });
}

// Opens what was asked for, then grabs the window.
QCoro::Task<> takeScreenshot(Application& app, quillmar::ui::StartOptions options) {
    const QString target = *options.screenshot;
    co_await app.start(std::move(options));
    grabSoon(app, target);
}

}  // namespace

int main(int argc, char** argv) {
    // Help, version and the manual need no window, and no display. (Qt's own options, such as
    // -platform, make this early parse fail; the full parse below comes after Qt took them.)
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    using quillmar::ui::StartRequest;
    if (auto early = quillmar::ui::parseStartCommandLine(arguments); early && early->request != StartRequest::Run) {
        const std::string text = early->request == StartRequest::Help      ? quillmar::ui::startHelpText()
                                 : early->request == StartRequest::Version ? quillmar::ui::startVersionText()
                                                                           : quillmar::ui::startManualPage();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }

    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setOrganizationName(QStringLiteral("Quillmar"));
    QApplication::setDesktopFileName(QStringLiteral("org.quillmar.Quillmar"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/quillmar.svg")));
    auto options = quillmar::ui::parseStartOptions(QApplication::arguments());
    if (!options) {
        std::fprintf(stderr, "quillmar: %s\nRun 'quillmar --help' for the options.\n", options.error().c_str());
        return 2;
    }
    // A screenshot never touches the remembered projects, tabs or settings.
    quillmar::model::MemorySettingsStore screenshotSettings;
    quillmar::model::SettingsStore& settings =
        options->screenshot ? screenshotSettings : quillmar::model::settings();
    auto& catalogue = quillmar::model::MessageCatalogue::instance();
    catalogue.loadSetting(settings);
    if (options->language) {
        catalogue.setCurrentLanguage(*options->language == QLatin1String("de") ? quillmar::model::Language::De
                                                                               : quillmar::model::Language::En);
    }
    using quillmar::ui::Theme;
    Theme::apply(qtApp, !options->theme                       ? Theme::Mode::System
                        : *options->theme == QLatin1String("dark") ? Theme::Mode::Dark
                                                                   : Theme::Mode::Light);

    auto created = Application::create(settings);
    if (!created) {
        std::fprintf(stderr, "quillmar: %s\n", created.error().c_str());
        return 1;
    }
    Application& app = **created;
    app.window().show();
    if (options->screenshot) {
        takeScreenshot(app, std::move(*options));
    } else {
        app.start(std::move(*options));
    }
    return QApplication::exec();
}
