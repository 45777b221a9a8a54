#pragma once

#include "model/NodeIndex.h"
#include "model/NodeStatus.h"
#include "model/ProjectRecords.h"
#include "testing/Assertions.h"
#include "testing/RunResults.h"

#include <QIcon>
#include <QString>

#include <cstdint>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPalette;
class QPushButton;
class QWidget;

namespace quillmar::model {
class Workspace;
}

namespace quillmar::testing {
class TestsStore;
}

namespace quillmar::ui::tests {

// "840 ms" below a second, else "1.3 s".
QString durationText(std::int64_t ms);

// The status icon of a run status (nothing: pending): a check mark, a cross, a minus, a ring
// while running, else a dot; painted in the status colours of the palette.
QPixmap statusPixmap(std::optional<testing::RunStatus> status, const QPalette& palette, int size = 14);
// The status icon of a test node's mark (testNodeMark): a check mark, a cross, a minus, a ring.
QPixmap markPixmap(model::NodeStatus mark, const QPalette& palette, int size = 14);
// Puts the icon and its tooltip (the status.* text) on a label.
void setStatusIcon(QLabel& label, std::optional<testing::RunStatus> status, int size = 14);
testing::RunStatus runStatusOf(testing::CheckStatus status);
// The catalogue text of status.<name> (status.pending without a status).
QString statusText(std::optional<testing::RunStatus> status);
// The colour a message of that status is shown in (the text colour for passed or pending).
QColor statusTextColor(testing::RunStatus status, const QPalette& palette);

// Icon names and labels of step kinds.
const char* stepIconName(model::StepType type);
QString stepLabel(model::StepType type);

// The header of the suite and case views: the node's name as an editable title, which renames the
// node (the one nodeId names when editing finishes) through the workspace, and the run button
// ("<prefix>Name", "<prefix>Run" as object names). The caller connects the button.
struct TitleAndRun {
    QHBoxLayout* layout;
    QLineEdit* name;
    QPushButton* run;
};
TitleAndRun titleAndRunHeader(QWidget& view, model::Workspace& workspace, const std::string& nodeId,
                              const QString& objectPrefix);

// The compact mark of a test suite, case or step for tabs, menus and the tree (none for others).
std::optional<model::NodeStatus> testNodeMark(const testing::TestsStore& tests, const model::Node& node);

}  // namespace quillmar::ui::tests
