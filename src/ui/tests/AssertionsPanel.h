#pragma once

#include "model/ProjectRecords.h"
#include "testing/Assertions.h"

#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QVBoxLayout;

namespace quillmar::ui {

// The assertions of a request step beside the results of its last run (matched by position). The
// panel keeps the list it was given; every change goes out as the whole new list.
//
// Object names for tests: "assertion:INDEX" (a row) with "assertionName", "assertionToggle",
// "assertionRemove" and "assertionMessage" inside; the open row's fields "assertionToken",
// "assertionIgnoreCase", "assertionRegex", "assertionPath", "assertionExpected",
// "assertionWildcards", "assertionCodes", "assertionMax"; the add choice "addAssertion".
class AssertionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit AssertionsPanel(QWidget* parent = nullptr);

    // rest: a REST step (no SOAP kinds offered). Rebuilds only when the list differs.
    void setAssertions(const std::vector<model::Assertion>& assertions, bool rest);
    void setResults(const std::vector<testing::AssertionResult>& results);
    // The tab text's count: the number of assertions, or of failed ones with " ✕".
    QString countText() const;
    std::optional<std::size_t> openIndex() const { return m_open; }
    void openRow(std::optional<std::size_t> index);

Q_SIGNALS:
    void edited(const std::vector<model::Assertion>& assertions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* buildSettings(std::size_t index, QWidget* parent);
    void commit();
    void fillAddChoice();

    std::vector<model::Assertion> m_assertions;
    std::vector<testing::AssertionResult> m_results;
    bool m_rest = false;
    std::optional<std::size_t> m_open;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_list = nullptr;
    QComboBox* m_add = nullptr;
};

}  // namespace quillmar::ui
