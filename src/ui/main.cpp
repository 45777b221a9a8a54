#include "ui/Theme.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Light or dark as the system says, unless `--theme light|dark` chooses.
    quillmar::ui::Theme::apply(app, quillmar::ui::Theme::modeFromArguments(QApplication::arguments()));
    QLabel window(QStringLiteral("Quillmar"));
    window.show();
    return QApplication::exec();
}
