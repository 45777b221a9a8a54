#pragma once

#include "model/ProjectRecords.h"
#include "testing/Transfers.h"

#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace quillmar::testing {
class TestsStore;
}

namespace quillmar::ui {

// The transfers of a transfer step: one row per transfer with its route and result; the open row
// edits source and target (step, property, path, options), previews the value the source gives on
// the case's last run, and tries the transfer.
//
// Object names for tests: "transfer:INDEX" rows with "transferName", "transferToggle",
// "transferRemove", "transferMessage"; in the open row "sourceStep", "sourceProperty",
// "sourcePath", "sourcePreview", "targetStep", "targetProperty", "targetPath", "transferTry";
// the button "addTransfer".
class TransferEditor : public QWidget {
    Q_OBJECT
public:
    TransferEditor(testing::TestsStore* tests, QWidget* parent = nullptr);

    // The step being edited and the case it is in; rebuilds only when something shown differs.
    void setStep(const model::TestCase& testCase, const model::TestStep& step,
                 const std::vector<testing::TransferResult>& lastRun);
    void openRow(std::optional<std::size_t> index);
    // Computes the open row's source preview again (the case's responses changed).
    void refreshPreview();

Q_SIGNALS:
    void edited(const std::vector<model::Transfer>& transfers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* buildSettings(std::size_t index, QWidget* parent);
    QWidget* buildEnd(std::size_t index, bool source, QWidget* parent);
    void commit();
    void addTransfer();

    testing::TestsStore* m_tests;
    std::string m_stepId;
    model::TestCase m_case;  // names and kinds of the steps, properties of the case
    std::vector<model::Transfer> m_transfers;
    std::vector<testing::TransferResult> m_lastRun;
    std::map<std::size_t, testing::TransferResult> m_tried;  // this view's "Try" results by row
    std::optional<std::size_t> m_open;
    bool m_openedSingle = false;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_list = nullptr;
    class QLabel* m_preview = nullptr;
};

}  // namespace quillmar::ui
