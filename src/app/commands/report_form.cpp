/*
 * Free functions without state hold the form's logic: answers and people go in; entries, a verdict
 * or a finished report come out. The who answer is an index into a list that starts with the
 * people, so whoEntries, whoText and the checks need the same people in the same order.
 * checkReport must have returned None before buildReport is called, because buildReport uses the
 * area without testing that it is set.
 */
#include "app/commands/report_form.h"

#include "context/prefs.h"
#include "text/hangout_text.h"

namespace sonvela::app {

namespace {

constexpr std::size_t kIdentityShown = 12;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::vector<std::string> whoEntries(const std::vector<ReportPerson>& others) {
    std::vector<std::string> entries;
    for (const auto& person : others)
        entries.push_back(person.name);
    entries.emplace_back("Everyone");
    entries.emplace_back("Something else");
    return entries;
}

bool asksWho(const ReportAnswers& answers, const std::vector<ReportPerson>& others) {
    // The order matters: the area must be known to be set before it is read, and in range before
    // it indexes the table.
    return answers.area && *answers.area < reportAreas.size() && reportAreas[*answers.area].asksWho &&
           !others.empty();
}

std::string whoText(const ReportAnswers& answers, const std::vector<ReportPerson>& others) {
    // A hidden question counts as not asked, whatever stays selected in it.
    if (!asksWho(answers, others) || !answers.who)
        return {};
    // With two people, 0 and 1 name them, 2 is everyone and 3 is something else. A higher index
    // gives an empty string, which checkReport treats as unanswered.
    const std::size_t who = *answers.who;
    if (who < others.size())
        return others[who].name + " (" + others[who].identity.substr(0, kIdentityShown) + ")";
    if (who == others.size())
        return "everyone";
    if (who == others.size() + 1)
        return "something else";
    return {};
}

std::string trimmed(const std::string& text) {
    // For two spaces, "a b" and a line break, begin stops at 2 and end at 5, which keeps "a b".
    // When the text is all blanks the two meet and the result is empty.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

ReportProblem checkReport(const ReportAnswers& answers, const std::vector<ReportPerson>& others) {
    if (!answers.area || *answers.area >= reportAreas.size())
        return ReportProblem::NoArea;
    // A question that isn't asked can't block sending, so this applies only while asksWho holds.
    if (asksWho(answers, others) && whoText(answers, others).empty())
        return ReportProblem::NoWho;
    if (trimmed(answers.what).empty())
        return ReportProblem::NoDescription;
    return ReportProblem::None;
}

const char* problemText(ReportProblem problem) {
    switch (problem) {
    case ReportProblem::NoArea:
        return "Choose what it's about first.";
    case ReportProblem::NoWho:
        return "Choose who you couldn't hear first.";
    case ReportProblem::NoDescription:
        return "Say what happened first.";
    case ReportProblem::None:
        break;
    }
    return "";
}

std::string audioSummary(const RecordingPrefs& recording, const std::string& output) {
    return "microphone " + format::deviceName(recording.microphone) +
           (recording.mono ? ", mono" : ", stereo") + ", level " + format::percentText(recording.level) +
           ", output " + format::deviceName(output);
}

report::ProblemReport buildReport(const ReportAnswers& answers, const std::vector<ReportPerson>& others,
                                  const ReportFacts& facts) {
    const auto& area = reportAreas.at(*answers.area);
    report::ProblemReport report;
    report.title = area.label;
    report.area = area.tag;
    report.description = trimmed(answers.what);
    report.userId = facts.userId;
    // The email goes out only together with a user id; when signed out it is left empty even if
    // facts has one.
    report.email = facts.userId.empty() ? std::string() : facts.email;
    // With no who text the key is left out altogether rather than sent empty.
    if (auto who = whoText(answers, others); !who.empty())
        report.extras.emplace_back("couldnt_hear", std::move(who));
    if (area.details == ReportDetails::Hangout)
        for (const auto& pair : facts.hangoutDiagnostics)
            report.extras.push_back(pair);
    else if (area.details == ReportDetails::Audio)
        report.extras.emplace_back("audio", facts.audio);
    return report;
}

} // namespace sonvela::app
