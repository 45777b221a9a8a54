#pragma once

#include "model/DialogService.h"
#include "model/HostBridge.h"

#include <QCoroTask>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Dialog seams for store tests: every dialog and file dialog is answered from a script of answers
// given beforehand, and what was asked is recorded.
namespace quillmar::test {

struct Notice {
    model::NoticeKind kind;
    std::string text;
};

class ScriptedDialogService final : public model::DialogService {
public:
    // The next dialog answers with this button value and these field values (merged over the
    // fields' own values).
    void answer(std::string value, model::FormValues values = {}) {
        m_answers.push_back({std::move(value), std::move(values)});
    }
    // The next dialog is dismissed with Escape (its escape value), with these field values.
    void escape(model::FormValues values = {}) { m_answers.push_back({std::nullopt, std::move(values)}); }

    void notify(std::string text, model::NoticeKind kind) override {
        notices.push_back({kind, std::move(text)});
    }

    // Without a scripted answer the dialog answers as Escape would.
    QCoro::Task<model::DialogAnswer> show(model::DialogRequest request) override {
        model::DialogAnswer answer;
        for (const model::DialogField& field : request.fields) answer.values[field.key] = field.value;
        if (m_answers.empty()) {
            answer.value = model::escapeValue(request);
        } else {
            Scripted& next = m_answers.front();
            answer.value = next.value ? std::move(*next.value) : model::escapeValue(request);
            for (auto& [key, value] : next.values) answer.values[key] = value;
            m_answers.pop_front();
        }
        // What each field's hint says for the values the dialog is answered with, as a form shows
        // it while the user types.
        std::map<std::string, std::string> shownHints;
        for (const model::DialogField& field : request.fields) {
            if (!field.hint) continue;
            if (std::optional<std::string> hint = field.hint(answer.values)) shownHints[field.key] = *hint;
        }
        hints.push_back(std::move(shownHints));
        asked.push_back(std::move(request));
        co_return answer;
    }

    std::size_t unansweredCount() const { return m_answers.size(); }

    std::vector<model::DialogRequest> asked;
    // Per dialog in asked: field key -> the hint shown for the answered values.
    std::vector<std::map<std::string, std::string>> hints;
    std::vector<Notice> notices;

private:
    struct Scripted {
        std::optional<std::string> value;  // nothing: Escape
        model::FormValues values;
    };
    std::deque<Scripted> m_answers;
};

class ScriptedFileDialogs final : public model::FileDialogs {
public:
    // The next file dialog answers with this path; nothing means the user cancels.
    void answer(std::optional<std::string> path) { m_answers.push_back(std::move(path)); }

    QCoro::Task<std::optional<std::string>> openFile(std::vector<model::FileFilter> filters) override {
        openCalls.push_back({{}, std::move(filters)});
        co_return next();
    }

    QCoro::Task<std::optional<std::string>> saveFile(std::string defaultPath,
                                                     std::vector<model::FileFilter> filters) override {
        saveCalls.push_back({std::move(defaultPath), std::move(filters)});
        co_return next();
    }

    struct Call {
        std::string defaultPath;
        std::vector<model::FileFilter> filters;
    };
    std::vector<Call> openCalls;
    std::vector<Call> saveCalls;

private:
    // Without a scripted answer the user cancels.
    std::optional<std::string> next() {
        if (m_answers.empty()) return std::nullopt;
        std::optional<std::string> path = std::move(m_answers.front());
        m_answers.pop_front();
        return path;
    }

    std::deque<std::optional<std::string>> m_answers;
};

}  // namespace quillmar::test
