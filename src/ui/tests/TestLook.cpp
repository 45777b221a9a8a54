/*
 * Turns run statuses, step kinds and durations into the texts, colours and small painted icons
 * that show test runs. Icons go through statusPixmap, which takes a colour from the palette, looks
 * in a shared cache and paints only on a miss; markPixmap and setStatusIcon both end there.
 * testNodeMark works the other way round, reducing a store's active run and kept results to one
 * mark per node. The title header is the only part that writes, renaming a node through the
 * workspace.
 */
#include "ui/tests/TestLook.h"

#include "ui/common/Icons.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "model/Workspace.h"
#include "testing/TestsStore.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <string>

namespace quillmar::ui::tests {

using testing::RunStatus;

// The unit changes at exactly 1000: 999 gives "999 ms", 1000 gives "1.0 s" and 1340 gives "1.3 s".
// There is no minute form, so 90000 reads "90.0 s".
QString durationText(std::int64_t ms) {
    if (ms < 1000) return QString::number(ms) + QStringLiteral(" ms");
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

namespace {

// Picks the colour group of a status. Callers handle a missing or pending status before asking, so
// the Running answer for those two is just a fallback that never colours anything.
model::NodeStatus toneOf(std::optional<RunStatus> status) {
    if (!status) return model::NodeStatus::Running;
    switch (*status) {
        case RunStatus::Passed: return model::NodeStatus::Ok;
        case RunStatus::Failed: return model::NodeStatus::Bad;
        case RunStatus::Skipped:
        case RunStatus::Cancelled: return model::NodeStatus::Warn;
        case RunStatus::Running: return model::NodeStatus::Running;
        case RunStatus::Pending: break;
    }
    return model::NodeStatus::Running;
}

}  // namespace

namespace {

QPixmap paintStatusPixmap(std::optional<RunStatus> status, const QPalette& palette, int size) {
    const qreal dpr = 2.0;
    // The pixmap holds twice the pixels per side and is marked with ratio 2, so all drawing below
    // stays in logical units: size 14 gives 28 by 28 pixels, a box from 1 to 13 and a pen 2 wide.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The null test must come first; the later branches dereference status and rely on pending
    // having caught the empty case.
    const bool pending = !status || *status == RunStatus::Pending;
    const QColor color = pending ? palette.color(QPalette::PlaceholderText) : icons::statusColor(toneOf(status), palette);
    const QRectF box(1, 1, size - 2, size - 2);
    QPen pen(color, size / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (pending) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box.center(), size / 6.0, size / 6.0);
    } else if (*status == RunStatus::Running) {
        painter.setPen(pen);
        // QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at the top and runs 270 degrees, leaving the upper right quarter open.
        // The box is shrunk by 1 so that half the pen's width does not spill over its edge at size
        // 14.
        painter.drawArc(box.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box);
        pen.setColor(Qt::white);
        painter.setPen(pen);
        // The marks are given as fractions of the size, so they scale with the disc. At size 14
        // the check mark starts near (4.2, 7.3).
        const qreal s = size;
        QPainterPath mark;
        if (*status == RunStatus::Passed) {
            mark.moveTo(s * 0.30, s * 0.52);
            mark.lineTo(s * 0.44, s * 0.66);
            mark.lineTo(s * 0.70, s * 0.36);
        } else if (*status == RunStatus::Failed) {
            mark.moveTo(s * 0.34, s * 0.34);
            mark.lineTo(s * 0.66, s * 0.66);
            mark.moveTo(s * 0.66, s * 0.34);
            mark.lineTo(s * 0.34, s * 0.66);
        } else {
            // Skipped and Cancelled both arrive here and share the minus.
            mark.moveTo(s * 0.30, s * 0.5);
            mark.lineTo(s * 0.70, s * 0.5);
        }
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(mark);
    }
    return pixmap;
}

}  // namespace

QPixmap statusPixmap(std::optional<RunStatus> status, const QPalette& palette, int size) {
    // Painted once per look: a run's log and the tree ask for the same few marks many times.
    static QHash<quint64, QPixmap> painted;
    const bool pending = !status || *status == RunStatus::Pending;
    // The colour is worked out before the lookup because it stands for the palette in the key:
    // after a theme change the new colour misses the old entries instead of returning a stale
    // icon.
    const QColor color = pending ? palette.color(QPalette::PlaceholderText) : icons::statusColor(toneOf(status), palette);
    // Colour sits in the upper 32 bits, size from bit 8 and status in the low byte; size 14 adds
    // 14 << 8 = 3584. The status is shifted up by one so that 0 is left for no status.
    const quint64 key = (quint64{color.rgba()} << 32) | (static_cast<quint64>(static_cast<quint16>(size)) << 8) |
                        static_cast<quint64>(status ? static_cast<int>(*status) + 1 : 0);
    if (const auto found = painted.constFind(key); found != painted.constEnd()) return *found;
    // Clearing everything bounds the cache without tracking use. Pixmaps already handed out stay
    // valid, since QPixmap is implicitly shared.
    if (painted.size() > 256) painted.clear();
    const QPixmap pixmap = paintStatusPixmap(status, palette, size);
    painted.insert(key, pixmap);
    return pixmap;
}

QPixmap markPixmap(model::NodeStatus mark, const QPalette& palette, int size) {
    switch (mark) {
        case model::NodeStatus::Ok: return statusPixmap(RunStatus::Passed, palette, size);
        case model::NodeStatus::Bad: return statusPixmap(RunStatus::Failed, palette, size);
        case model::NodeStatus::Running: return statusPixmap(RunStatus::Running, palette, size);
        default: return statusPixmap(RunStatus::Skipped, palette, size);
    }
}

void setStatusIcon(QLabel& label, std::optional<RunStatus> status, int size) {
    // The palette is read once, here; after a palette change the icon keeps its old colour until
    // this is called again.
    label.setPixmap(statusPixmap(status, label.palette(), size));
    label.setFixedSize(size, size);
    label.setToolTip(statusText(status));
}

RunStatus runStatusOf(testing::CheckStatus status) {
    switch (status) {
        case testing::CheckStatus::Passed: return RunStatus::Passed;
        case testing::CheckStatus::Failed: return RunStatus::Failed;
        case testing::CheckStatus::Skipped: break;
    }
    return RunStatus::Skipped;
}

QString statusText(std::optional<RunStatus> status) {
    return ui::tr("status." + std::string(status ? testing::runStatusName(*status) : "pending"));
}

QColor statusTextColor(RunStatus status, const QPalette& palette) {
    if (status == RunStatus::Passed || status == RunStatus::Pending) return palette.color(QPalette::Text);
    return icons::statusColor(toneOf(status), palette);
}

const char* stepIconName(model::StepType type) {
    switch (type) {
        case model::StepType::Request: return "request";
        case model::StepType::RestRequest: return "globe";
        case model::StepType::Transfer: return "transfer";
        case model::StepType::Properties: return "properties";
        case model::StepType::Delay: return "clock";
        case model::StepType::Goto: return "branch";
        case model::StepType::Script: return "code";
    }
    return "request";
}

QString stepLabel(model::StepType type) { return ui::tr("step.type." + std::string(model::stepTypeName(type))); }

namespace {

// Unlike toneOf, a pending status gives no mark at all rather than Running.
std::optional<model::NodeStatus> markOf(RunStatus status) {
    switch (status) {
        case RunStatus::Running: return model::NodeStatus::Running;
        case RunStatus::Passed: return model::NodeStatus::Ok;
        case RunStatus::Failed: return model::NodeStatus::Bad;
        case RunStatus::Skipped:
        case RunStatus::Cancelled: return model::NodeStatus::Warn;
        case RunStatus::Pending: break;
    }
    return std::nullopt;
}

}  // namespace

TitleAndRun titleAndRunHeader(QWidget& view, model::Workspace& workspace, const std::string& nodeId,
                              const QString& objectPrefix) {
    auto* layout = new QHBoxLayout;
    auto* name = new QLineEdit(&view);
    name->setObjectName(objectPrefix + QStringLiteral("Name"));
    name->setFrame(false);
    name->setFont(view::pageTitleFont(name->font()));
    // nodeId is captured by reference, so one header can serve node after node, but the caller's
    // string must live as long as the title field; a temporary would dangle.
    QObject::connect(name, &QLineEdit::editingFinished, &view, [&workspace, &nodeId, name] {
        const auto node = workspace.node(nodeId);
        // editingFinished also comes when focus leaves an untouched field, so an equal name is not
        // written. If the node is gone, the edit is dropped.
        if (node && utf8(name->text()) != node->name()) workspace.rename(nodeId, utf8(name->text()));
    });
    layout->addWidget(name, 1);
    auto* run = new QPushButton(&view);
    run->setObjectName(objectPrefix + QStringLiteral("Run"));
    layout->addWidget(run);
    // The layout has no parent yet and the caller must install it; the two widgets already belong
    // to view.
    return {layout, name, run};
}

std::optional<model::NodeStatus> testNodeMark(const testing::TestsStore& tests, const model::Node& node) {
    const auto activeIs = [&tests](const std::string& id) { return tests.active() && tests.active()->id == id; };
    switch (node.kind) {
        case model::NodeKind::TestSuite: {
            // The active run wins over a kept result, so a suite that failed earlier shows Running
            // during its next run.
            if (activeIs(node.suite->id)) return model::NodeStatus::Running;
            const auto result = tests.suiteResult(node.suite->id);
            return result ? markOf(result->status) : std::nullopt;
        }
        case model::NodeKind::TestCase: {
            if (activeIs(node.testCase->id)) return model::NodeStatus::Running;
            const auto result = tests.caseResult(node.testCase->id);
            return result ? markOf(result->status) : std::nullopt;
        }
        case model::NodeKind::TestStep: {
            // Steps are not compared with the active run; a running step shows as such only
            // through its own result's status.
            const testing::TestStepResult* result = tests.stepResult(node.step->id);
            return result ? markOf(result->status) : std::nullopt;
        }
        case model::NodeKind::LoadTest:
            return activeIs(node.loadTest->id) ? std::optional(model::NodeStatus::Running) : std::nullopt;
        default: break;
    }
    return std::nullopt;
}

}  // namespace quillmar::ui::tests
