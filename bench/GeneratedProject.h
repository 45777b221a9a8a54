/*
 * Builds a project in memory whose bulk is repeated schema text, with names and text derived from
 * loop counters instead of random data. filler supplies that text for request bodies and stored
 * definitions alike. generatedProject adds the interfaces first and the test suites after them,
 * because the request steps are copies of requests already in the project. For the same reason
 * requestsPerOperation must be at least 1.
 */
#pragma once

// A generated project of about 20 MB for the benchmarks: 50 interfaces of 20 operations with
// requestsPerOperation requests each (1 kB bodies), large stored definitions, 10 suites of 10
// cases of 10 request steps.

#include "model/ProjectRecords.h"

#include <string>

namespace quillmar::bench {

using namespace quillmar::model;

// Adds whole lines until `bytes` is reached, so the result is a little longer than asked:
// filler(1000, 0) makes 16 lines of 1,046 characters, and the schema tags bring it to 1,073.
inline std::string filler(std::size_t bytes, int seed) {
    std::string text;
    text.reserve(bytes + 80);
    int line = 0;
    while (text.size() < bytes) {
        text += "  <xsd:element name=\"field" + std::to_string(seed) + "_" + std::to_string(line++) +
                "\" type=\"xsd:string\" minOccurs=\"0\"/>\n";
    }
    return "<xsd:schema>\n" + text + "</xsd:schema>\n";
}

inline Project generatedProject(int requestsPerOperation) {
    Project project = newProject("Benchmark");
    for (int i = 0; i < 50; ++i) {
        Interface iface;
        iface.id = newId();
        iface.name = "Service" + std::to_string(i) + "Soap12";
        iface.soapVersion = SoapVersion::Soap12;
        iface.definitionUrl = "http://bench.example/service" + std::to_string(i) + "?wsdl";
        iface.endpoints = {"http://bench.example/service" + std::to_string(i)};
        for (int o = 0; o < 20; ++o) {
            Operation operation;
            operation.id = newId();
            operation.name = "Operation" + std::to_string(o);
            operation.soapAction = "http://bench.example/" + operation.name;
            for (int r = 0; r < requestsPerOperation; ++r) {
                SoapRequest request;
                request.id = newId();
                request.name = "Request " + std::to_string(r + 1);
                request.endpoint = iface.endpoints[0];
                request.headers = {{"X-Request", std::to_string(r), true}};
                request.body =
                    "<soapenv:Envelope xmlns:soapenv=\"http://www.w3.org/2003/05/soap-envelope\">\n"
                    "  <soapenv:Body>\n" +
                    filler(1000, r) + "  </soapenv:Body>\n</soapenv:Envelope>\n";
                operation.requests.push_back(std::move(request));
            }
            iface.operations.push_back(std::move(operation));
        }
        // Must come before iface is moved into the project, since it still reads definitionUrl.
        // The definitions come to about 9 MB (50 times 180 kB), whatever requestsPerOperation is.
        project.definitions[iface.definitionUrl] = {
            {iface.definitionUrl, filler(120'000, i)},
            {"http://bench.example/types" + std::to_string(i) + ".xsd", filler(60'000, i + 1)}};
        project.interfaces.push_back(std::move(iface));
    }
    for (int s = 0; s < 10; ++s) {
        TestSuite suite;
        suite.id = newId();
        suite.name = "Suite " + std::to_string(s);
        for (int c = 0; c < 10; ++c) {
            TestCase test;
            test.id = newId();
            test.name = "Case " + std::to_string(c);
            for (int k = 0; k < 10; ++k) {
                TestStep step;
                step.id = newId();
                step.name = "Step " + std::to_string(k);
                step.type = StepType::Request;
                // A copy, so the changes below leave the interface's request alone. Step k takes
                // the first request of interface k.
                SoapRequest request =
                    project.interfaces[static_cast<std::size_t>(k)].operations[0].requests[0];
                // The same request is copied into 100 cases; taking the step's own id keeps those
                // copies from sharing one.
                request.id = step.id;
                request.name = step.name;
                step.request = std::move(request);
                Assertion assertion;
                assertion.type = AssertionType::Contains;
                assertion.name = "Contains";
                assertion.token = "field";
                step.assertions = {assertion};
                test.steps.push_back(std::move(step));
            }
            suite.testCases.push_back(std::move(test));
        }
        project.testSuites.push_back(std::move(suite));
    }
    return project;
}

}  // namespace quillmar::bench
