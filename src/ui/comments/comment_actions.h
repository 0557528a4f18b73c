#pragma once
// Which items the comment menu offers for one comment, decided from who is asking and what the
// pane is doing, apart from the menu itself so the rules are tested without a display.

#include "sdk/models/comment.h"

#include <string>
#include <vector>

namespace sonvela::ui {

enum class CommentAction {
    Reply,
    StopAndPost, ///< the recording is running: Ctrl+R's other half
    AudioReply,
    Play,
    Pause,
    SaveAudio,
    React,
    ViewProfile,
    CopyText,
    Links,
    GoToReplied,
    Delete,
    Report,
};

/// What the menu depends on besides the comment.
struct CommentActionFacts {
    bool signedIn = false;
    std::string me; ///< the signed-in member's id; empty for a guest
    bool commentsClosed = false;
    bool recording = false;
    bool playingThis = false; ///< this comment plays in the pane's own player
    bool reactionTypesKnown = false;
    std::string voxletAuthorId;
    bool canModerate = false; ///< the member moderates the voxlet's bubble
};

/// The comment is an audio comment.
bool isAudioComment(const sdk::models::Comment& comment);
/// Its author, the voxlet's author or a bubble moderator may delete it; never an empty id.
bool canDeleteComment(const sdk::models::Comment& comment, const CommentActionFacts& facts);
/// The items in menu order; Reply is always first, so the menu is never empty.
std::vector<CommentAction> commentActions(const sdk::models::Comment& comment,
                                          const CommentActionFacts& facts);
/// "Audio comment", or the comment's trimmed text.
std::string commentText(const sdk::models::Comment& comment);

} // namespace sonvela::ui
