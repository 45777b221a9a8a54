// Reads and writes a generated project file of about 20 MB (50 interfaces, 5,000 SOAP requests,
// large stored definitions, test suites with steps) and, in the same run, lets libfyaml alone
// parse the same text into its document tree. Prints the times and the ratios
// read / libfyaml-parse (goal: at most 2) and write / read (goal: below 1).
//
//   quillmar_project_bench [--rounds K] [--max-read-ratio R]
//
// With --max-read-ratio the exit status is 1 when the read ratio exceeds R.

#include "model/ProjectFile.h"

#include <libfyaml.h>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace quillmar::model;

namespace {

std::string filler(std::size_t bytes, int seed) {
    std::string text;
    text.reserve(bytes + 80);
    int line = 0;
    while (text.size() < bytes) {
        text += "  <xsd:element name=\"field" + std::to_string(seed) + "_" + std::to_string(line++) +
                "\" type=\"xsd:string\" minOccurs=\"0\"/>\n";
    }
    return "<xsd:schema>\n" + text + "</xsd:schema>\n";
}

Project generate() {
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
            for (int r = 0; r < 5; ++r) {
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
                SoapRequest request =
                    project.interfaces[static_cast<std::size_t>(k)].operations[0].requests[0];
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

// The best of several rounds, in milliseconds.
double best(int rounds, const std::function<void()>& work) {
    double fastest = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, elapsed.count());
    }
    return fastest;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int rounds = 5;
    double maxReadRatio = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
        if (arg == "--max-read-ratio") maxReadRatio = std::atof(argv[++i]);
    }

    const Project project = generate();
    std::string text;
    const double writeMs = best(rounds, [&] { text = writeProject(project); });
    bool same = true;
    // Each round keeps its records, so that neither comparing nor destroying them is timed.
    std::vector<std::optional<quillmar::Result<Project>>> reads(static_cast<std::size_t>(rounds));
    std::size_t round = 0;
    const double readMs = best(rounds, [&] { reads[round++].emplace(readProject(text)); });
    same = reads.back() && reads.back()->ok() && **reads.back() == project;
    reads.clear();
    const double fyamlMs = best(rounds, [&] {
        fy_parse_cfg config{};
        config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
        fy_document* document = fy_document_build_from_string(&config, text.data(), text.size());
        if (!document) same = false;
        fy_document_destroy(document);
    });

    std::printf("project file: %.1f MB, read back %s\n", static_cast<double>(text.size()) / 1e6,
                same ? "identical" : "DIFFERENT");
    std::printf("write            %8.1f ms\n", writeMs);
    std::printf("read             %8.1f ms\n", readMs);
    std::printf("libfyaml parse   %8.1f ms\n", fyamlMs);
    const double readRatio = readMs / fyamlMs;
    std::printf("read / libfyaml parse = %.2f (goal <= 2)\n", readRatio);
    std::printf("write / read          = %.2f (goal < 1)\n", writeMs / readMs);
    if (!same) return 1;
    if (maxReadRatio > 0 && readRatio > maxReadRatio) return 1;
    return 0;
}
