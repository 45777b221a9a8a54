/*
 * Exercises the copying of values between step properties against a plain map that takes the place
 * of real steps. The fixture's two callbacks are the route from the code under test to that map,
 * so a test seeds entries, runs applyTransfer or runTransfers and then looks at the map again.
 * Errors are compared as whole texts. The map is checked after failures too, because a failed
 * transfer has to leave its target alone.
 */
#include "testing/Transfers.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

#include <map>

namespace quillmar::testing {
namespace {

// Properties in a map; the step "Request" has a read-only property "Response".
class TransfersTest : public ::testing::Test {
protected:
    // The message catalogue is one shared instance, so the language is fixed before texts are
    // compared. Both callbacks capture this and look into the map when called, which lets tests
    // seed properties later.
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        access.read = [this](const std::string& step, const std::string& property) -> std::optional<std::string> {
            auto it = properties.find({step, property});
            // An absent key gives nullopt, not an empty string; missing and empty sources are told
            // apart by this.
            if (it == properties.end()) return std::nullopt;
            return it->second;
        };
        access.write = [this](const std::string& step, const std::string& property, const std::string& value) -> Result<void> {
            // The refusal depends on the property name alone, whatever the step, and comes before
            // the map is touched.
            if (property == "Response")
                return Error{model::text("run.notWritable", {{"step", step}, {"property", property}})};
            properties[{step, property}] = value;
            return {};
        };
    }

    static model::Transfer transfer(model::TransferEnd source, model::TransferEnd target) {
        // Flags such as disabled or ignoreEmpty keep the model's defaults; a test sets them on the
        // returned object.
        model::Transfer t;
        t.name = "T";
        t.source = std::move(source);
        t.target = std::move(target);
        return t;
    }

    std::map<std::pair<std::string, std::string>, std::string> properties;
    StepPropertyAccess access;
};

TEST_F(TransfersTest, labelsEndsAndShortensTexts) {
    EXPECT_EQ(refLabel({"#TestCase#", "sessionId", ""}), "#TestCase#sessionId");
    // The blank before $ must not hide that this is a JSONPath.
    EXPECT_EQ(refLabel({"Login", "Response", " $.id"}), "Login › Response (JSONPath)");
    EXPECT_EQ(refLabel({"Login", "Response", "//id"}), "Login › Response (XPath)");
    EXPECT_EQ(shortText("  a \n\t b  "), "a b");
    EXPECT_EQ(shortText(std::string(60, 'x')), std::string(60, 'x'));
    // 60 characters pass whole, 61 are cut to 57 plus the ellipsis, which takes three bytes in
    // UTF-8, so the cut text is 60 bytes long again.
    std::string cut(57, 'x');
    cut.append("…");
    EXPECT_EQ(shortText(std::string(61, 'x')), cut);
}

TEST_F(TransfersTest, copiesAValueOutOfAResponseIntoAProperty) {
    properties[{"Login", "Response"}] = R"({"session":{"id":"abc"}})";
    auto result = applyTransfer(access, transfer({"Login", "Response", "$.session.id"}, {"#TestCase#", "sid", ""}));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->status, CheckStatus::Passed);
    EXPECT_EQ(result->message, "„abc“ → #TestCase#sid");
    EXPECT_EQ((properties[{"#TestCase#", "sid"}]), "abc");

    properties[{"Soap", "Response"}] = R"(<e xmlns="urn:x"><id>7</id></e>)";
    // The response has a default namespace, and an unprefixed name in XPath 1.0 means no
    // namespace, so //id would find nothing here. The expression therefore declares its own
    // prefix.
    result = applyTransfer(access, transfer({"Soap", "Response", "declare namespace x='urn:x'; //x:id"}, {"#TestCase#", "n", ""}));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ((properties[{"#TestCase#", "n"}]), "7");
}

TEST_F(TransfersTest, writesIntoJsonAndXmlTargets) {
    properties[{"#TestCase#", "v"}] = "42";
    properties[{"Next", "Request"}] = "{\n  \"a\": 1,\n  \"b\": [1, 2]\n}";
    // The path matches both array elements. With transferToAll each becomes the bare number 42,
    // not a string, and the document is written anew with two-space indentation, which spreads the
    // one-line array over several lines.
    auto toAll = transfer({"#TestCase#", "v", ""}, {"Next", "Request", "$.b[*]"});
    toAll.transferToAll = true;
    ASSERT_TRUE(applyTransfer(access, toAll).ok());
    EXPECT_EQ((properties[{"Next", "Request"}]), "{\n  \"a\": 1,\n  \"b\": [\n    42,\n    42\n  ]\n}");

    properties[{"Soap", "Request"}] = "<r><id/><id/></r>";
    // Without transferToAll the first match is filled and the second <id/> stays empty.
    ASSERT_TRUE(applyTransfer(access, transfer({"#TestCase#", "v", ""}, {"Soap", "Request", "//id"})).ok());
    EXPECT_EQ((properties[{"Soap", "Request"}]), "<r><id>42</id><id/></r>");
}

