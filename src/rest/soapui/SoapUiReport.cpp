/*
 * Builds the text lines the user reads after an import. Imported counts are taken from the
 * finished model, skipped ones from the tally that the readers filled while converting, so
 * writeReport has to run after the last reader and while context.project still holds the project.
 * It only reads the context and appends to the two lists of the result; the order of the pushes is
 * the order of the lines.
 */
#include "SoapUiConvert.h"

#include "model/Messages.h"

// The imported and skipped lines shown after a SoapUI import.
namespace quillmar::rest::soapui {

void writeReport(const Context& context, SoapUiImport& result) {
    const model::Project& project = context.project;
    const SoapUiTally& tally = context.tally;
    const auto count = [](std::string_view prefix, std::size_t n) {
        return model::countText(prefix, static_cast<long long>(n));
    };
    auto& imported = result.imported;

    // The three SOAP lines are written even for a project without SOAP interfaces, then with
    // counts of 0. Two interfaces with 3 and 4 operations give 7 operations.
    std::size_t operations = 0;
    std::size_t soapRequests = 0;
    for (const auto& interface : project.interfaces) {
        operations += interface.operations.size();
        for (const auto& operation : interface.operations) soapRequests += operation.requests.size();
    }
    imported.push_back(model::text("soapui.with", {{"a", count("count.soapinterface", project.interfaces.size())},
                                                   {"b", count("count.operation", operations)}}));
    imported.push_back(count("count.request", soapRequests));
    imported.push_back(model::text("soapui.wsdlCache", {{"a", count("count.wsdldefinition", project.definitions.size())}}));

    // REST requests sit below service, resource and method, so each level is walked: 2 resources
    // with 2 methods of 1 request each give 4. Without REST services the line is left out.
    if (!project.restServices.empty()) {
        std::size_t resources = 0;
        std::size_t requests = 0;
        for (const auto& service : project.restServices) {
            resources += service.resources.size();
            for (const auto& resource : service.resources) {
                for (const auto& method : resource.methods) requests += method.requests.size();
            }
        }
        imported.push_back(model::text("soapui.withAnd", {{"a", count("count.restservice", project.restServices.size())},
                                                          {"b", count("count.ressource", resources)},
                                                          {"c", count("count.request", requests)}}));
    }
    // Project properties only; those of suites and cases are not counted.
    if (!project.properties.empty()) imported.push_back(count("count.projektproperty", project.properties.size()));
    // Steps dropped by readStep are not in these sums. Unsupported assertions are, because
    // readAssertion keeps them, so such an assertion shows up here and again among the skipped
    // lines.
    if (!project.testSuites.empty()) {
        std::size_t cases = 0;
        std::size_t steps = 0;
        std::size_t assertions = 0;
        for (const auto& suite : project.testSuites) {
            cases += suite.testCases.size();
            for (const auto& testCase : suite.testCases) {
                steps += testCase.steps.size();
                for (const auto& step : testCase.steps) assertions += step.assertions.size();
            }
        }
        imported.push_back(model::text("soapui.tests", {{"a", count("count.testsuite", project.testSuites.size())},
                                                        {"b", count("count.testcase", cases)},
                                                        {"c", count("count.step", steps)},
                                                        {"d", count("count.assertion", assertions)}}));
    }
    if (!project.mockServices.empty()) {
        std::size_t operationsOfMocks = 0;
        for (const auto& service : project.mockServices) operationsOfMocks += service.operations.size();
        imported.push_back(model::text("soapui.with", {{"a", count("count.mockservice", project.mockServices.size())},
                                                       {"b", count("count.operation", operationsOfMocks)}}));
    }
    // Load tests hang below the test cases, hence a second walk; a sum of 0 gives no line.
    std::size_t loadTests = 0;
    for (const auto& suite : project.testSuites) {
        for (const auto& testCase : suite.testCases) loadTests += testCase.loadTests.size();
    }
    if (loadTests > 0) imported.push_back(count("count.lasttest", loadTests));
    // The check for a positive value also makes the cast to an unsigned size lossless.
    if (tally.authentications > 0) {
        imported.push_back(model::text(
            "soapui.auth", {{"a", count("count.request", static_cast<std::size_t>(tally.authentications))}}));
    }

    auto& skipped = result.skipped;  // already holds the interface lines
    // One line per type, after the lines already there: two dropped steps of one type and one of
    // another give two lines, with 2 and 1.
    for (const auto& [type, n] : tally.unsupportedSteps) {
        skipped.push_back(model::text("soapui.stepUnsupported",
                                      {{"a", model::countText("count.teststep", n)}, {"type", type}}));
    }
    // The type shown is SoapUI's own name, as the model has just one Unsupported value for all of
    // them.
    for (const auto& [type, n] : tally.unsupportedAssertions) {
        skipped.push_back(model::text("soapui.assertionUnsupported",
                                      {{"a", model::countText("count.assertion", n)}, {"type", type}}));
    }
    // Groovy steps and mock dispatch scripts add to the same number: 2 steps and 1 mock script
    // read as 3.
    if (tally.scripts > 0) {
        skipped.push_back(model::text("soapui.scripts", {{"a", model::countText("count.groovyskript", tally.scripts)}}));
    }
    // These steps were kept, with an empty operation or resource id, so they are also part of the
    // step count above.
    if (tally.unknownOperations > 0) {
        skipped.push_back(
            model::text("soapui.unknownOps", {{"a", model::countText("count.requeststepRef", tally.unknownOperations)}}));
    }
    for (const auto& [type, n] : tally.unsupportedCredentials) {
        skipped.push_back(model::text("soapui.authUnsupported",
                                      {{"a", model::countText("count.request", n)}, {"type", type}}));
    }
}

}  // namespace quillmar::rest::soapui
