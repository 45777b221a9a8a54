/*
 * Drives the file dialogs as a user would, with real Qt widgets. Each fixture test starts a dialog
 * as a coroutine task, finds it among the window's children, accepts or rejects it, and only then
 * awaits the task. Awaiting first would wait for an answer that nothing gives. The name filter
 * test needs no window, because it calls a static function.
 */
#include "ui/shell/WidgetFileDialogs.h"
#include "UiTestSupport.h"

#include "support/Await.h"

#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {


TEST(WidgetFileDialogsNameFilters, listTheExtensionsOfEachFilter) {
    struct Case {
        std::vector<model::FileFilter> filters;
        QStringList expected;
    };
    // A filter without extensions becomes a bare star, so {"All", {}} gives "All (*)", while an
    // empty filter list stays empty and gains no catch-all entry.
    const Case cases[] = {
        {{{"Quillmar project", {"yaml", "yml"}}}, {QStringLiteral("Quillmar project (*.yaml *.yml)")}},
        {{{"SoapUI", {"xml"}}, {"All", {}}}, {QStringLiteral("SoapUI (*.xml)"), QStringLiteral("All (*)")}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(WidgetFileDialogs::nameFilters(c.filters), c.expected);
}

class WidgetFileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window.resize(600, 400);
        window.show();
        // The tests steer the dialog through QFileDialog calls, so Qt's own widget must be shown
        // instead of the platform's dialog.
        dialogs.setUseNativeDialogs(false);
    }

    // Runs the event loop until a dialog child of the window is visible. Returns null after
    // kTimeoutMs, so callers must check the result before using it.
    QFileDialog* waitForDialog() {
        QFileDialog* found = nullptr;
        const bool visible = QTest::qWaitFor(
            [&] {
                found = window.findChild<QFileDialog*>();
                return found != nullptr && found->isVisible();
            },
            kTimeoutMs);
        return visible ? found : nullptr;
    }

    QTemporaryDir folder;
    QWidget window;
    // Declared after window, so it is destroyed first and its pointer to the window never dangles.
    WidgetFileDialogs dialogs{&window};
};

TEST_F(WidgetFileDialogsTest, openFileAnswersTheChosenFileWithoutBlocking) {
    const QString path = folder.filePath(QStringLiteral("shop.quillmar.yaml"));
    // The file has to exist on disk, since a dialog in ExistingFile mode does not accept a missing
    // one.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QCoro::Task<std::optional<std::string>> chosen =
        dialogs.openFile({{"Quillmar project", {"yaml", "yml"}}});
    QFileDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Quillmar project (*.yaml *.yml)")});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->selectFile(path);
    // QFileDialog::accept is protected; through QDialog it checks the choice as the Open button does.
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_EQ(test::await(std::move(chosen)), std::optional<std::string>(path.toStdString()));
}

TEST_F(WidgetFileDialogsTest, cancellingAnswersNothing) {
    QCoro::Task<std::optional<std::string>> chosen = dialogs.openFile({});
    QFileDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    EXPECT_EQ(test::await(std::move(chosen)), std::nullopt);
}

TEST_F(WidgetFileDialogsTest, saveFileProposesTheNameAndLeavesTheEndingToTheCaller) {
    QCoro::Task<std::optional<std::string>> chosen =
        dialogs.saveFile("Shop.quillmar.yaml", {{"Quillmar project", {"yaml"}}});
    QFileDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // Fatal on failure, because front() below needs a non-empty list.
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_TRUE(dialog->selectedFiles().front().endsWith(QStringLiteral("/Shop.quillmar.yaml")));
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());

    // This name has no ending and no such file exists, so accepting raises no overwrite question,
    // and an added ".yaml" would break the final comparison.
    const QString target = folder.filePath(QStringLiteral("other"));
    dialog->selectFile(target);
    // QFileDialog::accept is protected; through QDialog it checks the choice as the Open button does.
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_EQ(test::await(std::move(chosen)), std::optional<std::string>(target.toStdString()));
}

}  // namespace
}  // namespace quillmar::ui
