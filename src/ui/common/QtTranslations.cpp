#include "ui/common/QtTranslations.h"

#include "model/Messages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace quillmar::ui {

QtTranslations::QtTranslations(QObject* parent) : QObject(parent) {
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
            [this] { apply(); });
    apply();
}

QtTranslations::~QtTranslations() {
    if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
}

void QtTranslations::apply() {
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    if (model::MessageCatalogue::instance().language() != model::Language::De) return;
    auto translator = std::make_unique<QTranslator>();
    // "qt" loads the module catalogues qtbase and the others that qt_de.qm lists.
    if (!translator->load(QLocale(QLocale::German), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return;  // Qt's translations are not installed: its texts stay English.
    }
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
}

}  // namespace quillmar::ui