TEST_F(TransfersTest, failsWithoutChangingTheTarget) {
    // "1" is valid JSON, so $.a on it ends as no match, while "<x/>" ends as not JSON. The text
    // "not xml" serves both as an unparsable target and as the value that must survive each case.
    properties[{"#TestCase#", "v"}] = "1";
    properties[{"#TestCase#", "x"}] = "<x/>";
    properties[{"Soap", "Request"}] = "not xml";
    struct Case {
        const char* name;
        model::Transfer transfer;
        const char* error;
    };
    const Case cases[] = {
        {"missing source", transfer({"#TestCase#", "none", ""}, {"Soap", "Request", ""}), "Source not found: #TestCase#none"},
        {"missing target", transfer({"#TestCase#", "v", ""}, {"Gone", "Request", "//a"}), "Target not found: Gone › Request (XPath)"},
        {"target not xml", transfer({"#TestCase#", "v", ""}, {"Soap", "Request", "//a"}), "Target isn't XML"},
        {"not writable", transfer({"#TestCase#", "v", ""}, {"Soap", "Response", ""}), "Can't write to Soap › Response"},
        {"bad source path", transfer({"#TestCase#", "v", "$["}, {"Soap", "Request", ""}), "JSONPath „$[“: closing ] missing"},
        {"source not json", transfer({"#TestCase#", "x", "$.a"}, {"Soap", "Request", ""}), "#TestCase#x (JSONPath) isn't JSON"},
        {"no match in the source", transfer({"#TestCase#", "v", "$.a"}, {"Soap", "Request", ""}), "Source not found: #TestCase#v (JSONPath)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = applyTransfer(access, c.transfer);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ((properties[{"Soap", "Request"}]), "not xml");
    }
    // The target has to parse now, or the XML error would come before the one about a path without
    // matches.
    properties[{"Soap", "Request"}] = "<r/>";
    auto none = applyTransfer(access, transfer({"#TestCase#", "v", ""}, {"Soap", "Request", "//a"}));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "Target path matches nothing: Soap › Request (XPath)");
}

TEST_F(TransfersTest, missingAndEmptySources) {
    // Seeded because operator[] also yields "" for an absent key; without "old" the check below
    // would pass even if nothing had been written.
    properties[{"#TestCase#", "t"}] = "old";
    auto clear = transfer({"#TestCase#", "none", ""}, {"#TestCase#", "t", ""});
    clear.setNullOnMissingSource = true;
    ASSERT_TRUE(applyTransfer(access, clear).ok());
    EXPECT_EQ((properties[{"#TestCase#", "t"}]), "");

    properties[{"#TestCase#", "t"}] = "old";
    // ignoreEmpty wins over setNullOnMissingSource: the missing source counts as empty, so the
    // target keeps "old". Skipping is a successful result with its own status, not an error.
    clear.ignoreEmpty = true;
    auto skipped = applyTransfer(access, clear);
    ASSERT_TRUE(skipped.ok());
    EXPECT_EQ(skipped->status, CheckStatus::Skipped);
    EXPECT_EQ(skipped->message, "Source is empty, nothing transferred");
    EXPECT_EQ((properties[{"#TestCase#", "t"}]), "old");
}

TEST_F(TransfersTest, aStepRunsEveryTransferInOrder) {
    properties[{"#TestCase#", "a"}] = "1";
    // A disabled transfer still gets an entry, so results line up with transfers by index.
    auto disabled = transfer({"#TestCase#", "a", ""}, {"#TestCase#", "b", ""});
    disabled.disabled = true;
    const std::vector<model::Transfer> transfers = {
        disabled, transfer({"#TestCase#", "none", ""}, {"#TestCase#", "b", ""}),
        transfer({"#TestCase#", "a", ""}, {"#TestCase#", "c", ""})};
    const auto results = runTransfers(access, transfers);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], (TransferResult{"T", CheckStatus::Skipped, "deaktiviert"}));
    EXPECT_EQ(results[1], (TransferResult{"T", CheckStatus::Failed, "Source not found: #TestCase#none"}));
    EXPECT_EQ(results[2].status, CheckStatus::Passed);
    // The third transfer ran although the second failed: a failure doesn't end the step.
    EXPECT_EQ((properties[{"#TestCase#", "c"}]), "1");
}

}  // namespace
}  // namespace quillmar::testing
