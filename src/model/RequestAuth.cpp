/*
 * Expands the credentials of a request as one batch for the host, and words a one-line description
 * of them. The order in which authTexts lists the fields is the order in which expandAuth reads
 * the results back, so both must change together.
 */
#include "RequestAuth.h"

#include "Messages.h"

#include <utility>

namespace quillmar::model {
namespace {

// Skips UTF-8 continuation bytes, so "é" counts once although it takes two bytes.
std::size_t codePoints(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::vector<std::string> authTexts(const AuthSettings& settings) {
    return {settings.username.value_or(""), settings.password.value_or(""), settings.domain.value_or(""),
            settings.workstation.value_or(""), settings.token.value_or("")};
}

}  // namespace

QCoro::Task<ExpandedAuth> expandAuth(AuthSettings settings, ExpansionSnapshot snapshot,
                                     ExpandAllFunction expandAll) {
    std::vector<std::string> texts = authTexts(settings);
    ExpandedAuth expanded;
    expanded.results = co_await expandAll(std::move(texts), std::move(snapshot));
    // Pads a shorter answer with empty results, which keeps the fixed indexes below in range.
    expanded.results.resize(5);
    expanded.auth.kind = std::string(authTypeName(settings.type));
    expanded.auth.username = expanded.results[0].text;
    expanded.auth.password = expanded.results[1].text;
    expanded.auth.domain = expanded.results[2].text;
    expanded.auth.workstation = expanded.results[3].text;
    expanded.auth.token = expanded.results[4].text;
    co_return expanded;
}

std::string describeAuth(const host::Auth& auth) {
    if (auth.kind == "bearer") {
        return text("auth.describe.bearer", {{"n", std::to_string(codePoints(auth.token))}});
    }
    std::string user = auth.username;
    // The domain goes in before the empty check, so an NTLM user with a domain but no name is
    // still shown with the domain.
    if (auth.kind == "ntlm" && !auth.domain.empty()) user = auth.domain + "\\" + auth.username;
    if (user.empty()) user = text("auth.describe.noUser");
    return text("auth.describe", {{"label", text("auth.type." + auth.kind)}, {"user", user}});
}

}  // namespace quillmar::model
