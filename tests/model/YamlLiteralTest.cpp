/*
 * Checks a fast reader for YAML literal blocks against libfyaml. One helper parses a text, hands
 * the source range of each literal block to literalBlockText and compares any result with the
 * parser's. The tests feed it hand-written and random documents, then require a minimum number of
 * fast reads, since declining is allowed and would otherwise go unnoticed.
 */
#include "model/YamlTree.h"

#include <gtest/gtest.h>
#include <libfyaml.h>

#include <random>
#include <string>
#include <vector>

namespace quillmar::model::detail {
namespace {

struct Comparison {
    int literals = 0;
    int fast = 0;
};

// Reads every literal block scalar of the document both ways: the fast path must give exactly
// what the YAML parser gives, or decline.
Comparison compareLiterals(const std::string& yaml) {
    Comparison result;
    fy_diag_cfg diagConfig;
    fy_diag_cfg_default(&diagConfig);
    diagConfig.fp = nullptr;  // malformed inputs are expected here; keep the log clean
    fy_diag* diag = fy_diag_create(&diagConfig);
    fy_parse_cfg config{};
    config.flags = FYPCF_QUIET;
    config.diag = diag;
    fy_parser* parser = fy_parser_create(&config);
    fy_parser_set_string(parser, yaml.data(), yaml.size());
    // The parser returns null at the end of the stream and also after an error, so a malformed
    // document ends the loop and only the blocks before the error are compared.
    while (fy_event* event = fy_parser_parse(parser)) {
        if (event->type == FYET_SCALAR && fy_token_scalar_style(event->scalar.value) == FYSS_LITERAL) {
            ++result.literals;
            std::size_t length = 0;
            const char* text = fy_token_get_text(event->scalar.value, &length);
            // Copies the text because it belongs to the token, which is released with the event
            // below.
            const std::string expected = text ? std::string(text, length) : std::string();
            // The marks are offsets into the text given to the parser, so the same string has to
            // be passed here.
            const auto fast = literalBlockText(yaml, fy_token_start_mark(event->scalar.value)->input_pos,
                                               fy_token_end_mark(event->scalar.value)->input_pos);
            if (fast) {
                ++result.fast;
                EXPECT_EQ(*fast, expected) << "in:\n" << yaml;
            }
        }
        fy_parser_event_free(parser, event);
    }
    // The parser goes first because it reports through the diagnostics object.
    fy_parser_destroy(parser);
    fy_diag_destroy(diag);
    return result;
}

TEST(YamlLiteralTest, fastPathMatchesTheParserOrDeclines) {
    // Covers the chomping signs, blank lines at either end and explicit indentation. In the "|2-"
    // entry two blanks are indentation, so the third one before "spaced" belongs to the value.
    const std::vector<std::string> documents = {
        "a: |\n  x\n",
        "a: |-\n  x\n  y\n\n\nb: 1\n",
        "a: |+\n  keep\n\n\nb: 1\n",
        "a: |\n  first\n\n    deeper\n  last\n\n  \nb: 1\n",
        "list:\n  - |-\n    <a>\n    \t<b/>\n    </a>\n  - |\n    two\n",
        "m:\n  k: |-\n      six\n    four\n",
        "a: |2-\n   spaced\n  y\n",
        "a: | # comment\n  x\n",
        "a: |\n  x\n# trailing comment\nb: 1\n",
        "a: |\n  x\n   \n  y\n",
        "a: |\n  x",
        "a: |\n\n  x\n",
        "a: |\n      \n  x\n",
        "\"k|ey\": |-\n  v\n",
        "a: |-\n  trailing spaces   \n  \n",
    };
    int fast = 0;
    for (const auto& document : documents) {
        SCOPED_TRACE(document);
        fast += compareLiterals(document).fast;
    }
    EXPECT_GE(fast, 8) << "the common forms take the fast path";
}

TEST(YamlLiteralTest, fastPathMatchesOnRandomBlocks) {
    // The fixed seed yields the same documents on every run, so a failure can be repeated.
    std::mt19937 random(42);
    int fast = 0;
    const std::string alphabet = "ab <>/\t\"'#|:-";
    for (int round = 0; round < 500; ++round) {
        std::string yaml = "root:\n  value: |";
        // Index 0 picks the NUL character, which stands for no chomping sign and is removed again
        // below.
        yaml += "\0-+"[random() % 3];
        if (yaml.back() == '\0') yaml.pop_back();
        yaml += '\n';
        const int lines = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < lines; ++i) {
            if (i > 0 && random() % 4 == 0) {
                yaml += std::string(random() % 6, ' ') + "\n";  // a blank line, possibly wider
                continue;
            }
            // The first line gets no extra blanks here, as it sets the block's indentation; later
            // lines may be up to two deeper. The alphabet contains a blank, though, so a first
            // line can still start deeper and leave a later one outside the block.
            yaml += "    " + std::string(i == 0 ? 0 : random() % 3, ' ');
            const int length = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < length; ++k) yaml += alphabet[random() % alphabet.size()];
            yaml += '\n';
        }
        if (random() % 2) yaml += "  next: 1\n";
        SCOPED_TRACE(yaml);
        fast += compareLiterals(yaml).fast;
    }
    EXPECT_GT(fast, 400);
}

}  // namespace
}  // namespace quillmar::model::detail
