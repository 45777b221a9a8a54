#pragma once

#include <ostream>
#include <string_view>

namespace quillmar::testing {

// Prints the JSON array of the values path matches in the JSON text; 1 with the message on a bad
// path or a text that is not JSON.
int printJsonPathMatches(std::string_view path, std::string_view jsonText, std::ostream& out, std::ostream& err);
// Prints the JSON array of the matches as texts (a node list gives one text per node, any other
// result one text); 1 with the message on a bad expression or a text that is not XML.
int printXPathMatches(std::string_view expression, std::string_view xmlText, std::ostream& out, std::ostream& err);

}  // namespace quillmar::testing
