/*
 * Copies values between step properties, which are reached only through the two callbacks in
 * StepPropertyAccess. A transfer reads its source text, narrows it with a JSONPath or XPath if
 * there is one, and writes the value either over the whole target property or into the places a
 * target path selects in the target's current text. Failures travel up as Error until runTransfers
 * turns them into Failed results.
 */
#include "Transfers.h"

#include "JsonPath.h"
#include "XPath.h"
#include "model/Messages.h"

namespace quillmar::testing {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's characters and must not outlive them; text of white space
// alone gives an empty view.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool isJsonPath(std::string_view path) {
    path = trim(path);
    return !path.empty() && path.front() == '$';
}

std::string refLabel(const model::TransferEnd& end) {
    std::string label = end.step.starts_with('#') ? end.step + end.property : end.step + " › " + end.property;
    if (!trim(end.path).empty()) label += isJsonPath(end.path) ? " (JSONPath)" : " (XPath)";
    return label;
}

std::string shortText(std::string_view text) {
    std::string collapsed;
    bool space = false;
    for (const char c : trim(text)) {
        if (isSpace(c)) {
            space = true;
            continue;
        }
        // A run of white space is only noted above and written here, before the next visible
        // character, so "a \n b" becomes "a b".
        if (space) collapsed += ' ';
        space = false;
        collapsed += c;
    }
    std::size_t characters = 0;
    std::size_t cut = collapsed.size();
    for (std::size_t i = 0; i < collapsed.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are passed over, so characters are counted by their
        // first byte and the cut never lands inside one.
        if ((static_cast<unsigned char>(collapsed[i]) & 0xC0) == 0x80) continue;
        // When the character with index 57 starts, 57 characters precede it. A text of 61
        // characters therefore gives 57 and the ellipsis, while one of 60 is returned whole.
        if (characters == 57) cut = i;
        ++characters;
    }
    return characters > 60 ? collapsed.substr(0, cut) + "…" : collapsed;
}

Result<std::optional<std::string>> readStepValue(const StepPropertyAccess& access, const model::TransferEnd& end) {
    std::optional<std::string> text = access.read(end.step, end.property);
    const std::string path(trim(end.path));
    // Without a path the property's text is the value as it stands and is not parsed.
    if (!text || path.empty()) return text;
    const std::string label = refLabel(end);
    if (isJsonPath(path)) {
        auto document = parseJson(*text, label);
        if (!document) return Error{document.error()};
        auto matches = jsonPathQuery(*document, path);
        if (!matches) return Error{matches.error()};
        // A path that matches nothing is a missing value, not an error; applyTransfer decides what
        // that means.
        if (matches->empty()) return std::optional<std::string>();
        return std::optional<std::string>(jsonText(matches->front().value));
    }
    auto result = evaluateXPath(*text, path, label);
    if (!result) return Error{result.error()};
    return xpathFirstText(result->value);
}

Result<TransferResult> applyTransfer(const StepPropertyAccess& access, const model::Transfer& transfer) {
    auto source = readStepValue(access, transfer.source);
    if (!source) return Error{source.error()};
    // Stays empty when the source is missing and setNullOnMissingSource is set, so the target then
    // receives an empty text.
    std::string value;
    if (*source) {
        value = std::move(**source);
    } else if (!transfer.setNullOnMissingSource) {
        return Error{model::text("run.sourceMissing", {{"what", refLabel(transfer.source)}})};
    }
    // Comes after the missing-source check: a missing source fails unless setNullOnMissingSource
    // is set, and with both flags set the transfer is skipped.
    if (value.empty() && transfer.ignoreEmpty)
        return TransferResult{transfer.name, CheckStatus::Skipped, model::text("run.sourceEmpty")};

    const std::string targetPath(trim(transfer.target.path));
    if (targetPath.empty()) {
        auto written = access.write(transfer.target.step, transfer.target.property, value);
        if (!written) return Error{written.error()};
    } else {
        // A path edits existing text, so the target must already have a value, unlike the
        // whole-property write above.
        const std::optional<std::string> current = access.read(transfer.target.step, transfer.target.property);
        if (!current) return Error{model::text("run.targetMissing", {{"what", refLabel(transfer.target)}})};
        auto changed = isJsonPath(targetPath) ? writeJsonTarget(*current, targetPath, value, transfer.transferToAll)
                                              : writeXmlTarget(*current, targetPath, value, transfer.transferToAll);
        if (!changed) return Error{changed.error()};
        // Checked before the write, so a path without a match leaves the property untouched.
        if (changed->count == 0)
            return Error{model::text("run.targetPathNone", {{"what", refLabel(transfer.target)}})};
        auto written = access.write(transfer.target.step, transfer.target.property, changed->text);
        if (!written) return Error{written.error()};
    }
    return TransferResult{transfer.name, CheckStatus::Passed,
                          "„" + shortText(value) + "“ → " + refLabel(transfer.target)};
}

std::vector<TransferResult> runTransfers(const StepPropertyAccess& access, const std::vector<model::Transfer>& transfers) {
    std::vector<TransferResult> results;
    for (const auto& transfer : transfers) {
        if (transfer.disabled) {
            results.push_back({transfer.name, CheckStatus::Skipped, "deaktiviert"});
            continue;
        }
        auto result = applyTransfer(access, transfer);
        results.push_back(result ? *result : TransferResult{transfer.name, CheckStatus::Failed, result.error()});
    }
    return results;
}

}  // namespace quillmar::testing
