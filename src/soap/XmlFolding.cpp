/*
 * Walks XML text once from left to right and collects foldable line ranges without building a
 * tree, so incomplete text still gives ranges. Walker's run() jumps from one '<' to the next:
 * skipPast() steps over comments, CDATA, instructions and declarations, while tag() pairs start
 * and end tags through the stack m_open. The position m_pos and the line m_line move together
 * through advanceTo(), and a range is stored once its end is known.
 */
#include "XmlFolding.h"

#include <algorithm>
#include <string>

namespace quillmar::soap {
namespace {

class Walker {
public:
    explicit Walker(std::string_view text) : m_text(text) {}

    std::vector<FoldingRange> run() {
        while (m_pos < m_text.size()) {
            const std::size_t open = m_text.find('<', m_pos);
            if (open == std::string_view::npos) break;
            advanceTo(open);
            const int startLine = m_line;
            const std::string_view rest = m_text.substr(open);
            // The longer prefixes are tested first: a comment or CDATA section also starts like a
            // declaration and would then end at the first '>' inside it.
            if (rest.starts_with("<!--")) {
                skipPast(open + 4, "-->");
                add(startLine, m_line, true);
            } else if (rest.starts_with("<![CDATA[")) {
                skipPast(open + 9, "]]>");
                add(startLine, m_line, false);
            } else if (rest.starts_with("<?")) {
                skipPast(open + 2, "?>");
            } else if (rest.starts_with("<!")) {
                skipPast(open + 2, ">");
            } else {
                tag(open, startLine);
            }
        }
        return std::move(m_ranges);
    }

private:
    void advanceTo(std::size_t pos) {
        // Counts the newlines from m_pos up to but not including pos, so pos must not lie before
        // m_pos.
        m_line += static_cast<int>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                              m_text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
        m_pos = pos;
    }
    // Moves to the last character of the terminator (its line counts), or to the end of the text.
    void skipPast(std::size_t from, std::string_view terminator) {
        const std::size_t found = m_text.find(terminator, from);
        const std::size_t end = found == std::string_view::npos ? m_text.size() : found + terminator.size() - 1;
        advanceTo(end);
        // Stepping over the last character leaves m_line right, as the terminators passed in end
        // in '>' and not in a newline.
        m_pos = std::min(end + 1, m_text.size());
    }
    void add(int first, int last, bool comment) {
        if (last > first) m_ranges.push_back(FoldingRange{first, last, comment});
    }

    void tag(std::size_t open, int startLine) {
        const bool closing = open + 1 < m_text.size() && m_text[open + 1] == '/';
        std::size_t nameStart = open + (closing ? 2 : 1);
        std::size_t nameEnd = nameStart;
        while (nameEnd < m_text.size() && !isNameEnd(m_text[nameEnd])) ++nameEnd;
        const std::string name(m_text.substr(nameStart, nameEnd - nameStart));
        // The tag ends at the first '>' outside quotes.
        char quote = 0;
        std::size_t end = nameEnd;
        for (; end < m_text.size(); ++end) {
            const char c = m_text[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        const bool complete = end < m_text.size();
        const bool selfClosing = complete && end > open && m_text[end - 1] == '/';
        advanceTo(std::min(end, m_text.size()));
        m_pos = std::min(end + 1, m_text.size());
        if (closing) {
            // The innermost open tag of that name wins, and resize() drops it with the tags opened
            // after it. If b is still open inside a when a ends, b goes without a range; an end
            // tag that matches nothing changes nothing.
            for (std::size_t i = m_open.size(); i-- > 0;) {
                if (m_open[i].name != name) continue;
                add(m_open[i].line, m_line - 1, false);
                m_open.resize(i);
                break;
            }
        } else if (selfClosing) {
            add(startLine, m_line - 1, false);
        } else if (complete) {
            m_open.push_back(OpenTag{name, startLine});
        }
    }

    static bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>'; }

    struct OpenTag {
        std::string name;
        int line = 1;
    };

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
    std::vector<OpenTag> m_open;
    std::vector<FoldingRange> m_ranges;
};

}  // namespace

std::vector<FoldingRange> xmlFoldingRanges(std::string_view text) { return Walker(text).run(); }

}  // namespace quillmar::soap
