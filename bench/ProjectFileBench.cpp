// Reads and writes a generated project file of about 20 MB (50 interfaces, 5,000 SOAP requests,
// large stored definitions, test suites with steps) and, in the same run, lets libfyaml alone
// parse the same text into its document tree. Prints the times and the ratios
// read / libfyaml-parse (goal: at most 2) and write / read (goal: below 1).
//
//   quillmar_project_bench [--rounds K] [--max-read-ratio R]
//
// With --max-read-ratio the exit status is 1 when the read ratio exceeds R.

#include "GeneratedProject.h"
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

    const Project project = quillmar::bench::generatedProject(5);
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
