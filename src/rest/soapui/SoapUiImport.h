#pragma once

#include "host/Result.h"
#include "model/ProjectRecords.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A SoapUI project file becomes a new project in one pass: SOAP interfaces with SoapUI's WSDL
// cache, REST services with nested resources flattened, test suites, load tests, mock services,
// properties and request credentials. What has no counterpart is kept in a form the runner skips
// (unknown assertions, Groovy scripts) or left out, and the report lists both.
namespace quillmar::rest {

inline constexpr std::string_view kSoapUiNamespace = "http://eviware.com/soapui/config";

// Inputs above this size are refused before parsing.
inline constexpr std::size_t kSoapUiMaxBytes = std::size_t{256} << 20;

// What was left out or carried over in a skipped form; types in the order they were first met.
struct SoapUiTally {
    std::vector<std::pair<std::string, long long>> unsupportedSteps;
    std::vector<std::pair<std::string, long long>> unsupportedAssertions;
    std::vector<std::pair<std::string, long long>> unsupportedCredentials;
    long long scripts = 0;
    long long unknownOperations = 0;
    long long authentications = 0;  // credentials that gave an authentication
};

struct SoapUiImport {
    model::Project project;
    std::vector<std::string> imported;  // report lines
    std::vector<std::string> skipped;
};

// The project of a SoapUI project file's text, or one message: xml.invalid, soapui.notProject,
// soapui.settingsFile, soapui.compositePart, soapui.tooLarge or (from a
// request-header setting) xml.invalid. Never throws.
Result<SoapUiImport> importSoapUiProject(std::string_view text, std::size_t maxBytes = kSoapUiMaxBytes);

enum class SoapUiFileKind {
    None,           // not a SoapUI file
    Project,        // <con:soapui-project>
    Settings,       // SoapUI's settings file
    CompositePart,  // one element file of a composite (folder) project
};

// A cheap look at the root element only, for routing an opened file to the right import.
SoapUiFileKind sniffSoapUiFile(std::string_view text);

// The message for a folder that holds a composite SoapUI project, or nothing for another folder.
std::optional<std::string> compositeProjectMessage(const std::string& folderPath);

}  // namespace quillmar::rest

#include <QCoroTask>

namespace quillmar::rest {

// importSoapUiProject on the blocking pool (large projects take a while).
QCoro::Task<Result<SoapUiImport>> importSoapUiText(std::string text);

}  // namespace quillmar::rest
