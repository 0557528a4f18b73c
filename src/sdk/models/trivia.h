#pragma once
// Quiz questions as the API keeps them.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The report counts of one question, one per reason.
struct TriviaQuestionFlags {
    std::int64_t ambiguous = 0;
    std::int64_t offensive = 0;
    std::int64_t other = 0;
    std::int64_t outdated = 0;
    std::int64_t wrong_answer = 0;

    bool operator==(const TriviaQuestionFlags&) const = default;
};
void from_json(const nlohmann::json& j, TriviaQuestionFlags& v);
void to_json(nlohmann::json& j, const TriviaQuestionFlags& v);

/// One quiz question with its answers, reports and counts.
struct TriviaQuestion {
    std::string category;
    std::string correct;
    std::string created_at;
    std::string difficulty;
    TriviaQuestionFlags flags;
    std::int64_t id = 0;
    std::vector<std::string> incorrect;
    std::string license;
    std::string question;
    std::optional<std::string> reference;
    std::optional<std::string> reference_quote;
    std::optional<std::string> reviewed_at;
    std::string source;
    std::string status;
    std::int64_t times_asked = 0;
    std::int64_t times_correct = 0;

    bool operator==(const TriviaQuestion&) const = default;
};
void from_json(const nlohmann::json& j, TriviaQuestion& v);
void to_json(nlohmann::json& j, const TriviaQuestion& v);

/// The response form of one `TriviaQuestion`.
struct TriviaQuestionResponse {
    TriviaQuestion data;
    bool success = false;

    bool operator==(const TriviaQuestionResponse&) const = default;
};
void from_json(const nlohmann::json& j, TriviaQuestionResponse& v);
void to_json(nlohmann::json& j, const TriviaQuestionResponse& v);

/// One page of questions (cursor paging).
struct TriviaQuestionsPage {
    bool has_more = false;
    std::vector<TriviaQuestion> items;
    std::optional<std::string> next_cursor;

    bool operator==(const TriviaQuestionsPage&) const = default;
};
void from_json(const nlohmann::json& j, TriviaQuestionsPage& v);
void to_json(nlohmann::json& j, const TriviaQuestionsPage& v);

/// The response form of a page of questions.
struct TriviaQuestionsResponse {
    TriviaQuestionsPage data;
    bool success = false;

    bool operator==(const TriviaQuestionsResponse&) const = default;
};
void from_json(const nlohmann::json& j, TriviaQuestionsResponse& v);
void to_json(nlohmann::json& j, const TriviaQuestionsResponse& v);

/// The body that changes a question: a new status, required, and any of the question's texts, each only when
/// set.
struct TriviaQuestionUpdateRequest {
    std::optional<std::string> category;
    std::optional<std::string> correct;
    std::optional<std::string> difficulty;
    std::optional<std::vector<std::string>> incorrect;
    std::optional<std::string> question;
    std::string status;

    bool operator==(const TriviaQuestionUpdateRequest&) const = default;
};
void from_json(const nlohmann::json& j, TriviaQuestionUpdateRequest& v);
void to_json(nlohmann::json& j, const TriviaQuestionUpdateRequest& v);

} // namespace sonvela::sdk::models
