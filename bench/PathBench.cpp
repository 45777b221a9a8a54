// The cost of one JSONPath assertion on a 1 MB JSON answer (parse the body, evaluate the path,
// compare the value), next to a plain nlohmann-json parse of the same text measured in the same run.
// Also a filter path and a descendant path, which walk the whole document.
//
//   quillmar_path_bench [--size-mb N] [--rounds K]

#include "model/Messages.h"
#include "testing/Assertions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace quillmar;

namespace {

using Clock = std::chrono::steady_clock;

// Orders with nested customers and lines, about sizeMb megabytes of compact JSON.
std::string makeAnswer(double sizeMb) {
    // The "total" member stays 0, so what varies from order to order is the items array. With a
    // target of 0 the loop adds nothing and the text is still valid JSON with an empty array.
    std::string text = R"({"total":0,"items":[)";
    const auto target = static_cast<std::size_t>(sizeMb * 1024 * 1024);
    // The size is checked before each order is added, so the text ends up at most one order and
    // the closing brackets past the target.
    for (int i = 0; text.size() < target; ++i) {
        if (i > 0) text += ',';
        // Order 27 gets price 99.7 (27 * 37 = 999) and order 54 gets 98.4 (1998), so the filter
        // for prices above 98 in main matches two orders in each full hundred.
        text += R"({"id":)" + std::to_string(i) + R"(,"name":"Order )" + std::to_string(i) +
                R"(","price":)" + std::to_string((i * 37) % 100) + "." + std::to_string(i % 10) +
                R"(,"paid":)" + (i % 3 ? "true" : "false") + R"(,"customer":{"first":"Ada","last":"Lovelace","city":"London"},)" +
                R"("lines":[{"sku":"A-)" + std::to_string(i) + R"(","qty":2},{"sku":"B","qty":1}]})";
    }
    return text + "]}";
}

// Needs at least one round, because the middle element is read without a check for an empty list;
// main clamps the option for this.
double medianMs(int rounds, const std::function<void()>& work) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 15 rounds this is index 7, the eighth fastest; with an even count it is the upper of
    // the two middle times.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    double sizeMb = 1;
    int rounds = 15;
    // Options are read as flag and value pairs, so an unknown flag is skipped with its value and a
    // last flag without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size-mb") == 0) sizeMb = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    model::Exchange exchange;
    exchange.response = host::HttpResponse{};
    exchange.response->status = 200;
    exchange.response->body = makeAnswer(sizeMb);
    const std::string& body = exchange.response->body;

    // Collects the member count of each parsed document, 2 per round, so that the parse results
    // are used; the exit status depends on it.
    std::size_t sink = 0;
    const double reference = medianMs(rounds, [&] { sink += nlohmann::json::parse(body).size(); });
    std::printf("answer: %.2f MB, median of %d rounds\n", static_cast<double>(body.size()) / (1024 * 1024), rounds);
    std::printf("%-44s %9.2f ms\n", "nlohmann::json::parse (reference)", reference);

    struct Row {
        const char* label;
        model::AssertionType type;
        const char* path;
        const char* expected;
    };
    // No row's outcome is checked: the table prints only the start of the message, so a count that
    // differs from "0" still yields a time. The first path needs at least 101 orders, which a very
    // small --size-mb does not produce.
    const Row rows[] = {
        {"jsonPath $.items[100].name", model::AssertionType::JsonPath, "$.items[100].name", "Order 100"},
        {"jsonPathCount $.items", model::AssertionType::JsonPathCount, "$.items", "0"},
        {"jsonPath filter [?(@.price > 98)].id", model::AssertionType::JsonPath, "$.items[?(@.price > 98)].id", "*"},
        {"jsonPathCount $..sku", model::AssertionType::JsonPathCount, "$..sku", "0"},
    };
    for (const auto& row : rows) {
        model::Assertion assertion = testing::newAssertion(row.type);
        assertion.path = row.path;
        assertion.expected = row.expected;
        assertion.allowWildcards = true;
        testing::AssertionResult last;
        const double ms = medianMs(rounds, [&] { last = testing::evaluateAssertion(assertion, exchange, std::nullopt); });
        // A row of 6 ms next to a reference parse of 4 ms prints 1.50x.
        std::printf("%-44s %9.2f ms  %5.2fx parse   (%s)\n", row.label, ms, ms / reference,
                    last.message.substr(0, 40).c_str());
    }
    return sink == 0 ? 1 : 0;
}
