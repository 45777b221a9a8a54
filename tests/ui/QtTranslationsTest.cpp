/*
 * Checks that a QtTranslations object keeps the texts of Qt's own dialogs in the catalogue's
 * language for as long as it lives.
 */
#include "ui/common/QtTranslations.h"

#include "model/Messages.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QFileInfo>

namespace quillmar::ui {
namespace {

// Qt's standard dialogs take their button texts from this context.
QString cancelText() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

TEST(QtTranslationsTest, standardTextsFollowTheUiLanguage) {
    const QString installed = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
    if (!QFileInfo::exists(installed)) GTEST_SKIP() << "Qt's German translations are not installed";
    auto& catalogue = model::MessageCatalogue::instance();
    // Kept for the end of the test, since the catalogue is shared by the whole process.
    const model::Language before = catalogue.language();
    catalogue.setCurrentLanguage(model::Language::De);
    {
        // Created while German is already set: it has to take up the current language at once, not
        // only later changes.
        QtTranslations translations;
        EXPECT_TRUE(translations.german());
        EXPECT_EQ(cancelText(), QStringLiteral("Abbrechen"));
        catalogue.setCurrentLanguage(model::Language::En);
        // Switching back must remove the German texts, not merely stop adding them.
        EXPECT_FALSE(translations.german());
        EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
        catalogue.setCurrentLanguage(model::Language::De);
        EXPECT_EQ(cancelText(), QStringLiteral("Abbrechen"));
    }
    // Gone with its owner.
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
    catalogue.setCurrentLanguage(before);
}

}  // namespace
}  // namespace quillmar::ui
