#pragma once

#include <string>

namespace quillmar::model {

class Workspace;

// Moves a test step before (or, with after, behind) another step of the same test case. False
// when the ids are no steps of one case or nothing moves.
bool moveStepTo(Workspace& workspace, const std::string& stepId, const std::string& targetStepId, bool after);

}  // namespace quillmar::model
