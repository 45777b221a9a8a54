#pragma once

#include "ui/shell/WindowServices.h"

#include <string>

class QWidget;

namespace quillmar::ui {

// The menu of "Add as step" in the SOAP and REST request views: every test case of the request's
// project ("suite › case"), then "New test suite". Choosing one appends a step copying the request
// (a REST request gives a restRequest step), tells so in a notice and selects the new step. Pops up
// below the anchor; nothing without a tests store or for an id that is not a request.
void popupAddAsStepMenu(WindowServices& services, const std::string& requestId, QWidget& anchor);

}  // namespace quillmar::ui
