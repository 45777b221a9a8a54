/*
 * Reorders a step inside its test case by turning both ids into list positions and handing the
 * workspace a single edit that takes the step out and puts it back.
 */
#include "StepOrder.h"

#include "Workspace.h"

#include <algorithm>

namespace quillmar::model {

bool moveStepTo(Workspace& workspace, const std::string& stepId, const std::string& targetStepId, bool after) {
    const auto step = workspace.node(stepId);
    const auto target = workspace.node(targetStepId);
    if (!step || !target || step->kind != NodeKind::TestStep || target->kind != NodeKind::TestStep) return false;
    if (step->testCase != target->testCase || stepId == targetStepId) return false;
    const auto& steps = step->testCase->steps;
    const auto from = std::find_if(steps.begin(), steps.end(), [&](const TestStep& s) { return s.id == stepId; }) - steps.begin();
    auto to = std::find_if(steps.begin(), steps.end(), [&](const TestStep& s) { return s.id == targetStepId; }) - steps.begin();
    // Moving A behind C in A B C D: to goes from 2 to 1 and back to 2, giving B C A D. Moving B
    // before C ends at 1, where B already is.
    if (to > from) --to;  // the target's position once the step is taken out
    if (after) ++to;
    if (to == from) return false;
    return workspace.edit(stepId, [from, to](const EditableNode& node) {
        auto& list = node.testCase->steps;
        TestStep moved = std::move(list[static_cast<std::size_t>(from)]);
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, std::move(moved));
    });
}

}  // namespace quillmar::model
