/*
 * Decides, without touching a window, who may delete a comment and which menu items it gets.
 * commentActions builds its list from top to bottom, so the order of the push_back calls is the
 * menu order, and it leaves the audio and deletion rules to isAudioComment and canDeleteComment.
 */
#include "ui/comments/comment_actions.h"

#include "text/voxlet_text.h"

namespace sonvela::ui {

using sdk::models::Comment;

bool isAudioComment(const Comment& comment) {
    return comment.content.type == "audio";
}

bool canDeleteComment(const Comment& comment, const CommentActionFacts& facts) {
    // A guest's empty id would otherwise match an author id that is empty too, such as a
    // voxletAuthorId not filled in.
    if (facts.me.empty())
        return false;
    return comment.author.id == facts.me || facts.voxletAuthorId == facts.me || facts.canModerate;
}

std::vector<CommentAction> commentActions(const Comment& comment, const CommentActionFacts& facts) {
    const bool audio = isAudioComment(comment);
    const bool can = facts.signedIn && !facts.commentsClosed;
    std::vector<CommentAction> out{CommentAction::Reply};
    if (can)
        out.push_back(facts.recording ? CommentAction::StopAndPost : CommentAction::AudioReply);
    if (audio)
        out.push_back(facts.playingThis ? CommentAction::Pause : CommentAction::Play);
    if (audio && !facts.me.empty() && comment.author.id == facts.me)
        out.push_back(CommentAction::SaveAudio);
    if (facts.signedIn && facts.reactionTypesKnown)
        out.push_back(CommentAction::React);
    out.push_back(CommentAction::ViewProfile);
    if (!audio) {
        out.push_back(CommentAction::CopyText);
        out.push_back(CommentAction::Links);
    }
    // The menu dereferences the parent id for this item, so it may be offered only when there is
    // one.
    if (comment.parent_comment_public_id)
        out.push_back(CommentAction::GoToReplied);
    if (canDeleteComment(comment, facts))
        out.push_back(CommentAction::Delete);
    if (facts.signedIn && comment.author.id != facts.me)
        out.push_back(CommentAction::Report);
    return out;
}

std::string commentText(const Comment& comment) {
    if (isAudioComment(comment))
        return "Audio comment";
    return format::trim(comment.content.text.value_or(""));
}

} // namespace sonvela::ui
